#pragma once
// The game clock as the client shell sees it: the game time in seconds and the day-period value
// the environment keeps beside the time of day.
//
// Narrow interface: the game rules are not there yet. GetInstance answers the installed
// implementation, by default a null one that logs once, at first use, that the game clock is
// not there yet and answers time 0 and day period 0. Tests install doubles with SetInstance.
//
// Threads: the frame thread. SetInstance is for set-up and tests, while no other thread uses it.

#include <cstdint>

class GameTime_t
{
public:
    virtual ~GameTime_t() = default;

    // The installed implementation (never null).
    static GameTime_t& GetInstance();
    // Null restores the null implementation; the caller keeps ownership of its double.
    static void SetInstance(GameTime_t* implementation);

    // Seconds of game time.
    virtual double GetGameTime();
    virtual int32_t GetDayPeriod();

protected:
    static void ReportMissing();
};
