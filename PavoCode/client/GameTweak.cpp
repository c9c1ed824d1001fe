#include "PavoCode/client/GameTweak.h"

#include "EngineCode/CoreGameLibraries/CoreGameFramework/GameActions/RDBGameTweaks.h"
#include "EngineCode/CoreLibraries/Core/String/NameHash.h"
#include "EngineCode/CoreLibraries/CoreResourceManager/ResourceManager.h"

#include <type_traits>

namespace
{
// The value of `hash` in `table`; 0 (false) without a table.
template <class T> T ReadTweak(const Ptr<RDBGameTweaks>& table, uint32_t hash)
{
    // The table's lookups take the fixed-width types; on this platform they are int and
    // unsigned int themselves.
    static_assert(std::is_same_v<int, int32_t> && std::is_same_v<unsigned int, uint32_t>);
    T value{};
    if (table)
        table->GetByHash(hash, value);
    return value;
}
} // namespace

template <class T> GameTweak<T>::GameTweak(const char* name) : m_NameHash(ElfHash(name))
{
    // Tweaks at file scope are usually built before any table is loaded; they read 0 until the
    // first load announces itself.
    if (RDBGameTweaks::IsLoaded())
        m_Value.store(ReadTweak<T>(RDBGameTweaks::GetInstancePtr(), m_NameHash), std::memory_order_relaxed);
    RDBGameTweaks::GetChangedSignal().Connect(this, &GameTweak::Refresh);
    ResourceManager::GetShutdownSignal().Connect(this, &GameTweak::Detach);
}

template <class T> void GameTweak<T>::Refresh()
{
    // The table emits only while it is loaded; should anything else emit, GetInstancePtr
    // reports it and the tweak reads as absent rather than following a missing table.
    m_Value.store(ReadTweak<T>(RDBGameTweaks::GetInstancePtr(), m_NameHash), std::memory_order_relaxed);
}

template <class T> void GameTweak<T>::Detach()
{
    RDBGameTweaks::GetChangedSignal().Disconnect(this, &GameTweak::Refresh);
    ResourceManager::GetShutdownSignal().Disconnect(this, &GameTweak::Detach);
}

template class GameTweak<int>;
template class GameTweak<unsigned int>;
template class GameTweak<bool>;
template class GameTweak<float>;
