#pragma once
// The stats of the player's character as the client shell sees them: the stat name table, the
// controlled character's stat query and the per-stat changed signals.
//
// Narrow interface: the character and stat systems are not there yet. The name table knows the
// stats the shell itself names ("gmlevel" is stat 215); the null player has no controlled
// character (logged once per process when a stat is asked for). Tests install their own player
// with SetInstance.
//
// Threads: the frame thread, where stats change.

#include "EngineCode/CoreLibraries/Core/Signals/Signal.h"
#include "EngineCode/CoreLibraries/Core/String/String.h"

#include <cstdint>

namespace GameStats
{
// The game-master level stat ("GmLevel").
constexpr int32_t k_GmLevel = 215;

// The stat a text names: a lower-case stat name of the table, or a decimal stat number (0 or
// more). False when the text names no stat; `id` is then untouched.
bool ParseStatId(const String& text, int32_t& id);

// The signal emitted when stat `id` of the player's character changed. Created on first request
// and never destroyed, so listeners may outlive the static destructors.
Signal<void>& GetStatChangedSignal(int32_t id);
} // namespace GameStats

class PlayerStats
{
public:
    virtual ~PlayerStats() = default;
    // The installed player, else the null one.
    static PlayerStats& GetInstance();
    // Installs `player` (not owned; null restores the null player).
    static void SetInstance(PlayerStats* player);

    // True while the engine has a controlled character.
    virtual bool HasControlledCharacter();
    // Stat `id` of the controlled character read with query mode `mode`; 0 without a character.
    virtual int32_t GetStat(int32_t id, int32_t mode);
};
