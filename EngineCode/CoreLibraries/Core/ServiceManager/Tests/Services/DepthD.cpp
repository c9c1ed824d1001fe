#include "EngineCode/CoreLibraries/Core/ServiceManager/Tests/Services/TestServices.h"

QV_SERVICE_MANAGER_INTERNAL_STATIC_GLOBAL_SINGLETON_CONSTRUCTOR(TestDepthD);
