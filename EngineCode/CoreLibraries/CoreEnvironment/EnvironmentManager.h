#pragma once
// The environment effect manager (sky, light and weather of the world) as the client shell sees
// it: whether it follows the game clock, its time scale, and the day-period value and time of
// day the platform's rendering step gives it.
//
// Narrow interface: the world's render data is not there yet. GetInstance answers the installed
// implementation, by default a null one that logs once, at first use, that the environment is
// not there yet; it does not follow the game clock (so nothing is handed to it), its time scale
// is 1 and it ignores what it is given. Tests install doubles with SetInstance.
//
// Threads: the frame thread. SetInstance is for set-up and tests, while no other thread uses it.

#include <cstdint>

class EnvironmentManager
{
public:
    virtual ~EnvironmentManager() = default;

    // The installed implementation (never null).
    static EnvironmentManager& GetInstance();
    // Null restores the null implementation; the caller keeps ownership of its double.
    static void SetInstance(EnvironmentManager* implementation);

    virtual bool FollowsGameClock();
    // Game hours per real hour; never negative in a sound environment.
    virtual float GetTimeScale();
    // The game clock's day-period value, kept beside the time of day.
    virtual void SetDayPeriod(int32_t dayPeriod);
    // Hours, 0 to 23.95.
    virtual void SetTimeOfDay(float hours);

protected:
    static void ReportMissing();
};
