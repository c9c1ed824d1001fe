#include "EngineCode/CoreLibraries/Core/ServiceManager/Tests/Services/TestServices.h"

QV_SERVICE_MANAGER_DEPENDENCY(TestDeclaredOnly, TestLeaf);
