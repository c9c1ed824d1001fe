#include "EngineCode/CoreLibraries/CoreLocalization/LDBTimeSpan.h"

#include "EngineCode/CoreLibraries/CoreLocalization/LDBAccess.h"
#include "EngineCode/CoreLibraries/CoreLocalization/LDBformat.h"

#include <cstdio>
#include <ctime>
#include <vector>

namespace
{
constexpr uint32_t k_WeekdayCategory = 150;
constexpr uint32_t k_MonthCategory = 151;

enum Unit
{
    e_Days,
    e_Hours,
    e_Minutes,
    e_Seconds,
};

const char* const k_LongKeys[] = {"TimeFormatDays", "TimeFormatHours", "TimeFormatMinutes", "TimeFormatSeconds"};
const char* const k_ShortKeys[] = {"TimeFormatDaysShort", "TimeFormatHoursShort", "TimeFormatMinutesShort",
                                   "TimeFormatSecondsShort"};

String UnitText(Unit unit, bool shortText, uint32_t count)
{
    LDBformat format(LDBGetTextByKey(k_LDBCommonCategory, shortText ? k_ShortKeys[unit] : k_LongKeys[unit]));
    format.AddArg(count);
    return format.BuildString();
}

String SignedUnitText(Unit unit, int32_t count)
{
    LDBformat format(LDBGetTextByKey(k_LDBCommonCategory, k_ShortKeys[unit]));
    format.AddArg(count);
    return format.BuildString();
}

String Join(const std::vector<String>& parts)
{
    std::string text;
    for (const String& part : parts)
    {
        if (!text.empty())
        {
            text += ' ';
        }
        text += part.c_str();
    }
    return String(std::move(text));
}

// Every unit that is not 0, largest first.
String AllUnits(const LDBTimeSpan& span, bool shortText)
{
    const uint32_t values[] = {span.m_Days, span.m_Hours, span.m_Minutes, span.m_Seconds};
    std::vector<String> parts;
    for (int unit = e_Days; unit <= e_Seconds; ++unit)
    {
        if (values[unit] != 0)
        {
            parts.push_back(UnitText(static_cast<Unit>(unit), shortText, values[unit]));
        }
    }
    return Join(parts);
}
} // namespace

LDBTimeSpan::LDBTimeSpan(uint32_t totalSeconds, uint32_t style)
    : m_Days(totalSeconds / 86400), m_Hours((totalSeconds % 86400) / 3600), m_Minutes((totalSeconds % 3600) / 60),
      m_Seconds(totalSeconds % 60), m_TotalSeconds(totalSeconds), m_Style(style)
{
}

String LDBDateText(int64_t timeValue, std::string_view tokenSource)
{
    const time_t time = static_cast<time_t>(timeValue);
    struct tm local = {};
    if (static_cast<int64_t>(time) != timeValue || localtime_r(&time, &local) == nullptr)
    {
        return String("<Illegal date>");
    }
    const size_t percent = tokenSource.find('%');
    const char conversion = percent != std::string_view::npos && percent + 1 < tokenSource.size()
                                ? tokenSource[percent + 1]
                                : '\0';
    const int32_t year = local.tm_year + 1900;
    const String month(LDBGetRawText(k_MonthCategory, static_cast<uint32_t>(local.tm_mon)));
    switch (conversion)
    {
    case 't':
    {
        const String weekday(LDBGetRawText(k_WeekdayCategory, static_cast<uint32_t>(local.tm_wday)));
        LDBformat format(LDBGetTextByKey(k_LDBCommonCategory, "DatetimeFormat"));
        format.AddArg(weekday)
            .AddArg(int32_t(local.tm_mday))
            .AddArg(month)
            .AddArg(year)
            .AddArg(int32_t(local.tm_hour))
            .AddArg(int32_t(local.tm_min))
            .AddArg(int32_t(local.tm_sec));
        return format.BuildString();
    }
    case 'D':
    {
        LDBformat format(LDBGetTextByKey(k_LDBCommonCategory, "DateFormat"));
        format.AddArg(int32_t(local.tm_mday)).AddArg(month).AddArg(year);
        return format.BuildString();
    }
    case 'c':
    {
        LDBformat format(LDBGetTextByKey(k_LDBCommonCategory, "CustomDatetimeFormat"));
        format.AddArg(int32_t(local.tm_mday))
            .AddArg(month)
            .AddArg(year)
            .AddArg(int32_t(local.tm_hour))
            .AddArg(int32_t(local.tm_min));
        return format.BuildString();
    }
    default:
    {
        char text[32];
        snprintf(text, sizeof(text), "time_value<%u>", static_cast<uint32_t>(timeValue));
        return String(text);
    }
    }
}

String LDBTimeSpanText(const LDBTimeSpan& span)
{
    switch (span.m_Style)
    {
    case 1:
        return AllUnits(span, true);
    case 2:
    {
        if (span.m_Days != 0)
        {
            return UnitText(e_Days, false, span.m_Hours != 0 ? span.m_Days + 1 : span.m_Days);
        }
        LDBformat format(LDBGetTextByKey(k_LDBCommonCategory, k_LongKeys[e_Hours]));
        format.AddArg(span.m_Minutes != 0 ? span.m_Hours + 1 : span.m_Hours).AddArg(span.m_Hours + 1);
        return format.BuildString();
    }
    case 3:
    {
        char text[64];
        snprintf(text, sizeof(text), "%02d:%02d:%02d:%02d", static_cast<int>(span.m_Days),
                 static_cast<int>(span.m_Hours), static_cast<int>(span.m_Minutes), static_cast<int>(span.m_Seconds));
        return String(text);
    }
    case 4:
    {
        std::vector<String> parts;
        if (span.m_Days != 0 || span.m_Hours != 0)
        {
            parts.push_back(UnitText(e_Hours, true, span.m_Days * 24 + span.m_Hours));
            if (span.m_Minutes != 0)
            {
                parts.push_back(UnitText(e_Minutes, true, span.m_Minutes));
            }
        }
        else
        {
            if (span.m_Minutes != 0)
            {
                parts.push_back(UnitText(e_Minutes, true, span.m_Minutes));
            }
            parts.push_back(UnitText(e_Seconds, true, span.m_Seconds));
        }
        return Join(parts);
    }
    case 5:
    {
        if (span.m_Days != 0 || span.m_Hours != 0)
        {
            const uint32_t hours = span.m_Days * 24 + span.m_Hours + (span.m_Minutes != 0 || span.m_Seconds != 0);
            return SignedUnitText(e_Hours, static_cast<int32_t>(hours));
        }
        if (span.m_Minutes != 0)
        {
            return SignedUnitText(e_Minutes, static_cast<int32_t>(span.m_Minutes + (span.m_Seconds != 0)));
        }
        return SignedUnitText(e_Seconds, static_cast<int32_t>(span.m_Seconds));
    }
    case 6:
    {
        const uint32_t values[] = {span.m_Days, span.m_Hours, span.m_Minutes, span.m_Seconds};
        for (int unit = e_Days; unit <= e_Minutes; ++unit)
        {
            if (values[unit] != 0)
            {
                return Join({UnitText(static_cast<Unit>(unit), true, values[unit]),
                             UnitText(static_cast<Unit>(unit + 1), true, values[unit + 1])});
            }
        }
        return span.m_Seconds != 0 ? UnitText(e_Seconds, true, span.m_Seconds) : String();
    }
    default:
        return AllUnits(span, false);
    }
}
