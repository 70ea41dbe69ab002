// DateTime: one UTC instant with every quantity derived from it.
//
// The record holds the seven UTC calendar fields and eighteen derived values.
// `update` recomputes the derived values from the calendar fields in a fixed
// fourteen-step pipeline; reading a field never computes anything.  The type is
// deliberately outside the tellurix namespace: pybind11 writes a class that is
// not yet registered under its C++ name, so the module functions, registered
// before the classes, show a bare `DateTime` in their signature lines.
#pragma once

#include <cstddef>
#include <cstdint>

#include <Eigen/Core>

#include "calendar.hpp"

namespace tellurix {
using Matrix3 = Eigen::Matrix3d;
}

struct DateTime {
    // UTC calendar fields, astronomical year numbering (year 0 exists).
    std::int32_t year;
    std::int32_t month;
    std::int32_t day;
    std::int32_t hour;
    std::int32_t minute;
    std::int32_t second;      // a leap second (60) cannot be expressed: it carries into the minute
    std::int32_t nanosecond;

    double jd_utc;          // Julian date, UTC, days
    double jd_ut1;          // Julian date, UT1, days
    double jd_tai;          // Julian date, TAI, days
    double jd_tt;           // Julian date, TT, days
    double mjd_utc;         // modified Julian dates, days
    double mjd_ut1;
    double mjd_tai;
    double mjd_tt;
    double t_tt;            // Julian centuries of TT since J2000.0
    double gmst;            // Greenwich mean sidereal time, rad (IAU 1982)
    double gast;            // Greenwich apparent sidereal time, rad (IAU 1994 equation of the equinoxes)
    double dpsi;            // nutation in longitude, rad (IAU 1980)
    double deps;            // nutation in obliquity, rad (IAU 1980)
    double mean_obliquity;  // mean obliquity of the ecliptic, rad (IAU 1980)
    double px;              // pole x coordinate, arcsec
    double py;              // pole y coordinate, arcsec
    double tai_minus_utc;   // s
    double ut1_minus_utc;   // s

    // Stores the seven calendar fields and runs `update`.  Throws
    // std::overflow_error (and leaves nothing constructed) when the carry of
    // an oversized time-of-day field would leave the signed 32-bit range.
    DateTime(std::int32_t year, std::int32_t month, std::int32_t day, std::int32_t hour = 0,
             std::int32_t minute = 0, std::int32_t second = 0, std::int32_t nanosecond = 0);

    // Stores the seven calendar fields with every derived value zero and does
    // not run `update`: for records that are then updated together
    // (tellurix::update_many, tellurix::jd_to_datetime_many).
    struct FieldsOnly {};
    DateTime(FieldsOnly, std::int32_t year, std::int32_t month, std::int32_t day, std::int32_t hour,
             std::int32_t minute, std::int32_t second, std::int32_t nanosecond);

    // Normalises the time-of-day fields and recomputes every derived field.
    void update();

    // Frame-rotation matrices built afresh from the stored fields; each maps
    // column vectors r_to = M * r_from (src/frames/frame_chain.cpp).
    tellurix::Matrix3 gtod_to_itrf() const;
    tellurix::Matrix3 teme_to_gtod() const;
    tellurix::Matrix3 tod_to_teme() const;
    tellurix::Matrix3 mod_to_tod() const;
    tellurix::Matrix3 j2000_to_mod() const;
    tellurix::Matrix3 itrf_to_j2000() const;
};

namespace tellurix {

// What a batched update derives from the calendar fields.
enum class Derivation {
    everything,      // every derived field, as `update`
    earth_rotation,  // only what teme_to_gtod and gtod_to_itrf read: jd_utc, mjd_utc,
                     // ut1_minus_utc, jd_ut1, mjd_ut1, gmst, px and py; the other
                     // derived fields keep the values they had
};

// Runs `update` on each of count records, several at once (four with AVX2
// where the processor has it, else two): every record gets the bits that
// its own `update` would give (for Derivation::earth_rotation, in the fields
// that it derives).  Throws std::overflow_error as `update` does; the
// records of earlier blocks of lanes are then updated, those of the block
// that throws unchanged.
void update_many(DateTime* records, std::size_t count, Derivation what = Derivation::everything);

class EopTable;

// The same with the pole coordinates and UT1-UTC of eop, a table of the
// user's (the built-in table where eop is null).
void update_many(DateTime* records, std::size_t count, Derivation what, const EopTable* eop);

// The accepted domain of jd_to_datetime: finite UTC Julian dates whose
// calendar year fits a signed 32-bit integer with room to spare.
inline constexpr double JD_TO_DATETIME_MIN = -780000000000.0;
inline constexpr double JD_TO_DATETIME_MAX = 780000000000.0;

// Whether jd_to_datetime takes jd: false for NaN and the infinities too.
inline bool jd_to_datetime_accepts(double jd) {
    return jd >= JD_TO_DATETIME_MIN && jd <= JD_TO_DATETIME_MAX;
}

// The calendar fields of jd_to_datetime(jd), without building the instant.
CalendarFields calendar_fields_of_julian_date(double jd);

}  // namespace tellurix

// The instant of a UTC Julian date, with truncated (not rounded) seconds and
// nanoseconds.  The calendar fields are those that `update` maps back to the
// same day, so jd_to_datetime(x).jd_utc reproduces x to its double resolution.
// Throws std::domain_error for NaN, infinities and dates outside
// [JD_TO_DATETIME_MIN, JD_TO_DATETIME_MAX].
DateTime jd_to_datetime(double jd);

namespace tellurix {

// out[i] = jd_to_datetime(jd[i]) for each of count dates, bit for bit, made
// several at once as update_many does (and, like it, only the fields of
// Derivation::earth_rotation if asked).  Throws std::domain_error as
// jd_to_datetime does; the records of earlier blocks of lanes are then
// made, those of the block that throws unchanged.
void jd_to_datetime_many(const double* jd, std::size_t count, DateTime* out,
                         Derivation what = Derivation::everything);
void jd_to_datetime_many(const double* jd, std::size_t count, DateTime* out, Derivation what,
                         const EopTable* eop);

}  // namespace tellurix
