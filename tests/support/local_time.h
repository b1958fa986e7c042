// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <ctime>

namespace test_support {

// A local time as time_t, as a file's modification time is set and shown.
inline time_t local_time(int year, int month, int day, int hour, int minute, int second) {
    tm t{};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    t.tm_isdst = -1;
    return mktime(&t);
}

}  // namespace test_support
