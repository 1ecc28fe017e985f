// Calendar arithmetic of the proleptic Gregorian calendar (a century year is
// a leap year only when divisible by 400), in 64-bit seconds since 1970.
#pragma once

#include <stdint.h>

typedef struct {
    uint16_t tm_year; // e.g. 2024
    uint8_t tm_mon;   // 1..12
    uint8_t tm_mday;  // 1..31
    uint8_t tm_hour;
    uint8_t tm_min;
    uint8_t tm_sec;
    uint8_t tm_wday;  // Monday is 0
    uint16_t tm_yday; // January 1 is 1
} timeutils_struct_time_t;

bool timeutils_is_leap_year(int64_t year);
// Days in the month of that year (month 1..12).
int timeutils_days_in_month(int64_t year, int month);
// Days since 1970-01-01 of a date (month 1..12, day 1..31 of it).
int64_t timeutils_days_since_1970(int64_t year, int month, int day);
// Seconds must lie from year 1 to year 65535.
void timeutils_seconds_since_1970_to_struct_time(int64_t seconds, timeutils_struct_time_t *tm);
int64_t timeutils_seconds_since_1970(int64_t year, int month, int day, int hour, int minute, int second);
// Any field values: seconds, minutes and hours carry into the next unit,
// the month into the year, and the day counts on from the first of the
// month, so out-of-range values cost no more than others.
int64_t timeutils_mktime_1970(int64_t year, int64_t month, int64_t mday, int64_t hours, int64_t minutes,
                              int64_t seconds);
