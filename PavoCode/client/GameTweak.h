#pragma once
// GameTweak<T>: a named tuning value that mirrors one entry of the game-tweak table. Code declares
// one (usually at file scope) with the tweak's name and reads the current value from it; the
// object re-reads the table by itself whenever the table's changed signal fires, and stops
// following the table when the resource manager shuts down (it then keeps its last value).
//
// Values: 0 (false) until a table delivers one; a name not in the table reads 0 (false), also
// after a reload that removed it. The table's typed lookups convert the stored double (int:
// truncated toward zero; unsigned: truncated to 64 bits, low 32 bits kept; bool: not 0, NaN
// true; float: rounded), saturating NaN and out-of-range values.
//
// Instances: int, unsigned int, bool and float (GameTweak.cpp).
// Lifetime: both signals it connects to are never destroyed, so a tweak may die at any time,
// also after the static destructors ran; its SignalTarget base removes whatever slots remain.
// Threads: construction, refresh and detach run on the thread that emits the signals (static
// initialisation, then the frame thread). Readers on any thread see either the old or the new
// value (a relaxed atomic word); there is no lock.
// Cost: reading is one load; a refresh is one map lookup.

#include "EngineCode/CoreLibraries/Core/Signals/SignalSystem.h"

#include <atomic>
#include <cstdint>

template <class T> class GameTweak : public SignalTarget
{
public:
    // `name` is only hashed (ElfHash); the text is not kept.
    explicit GameTweak(const char* name);
    ~GameTweak() override = default;
    GameTweak(const GameTweak&) = delete;
    GameTweak& operator=(const GameTweak&) = delete;

    operator T() const { return m_Value.load(std::memory_order_relaxed); }
    T GetValue() const { return m_Value.load(std::memory_order_relaxed); }
    uint32_t GetNameHash() const { return m_NameHash; }

    // Slot of the table's changed signal: reads the value again from the loaded table.
    void Refresh();
    // Slot of the resource manager's shutdown signal: stops following the table.
    void Detach();

private:
    std::atomic<T> m_Value{};
    uint32_t m_NameHash;
};

extern template class GameTweak<int>;
extern template class GameTweak<unsigned int>;
extern template class GameTweak<bool>;
extern template class GameTweak<float>;
