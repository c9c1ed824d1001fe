#pragma once
// The flow-control module: the client's login state machine. Here only its place in the
// start-up: a service with a default constructor, created in place by the post-rendering list
// (or just in time by a lookup). The states, signals and handlers come with the client shell.
//
// Thread: the frame thread.

#include "EngineCode/CoreLibraries/Core/ServiceManager/ServiceManager.h"

#include <cstdint>

class FlowControlModule_t
{
    QV_SERVICE_MANAGER_SERVICE_DECLARATION(FlowControlModule_t)

public:
    // The login states the platform reacts to; the module's full list comes with the shell.
    enum LoginState : int32_t
    {
        InPlay = 13,
        DetectingOptimalGraphicalSettings = 17,
    };

    FlowControlModule_t();
    virtual ~FlowControlModule_t();
    FlowControlModule_t(const FlowControlModule_t&) = delete;
    FlowControlModule_t& operator=(const FlowControlModule_t&) = delete;
};
