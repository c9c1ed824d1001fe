#pragma once
// The rendering dispatcher: hands the game's view state to the render command interface. Here
// only its place in the start-up: a service with a default constructor, created in place by the
// post-rendering list after the in-game GUI set-up it depends on.
//
// Thread: the frame thread.

#include "EngineCode/CoreLibraries/Core/ServiceManager/ServiceManager.h"
#include "EngineCode/CoreLibraries/Core/Signals/SignalSystem.h"

class RenderingDispatcher : public SignalTarget
{
    QV_SERVICE_MANAGER_SERVICE_DECLARATION(RenderingDispatcher)

public:
    RenderingDispatcher();
    ~RenderingDispatcher() override;
    RenderingDispatcher(const RenderingDispatcher&) = delete;
    RenderingDispatcher& operator=(const RenderingDispatcher&) = delete;
};
