/*
 * Converts between machine times, FILETIME values and calendar fields. The conversions work on a
 * 64-bit count of 100-nanosecond ticks since 1601, which a FILETIME holds as two halves. The local
 * conversion adds a zone offset that is either the machine's own or one set for the process; that
 * setting is shared between threads under its own lock.
 */
#include "host/fs/fs_time.h"

#include <ctime>
#include <mutex>
#include <optional>

#include "host/fs/fs_internal.h"

namespace host::fs {
namespace {

constexpr std::int64_t kTicksPerSecond = 10000000;
// Seconds from 1 January 1601 to 1 January 1970.
constexpr std::int64_t kEpochDifference = 11644473600;

std::mutex gZoneLock;
// While this is empty, the machine's own zone is asked on each conversion.
std::optional<int> gZoneBias;  // minutes east of UTC

std::uint64_t Ticks(const FILETIME& t) {
    return (std::uint64_t(t.dwHighDateTime) << 32) | t.dwLowDateTime;
}

FILETIME FromTicks(std::uint64_t ticks) {
    return {DWORD(ticks), DWORD(ticks >> 32)};
}

// Minutes east of UTC of the machine's zone now.
int MachineBias() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return int(local.tm_gmtoff / 60);
}

int ZoneBias() {
    std::lock_guard<std::mutex> lock(gZoneLock);
    return gZoneBias ? *gZoneBias : MachineBias();
}

// Civil date of a day count from 1970-01-01 (proleptic Gregorian calendar).
void CivilFromDays(std::int64_t days, int& year, int& month, int& day) {
    // Counts from 1 March of year 0, so that a leap day ends its year. Day 0 becomes 719468: era
    // 4, year 369 of it, day 306 of that year, month index 10, which gives 1 January 1970.
    days += 719468;
    std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    std::int64_t doe = days - era * 146097;
    std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    std::int64_t mp = (5 * doy + 2) / 153;
    day = int(doy - (153 * mp + 2) / 5 + 1);
    month = int(mp < 10 ? mp + 3 : mp - 9);
    year = int(yoe + era * 400 + (month <= 2 ? 1 : 0));
}

}  // namespace

FILETIME FileTimeFromUnix(std::int64_t seconds, std::int64_t nanoseconds) {
    std::int64_t ticks = (seconds + kEpochDifference) * kTicksPerSecond + nanoseconds / 100;
    // Times before 1601 become 0 rather than wrap to huge unsigned values.
    return FromTicks(ticks < 0 ? 0 : std::uint64_t(ticks));
}

}  // namespace host::fs

using namespace host::fs;

BOOL FileTimeToLocalFileTime(const FILETIME* fileTime, FILETIME* localFileTime) {
    if (!fileTime || !localFileTime) {
        SetError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // A zone of 120 minutes gives 72000000000 ticks. West of UTC the shift is negative, and the
    // unsigned addition then wraps round so that it subtracts.
    std::int64_t shift = std::int64_t(ZoneBias()) * 60 * kTicksPerSecond;
    *localFileTime = FromTicks(Ticks(*fileTime) + std::uint64_t(shift));
    return TRUE;
}

BOOL FileTimeToSystemTime(const FILETIME* fileTime, SYSTEMTIME* systemTime) {
    if (!fileTime || !systemTime || (fileTime->dwHighDateTime & 0x80000000u)) {
        SetError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::uint64_t ticks = Ticks(*fileTime);
    std::int64_t seconds = std::int64_t(ticks / kTicksPerSecond) - kEpochDifference;
    // Rounds down also before 1970, so inDay is never negative: -1 second gives day -1 and 86399,
    // or 23:59:59 on 31 December 1969.
    std::int64_t days = seconds >= 0 ? seconds / 86400 : -((-seconds + 86399) / 86400);
    std::int64_t inDay = seconds - days * 86400;
    int year, month, day;
    CivilFromDays(days, year, month, day);
    systemTime->wYear = WORD(year);
    systemTime->wMonth = WORD(month);
    systemTime->wDay = WORD(day);
    // 1 January 1970 was a Thursday (4).
    systemTime->wDayOfWeek = WORD(((days % 7) + 11) % 7);
    systemTime->wHour = WORD(inDay / 3600);
    systemTime->wMinute = WORD(inDay / 60 % 60);
    systemTime->wSecond = WORD(inDay % 60);
    systemTime->wMilliseconds = WORD(ticks / 10000 % 1000);
    return TRUE;
}

BOOL FileTimeToDosDateTime(const FILETIME* fileTime, WORD* fatDate, WORD* fatTime) {
    SYSTEMTIME st;
    if (!fatDate || !fatTime || !FileTimeToSystemTime(fileTime, &st)) {
        SetError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // The packed date keeps the year in seven bits from 1980, 0 to 127, so 2107 is the last one
    // that fits.
    if (st.wYear < 1980 || st.wYear > 2107) {
        SetError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    *fatDate = WORD(((st.wYear - 1980) << 9) | (st.wMonth << 5) | st.wDay);
    *fatTime = WORD((st.wHour << 11) | (st.wMinute << 5) | (st.wSecond / 2));
    return TRUE;
}

void host::FsSetTimeZoneBias(int minutesEast) {
    std::lock_guard<std::mutex> lock(gZoneLock);
    gZoneBias = minutesEast;
}

void host::FsClearTimeZoneBias() {
    std::lock_guard<std::mutex> lock(gZoneLock);
    gZoneBias.reset();
}
