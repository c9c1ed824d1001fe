#pragma once
// The platform's power check: on battery, with the player's option "BatterySaveEnabled" on, the
// renderer limits the frame rate to 30 and switches to power saving; otherwise it runs without
// limit. The renderer is told only when the wanted state changes, and once at the first check.
//
// The power status comes from SDL (the system's power supplies); this platform exposes no
// battery-saver state, so that field stays off unless a test gives it.
//
// Threads: the platform's rendering step (the frame thread) every tenth pass. Cost: one read of
// the power supplies per check.

#include <cstdint>

namespace linuxplatform
{
struct PowerStatus
{
    bool m_Available = false;
    bool m_OnBattery = false;
    bool m_BatterySaver = false;

    bool operator==(const PowerStatus&) const = default;
};

class PowerCheck
{
public:
    static constexpr int32_t k_SavingFrameRate = 30;

    // One check with the known status and the player's option. Sends render commands 87 (the
    // frame-rate limit) and 88 (power saving) when the wanted state differs from the applied one
    // or an update is pending (the first check), then records it.
    void Check(const PowerStatus& status, bool batterySaveOption);
    // Whether low-power behaviour applies (on battery or battery saver), as of the last check.
    bool IsLowPower() const { return m_LowPower; }
    bool IsSavingApplied() const { return m_SavingApplied; }

private:
    PowerStatus m_Previous;
    bool m_LowPower = false;
    bool m_SavingApplied = false;
    bool m_UpdatePending = true;
};

// The status as the system reports it now.
PowerStatus ReadPowerStatus();
// The platform's check: the status read at the previous check (the first reads it at once),
// the option "BatterySaveEnabled" as a bool, then the status is refreshed.
void CheckPowerInfo();
} // namespace linuxplatform
