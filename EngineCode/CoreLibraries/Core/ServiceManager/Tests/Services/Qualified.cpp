#include "EngineCode/CoreLibraries/Core/ServiceManager/Tests/Services/TestServices.h"

namespace testservices::nested
{
QV_SERVICE_MANAGER_INTERNAL_STATIC_GLOBAL_SINGLETON_CONSTRUCTOR_WITHOUT_DEFAULT(
    TestQualifiedNeedsArgument, testservices::nested::TestQualifiedNeedsArgument);
QV_SERVICE_MANAGER_INTERNAL_STATIC_GLOBAL_SINGLETON_CONSTRUCTOR(TestQualifiedForeignBuffer,
                                                                testservices::nested::TestQualifiedForeignBuffer);
} // namespace testservices::nested
