#pragma once
// Services that exist only for the service manager's tests. Each is defined in its own object
// file of a static library that no test references directly, so they reach the catalog through
// their static registration records alone. Constructors and destructors append "+Name" and
// "-Name" to the event list, in the order they ran.

#include "EngineCode/CoreLibraries/Core/ServiceManager/ServiceManager.h"

#include <string>
#include <vector>

namespace testservices
{
std::vector<std::string>& Events();
// A joined view of the events ("+A +B -B"), then cleared.
std::string TakeEvents();
} // namespace testservices

// Records its life in the event list under the given name.
class TestServiceProbe
{
public:
    explicit TestServiceProbe(const char* name);
    ~TestServiceProbe();
    TestServiceProbe(const TestServiceProbe&) = delete;
    TestServiceProbe& operator=(const TestServiceProbe&) = delete;

private:
    const char* m_Name;
};

#define TEST_SERVICE_CLASS(ClassName)                                                                                  \
    class ClassName                                                                                                    \
    {                                                                                                                  \
        QV_SERVICE_MANAGER_SERVICE_DECLARATION(ClassName)                                                              \
    public:                                                                                                            \
        ClassName() : m_Probe(#ClassName) {}                                                                           \
        TestServiceProbe m_Probe;                                                                                      \
    }

// A depends on B and C (declared in that order); B depends on D.
TEST_SERVICE_CLASS(TestDepthA);
TEST_SERVICE_CLASS(TestDepthB);
TEST_SERVICE_CLASS(TestDepthC);
TEST_SERVICE_CLASS(TestDepthD);
// Each depends on the other.
TEST_SERVICE_CLASS(TestCycleA);
TEST_SERVICE_CLASS(TestCycleB);
// Depends on TestExternalThing, which is constructed outside the service manager.
TEST_SERVICE_CLASS(TestUsesNonManaged);
class TestExternalThing
{
};
// No dependencies.
TEST_SERVICE_CLASS(TestLeaf);
// Depends on TestStageDependency, which no stage schedules.
TEST_SERVICE_CLASS(TestStageUser);
TEST_SERVICE_CLASS(TestStageDependency);
// Used by one test only: its accessor's one-time flag is spent once.
TEST_SERVICE_CLASS(TestAccessor);
// Created by a callable that returns an object outside the holder.
TEST_SERVICE_CLASS(TestForeignBuffer);

// An interface whose implementations inherit a dependency on TestDepthD.
class ITestRenderer
{
public:
    virtual ~ITestRenderer() = default;
    virtual int GetId() const = 0;
};
struct TestRendererBase
{
    virtual ~TestRendererBase() = default;
    int m_Padding[3] = {1, 2, 3};
};
// Implements ITestRenderer behind another base, so the cast to the interface moves the pointer.
class TestRenderer : public TestRendererBase, public ITestRenderer
{
    QV_SERVICE_MANAGER_SERVICE_DECLARATION(TestRenderer)
public:
    TestRenderer() : m_Probe("TestRenderer") {}
    int GetId() const override { return 42; }
    TestServiceProbe m_Probe;
};

// Only creatable with a callable.
class TestNeedsArgument
{
    QV_SERVICE_MANAGER_SERVICE_DECLARATION(TestNeedsArgument)
public:
    explicit TestNeedsArgument(int value) : m_Value(value), m_Probe("TestNeedsArgument") {}
    int m_Value;
    TestServiceProbe m_Probe;
};

// Declares a dependency but no definition.
class TestDeclaredOnly
{
};

// Services inside a namespace, registered with their qualified names: the texts that name the
// creation function carry the namespace, the class name in the sentence does not.
namespace testservices::nested
{
class TestQualifiedNeedsArgument
{
    QV_SERVICE_MANAGER_SERVICE_DECLARATION(TestQualifiedNeedsArgument)
public:
    explicit TestQualifiedNeedsArgument(int value) : m_Value(value), m_Probe("TestQualifiedNeedsArgument") {}
    int m_Value;
    TestServiceProbe m_Probe;
};
TEST_SERVICE_CLASS(TestQualifiedForeignBuffer);
} // namespace testservices::nested
