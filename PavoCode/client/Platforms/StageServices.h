#pragma once
// The client shell's start-up services. Each stage service is an empty type that gives one
// start-up step a place in a stage list and a record in the service catalog; its only
// constructor takes the proof that its step succeeded, so it cannot be created just in time
// (the catalog reports that and yields null) but only by its scheduled step, which builds it in
// its static holder g_<Class>Instance. Destroying it runs the step's shutdown part: only
// PostRenderingCore, RenderingAll and PreRenderingEngine13 have one; the last is the engine
// teardown, which runs first of the pre-rendering list.
//
// Thread: created and destroyed by the service manager on the start-up thread.

#include "EngineCode/CoreLibraries/Core/ServiceManager/ServiceManager.h"

#include <atomic>

namespace platform
{
// Handed to a stage service's constructor by its step once the step succeeded.
struct StageStepDone
{
};
} // namespace platform

// The members every stage service has: the catalog record, the proof-taking constructor, no copies.
#define PAVO_CLIENT_STAGE_SERVICE_MEMBERS(ClassName)                                                                   \
    QV_SERVICE_MANAGER_SERVICE_DECLARATION(ClassName)                                                                  \
                                                                                                                       \
public:                                                                                                                \
    explicit ClassName(::platform::StageStepDone) {}                                                                   \
    ClassName(const ClassName&) = delete;                                                                              \
    ClassName& operator=(const ClassName&) = delete;

#define PAVO_CLIENT_STAGE_SERVICE(ClassName)                                                                           \
    class ClassName                                                                                                    \
    {                                                                                                                  \
        PAVO_CLIENT_STAGE_SERVICE_MEMBERS(ClassName)                                                                   \
    }

// A stage service whose destructor, defined by its step, runs the step's shutdown part.
#define PAVO_CLIENT_STAGE_SERVICE_WITH_SHUTDOWN(ClassName)                                                             \
    class ClassName                                                                                                    \
    {                                                                                                                  \
        PAVO_CLIENT_STAGE_SERVICE_MEMBERS(ClassName)                                                                   \
        ~ClassName();                                                                                                  \
    }

PAVO_CLIENT_STAGE_SERVICE(PreRenderingCore);
PAVO_CLIENT_STAGE_SERVICE(PreRenderingCore2);
PAVO_CLIENT_STAGE_SERVICE(PreRenderingCore3);
PAVO_CLIENT_STAGE_SERVICE(PreRenderingCore4);
PAVO_CLIENT_STAGE_SERVICE(PreRenderingCore5);
PAVO_CLIENT_STAGE_SERVICE(PreRenderingEngine);
PAVO_CLIENT_STAGE_SERVICE(PreRenderingEngine2);
PAVO_CLIENT_STAGE_SERVICE(PreRenderingEngine3);
PAVO_CLIENT_STAGE_SERVICE(PreRenderingEngine4);
PAVO_CLIENT_STAGE_SERVICE(PreRenderingEngine5);
PAVO_CLIENT_STAGE_SERVICE(PreRenderingEngine7);
PAVO_CLIENT_STAGE_SERVICE(PreRenderingEngine8);
PAVO_CLIENT_STAGE_SERVICE(PreRenderingEngine9);
PAVO_CLIENT_STAGE_SERVICE(PreRenderingEngine10);
PAVO_CLIENT_STAGE_SERVICE(PostRenderingEngine1);
PAVO_CLIENT_STAGE_SERVICE(CommunityServerSignals);

// The last engine step; destroying it is the engine teardown, which releases what the engine
// steps set up (the localised text database, the client's expression context).
PAVO_CLIENT_STAGE_SERVICE_WITH_SHUTDOWN(PreRenderingEngine13);

// The rendering list's one step: nothing at start-up; destroying it shuts the render command
// interface down and then closes an active demo (main thread in mode 1).
PAVO_CLIENT_STAGE_SERVICE_WITH_SHUTDOWN(RenderingAll);

// Flow control's start-up step; destroying it stops the patch downloads, returns the pooled
// stream blocks, lets the animation service swap its pending lists and deletes the client.
PAVO_CLIENT_STAGE_SERVICE_WITH_SHUTDOWN(PostRenderingCore);

PAVO_CLIENT_STAGE_SERVICE(Launcher);

namespace platform
{
// Connects the platform's Terminate to the input manager's application-terminating signal;
// destroying it disconnects that slot.
PAVO_CLIENT_STAGE_SERVICE_WITH_SHUTDOWN(InputManagerConnection);
PAVO_CLIENT_STAGE_SERVICE(ProjectConfiguration);

// Steps whose subsystem is not there yet say so once per process (`reported` is the caller's
// flag) at INFO2 and succeed, so that the start-up order runs through as it will with the real
// subsystems.
void ReportNotThereYet(std::atomic<bool>& reported, const char* text);
// The subsystems not there yet, as one text; ReportMissingSubsystems logs it in one line at the
// default level (the platform's construction, so every start names them).
const char* GetMissingSubsystems();
void ReportMissingSubsystems();
} // namespace platform
