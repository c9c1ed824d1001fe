#pragma once
// Localised texts of points in time and durations. LDBformat::AddDateArg and
// LDBformat::AddTimeSpanArg walk the tokens of the current argument and give each non-selection
// token the text built here; the patterns are common texts (category 100) looked up by key, the
// weekday names category 150 (0 = Sunday), the month names category 151 (0 = January).
//
// Thread: the frame thread (the database's). Cost: one pattern lookup and format per unit shown.

#include "EngineCode/CoreLibraries/Core/String/String.h"

#include <cstdint>
#include <string_view>

// A duration split into days, hours, minutes and seconds, with its display style (0 to 6).
struct LDBTimeSpan
{
    uint32_t m_Days = 0;
    uint32_t m_Hours = 0;
    uint32_t m_Minutes = 0;
    uint32_t m_Seconds = 0;
    uint32_t m_TotalSeconds = 0;
    uint32_t m_Style = 0;

    LDBTimeSpan() = default;
    LDBTimeSpan(uint32_t totalSeconds, uint32_t style);
};

// The text of a date token: `tokenSource` is the token's source text; the character after its
// first "%" chooses "DatetimeFormat" (t), "DateFormat" (D), "CustomDatetimeFormat" (c), otherwise
// "time_value<%u>". A time the local-time conversion rejects gives "<Illegal date>".
String LDBDateText(int64_t timeValue, std::string_view tokenSource);

// The text of a duration in its style.
String LDBTimeSpanText(const LDBTimeSpan& span);
