#include "EngineCode/CoreLibraries/CoreProjectConfiguration/ProjectMessages.h"

#include "EngineCode/CoreLibraries/Core/Sync/Mutex.h"

#include <map>
#include <memory>

namespace projectconfig
{
namespace
{
constexpr uint32_t k_FirstMessage = 0xC000;

struct Registry
{
    Mutex lock;
    std::map<std::string, uint32_t> ids;
    std::map<uint32_t, std::unique_ptr<MessageSignal>> signals;
};

// Never destroyed: signals may be emitted while statics are torn down.
Registry& GetRegistry()
{
    static Registry* registry = new Registry;
    return *registry;
}
} // namespace

uint32_t RegisterMessage(const std::string& name)
{
    if (name.empty())
        return 0;
    Registry& registry = GetRegistry();
    ScopedLock guard(registry.lock);
    const auto found = registry.ids.find(name);
    if (found != registry.ids.end())
        return found->second;
    const uint32_t id = k_FirstMessage + static_cast<uint32_t>(registry.ids.size());
    registry.ids.emplace(name, id);
    registry.signals.emplace(id, std::make_unique<MessageSignal>());
    return id;
}

MessageSignal* GetMessageSignal(uint32_t message)
{
    Registry& registry = GetRegistry();
    ScopedLock guard(registry.lock);
    const auto found = registry.signals.find(message);
    return found == registry.signals.end() ? nullptr : found->second.get();
}

bool BroadcastMessage(uint32_t message, uint32_t parameter, int32_t secondParameter)
{
    MessageSignal* signal = GetMessageSignal(message);
    if (signal == nullptr)
        return false;
    signal->Emit(parameter, secondParameter);
    return true;
}
} // namespace projectconfig
