// Calendar arithmetic: conversions between days since 1970 and dates by
// counting whole 400-year cycles (146097 days each) of a calendar whose
// years start on March 1, so that the leap day ends the year.
#include "shared-module/time/timeutils.h"

namespace {

constexpr int64_t days_per_era = 146097;
// Days from 0000-03-01 to 1970-01-01.
constexpr int64_t epoch_shift = 719468;

// C++ division truncates toward zero, so one is taken off when a remainder is left and the signs
// differ. Times before 1970 then fall into the day or cycle they belong to: floor_div(-1, 86400)
// is -1, not 0.
int64_t floor_div(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

} // namespace

bool timeutils_is_leap_year(int64_t year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int timeutils_days_in_month(int64_t year, int month) {
    static const uint8_t days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && timeutils_is_leap_year(year) ? 29 : days[month - 1];
}

// Adds up whole cycles, whole years and the days of a year that starts in March. For 1970-01-01, y
// is 1969, era 4, yoe 369 and doy 306, so doe is 135080, and 4 * 146097 + 135080 - 719468 gives 0.
int64_t timeutils_days_since_1970(int64_t year, int month, int day) {
    int64_t y = month <= 2 ? year - 1 : year;
    int64_t era = floor_div(y, 400);
    int64_t yoe = y - era * 400;                                 // 0..399
    int64_t mp = month > 2 ? month - 3 : month + 9;              // March is 0
    int64_t doy = (153 * mp + 2) / 5 + day - 1;                  // 0..365
    int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;         // 0..146096
    return era * days_per_era + doe - epoch_shift;
}

void timeutils_seconds_since_1970_to_struct_time(int64_t seconds, timeutils_struct_time_t *tm) {
    int64_t days = floor_div(seconds, 86400);
    int64_t rest = seconds - days * 86400;
    tm->tm_hour = (uint8_t)(rest / 3600);
    tm->tm_min = (uint8_t)(rest / 60 % 60);
    tm->tm_sec = (uint8_t)(rest % 60);
    // 1970-01-01 was a Thursday.
    tm->tm_wday = (uint8_t)(((days + 3) % 7 + 7) % 7);
    int64_t z = days + epoch_shift;
    int64_t era = floor_div(z, days_per_era);
    int64_t doe = z - era * days_per_era;
    // The corrections cancel the leap days, so the last day of a leap year stays in it: doe 1460
    // is February 29 of year 3, and (1460 - 1) / 365 is 3 where 1460 / 365 would be 4.
    int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // Inverts the month formula: doy 30 gives 152 / 153 = 0, March; doy 31 gives 157 / 153 = 1,
    // April.
    int64_t mp = (5 * doy + 2) / 153;
    int day = (int)(doy - (153 * mp + 2) / 5 + 1);
    int month = (int)(mp < 10 ? mp + 3 : mp - 9);
    int64_t year = yoe + era * 400 + (month <= 2 ? 1 : 0);
    tm->tm_year = (uint16_t)year;
    tm->tm_mon = (uint8_t)month;
    tm->tm_mday = (uint8_t)day;
    tm->tm_yday = (uint16_t)(days - timeutils_days_since_1970(year, 1, 1) + 1);
}

int64_t timeutils_seconds_since_1970(int64_t year, int month, int day, int hour, int minute, int second) {
    return timeutils_days_since_1970(year, month, day) * 86400 + hour * 3600 + minute * 60 + second;
}

int64_t timeutils_mktime_1970(int64_t year, int64_t month, int64_t mday, int64_t hours, int64_t minutes,
                              int64_t seconds) {
    minutes += floor_div(seconds, 60);
    seconds -= floor_div(seconds, 60) * 60;
    hours += floor_div(minutes, 60);
    minutes -= floor_div(minutes, 60) * 60;
    mday += floor_div(hours, 24);
    hours -= floor_div(hours, 24) * 24;
    // The year must take its carry before the next line reduces month. Month 0 carries -1 and
    // becomes month 12 of the year before.
    year += floor_div(month - 1, 12);
    month = month - 1 - floor_div(month - 1, 12) * 12 + 1;
    int64_t days = timeutils_days_since_1970(year, (int)month, 1) + (mday - 1);
    return days * 86400 + hours * 3600 + minutes * 60 + seconds;
}
