#include "EngineCode/CoreLibraries/CorePeripherals/Input/InputManager.h"

#include "EngineCode/CoreLibraries/Core/CodeNameEnum/CodeNameEnum.h"
#include "EngineCode/CoreLibraries/Core/CoreDebug/Log.h"

#include <atomic>

namespace
{
std::atomic<InputManager::MessageHandler> g_Handler{nullptr};
std::atomic<bool> g_LoggedMissing{false};
} // namespace

InputManager& InputManager::GetInstance()
{
    static InputManager s_Instance;
    return s_Instance;
}

void InputManager::ProcessInputMessage(const InputMessage& message)
{
    const MessageHandler handler = g_Handler.load(std::memory_order_acquire);
    if (handler != nullptr)
    {
        handler(message);
        return;
    }
    if (!g_LoggedMissing.exchange(true))
        dbPrintf(dbCODEWARNING, CodeName::InputManager, "Input handling not available yet: input messages are dropped");
}

void InputManager::SetMessageHandler(MessageHandler handler)
{
    g_Handler.store(handler, std::memory_order_release);
}
