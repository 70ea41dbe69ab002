// DateTime's constructors and its update, and the batched entry points of
// the pipeline: each takes the build that this processor runs best
// (pipeline.hpp holds the pipeline; the pipeline_*.cpp files its builds).
#include "datetime.hpp"

#include <cstdint>
#include <sstream>
#include <stdexcept>

#include "pipeline.hpp"
#include "update_paths.hpp"

DateTime::DateTime(std::int32_t year_, std::int32_t month_, std::int32_t day_, std::int32_t hour_,
                   std::int32_t minute_, std::int32_t second_, std::int32_t nanosecond_)
    : DateTime(FieldsOnly{}, year_, month_, day_, hour_, minute_, second_, nanosecond_) {
    update();
}

DateTime::DateTime(FieldsOnly, std::int32_t year_, std::int32_t month_, std::int32_t day_,
                   std::int32_t hour_, std::int32_t minute_, std::int32_t second_,
                   std::int32_t nanosecond_)
    : year(year_), month(month_), day(day_), hour(hour_), minute(minute_), second(second_),
      nanosecond(nanosecond_), jd_utc(), jd_ut1(), jd_tai(), jd_tt(), mjd_utc(), mjd_ut1(),
      mjd_tai(), mjd_tt(), t_tt(), gmst(), gast(), dpsi(), deps(), mean_obliquity(), px(), py(),
      tai_minus_utc(), ut1_minus_utc() {}
namespace tellurix {

[[noreturn]] TELLURIX_COLD void refuse_julian_date(double jd) {
    std::ostringstream msg;
    msg.precision(17);
    msg << "jd_to_datetime: the Julian date must be a finite number from " << JD_TO_DATETIME_MIN << " to "
        << JD_TO_DATETIME_MAX << ", got " << jd;
    throw std::domain_error(msg.str());
}

// The pipeline's builds: for the baseline instruction set (two lanes of
// SSE2), and where the processor has them, for AVX2's three-operand 256-bit
// instructions (four lanes).  All perform the same IEEE operations in the
// same order, with no contraction into fused multiply-adds (no FMA is
// enabled), so they give the same bits; tests/native/test_update_paths.cpp
// calls each and compares.
void update_many(DateTime* records, std::size_t count, Derivation what) {
    TELLURIX_CALL_BEST_BUILD(update_many, records, count, what);
}

void update_many(DateTime* records, std::size_t count, Derivation what, const EopTable* eop) {
    if (eop == nullptr) {
        TELLURIX_CALL_BEST_BUILD(update_many, records, count, what);
    } else {
        TELLURIX_CALL_BEST_BUILD(update_many, records, count, what, *eop);
    }
}

void jd_to_datetime_many(const double* jd, std::size_t count, DateTime* out, Derivation what) {
    TELLURIX_CALL_BEST_BUILD(jd_to_datetime_many, jd, count, out, what);
}

void jd_to_datetime_many(const double* jd, std::size_t count, DateTime* out, Derivation what,
                         const EopTable* eop) {
    if (eop == nullptr) {
        TELLURIX_CALL_BEST_BUILD(jd_to_datetime_many, jd, count, out, what);
    } else {
        TELLURIX_CALL_BEST_BUILD(jd_to_datetime_many, jd, count, out, what, *eop);
    }
}

CalendarFields calendar_fields_of_julian_date(double jd) {
    pipeline::check_julian_date(jd);
    const pipeline::DaySplit<double> t = pipeline::split_julian_date(jd);
    return pipeline::fields_of(t, 0);
}

}  // namespace tellurix

void DateTime::update() { TELLURIX_CALL_BEST_BUILD(tellurix::update, *this); }

DateTime jd_to_datetime(double jd) {
    const tellurix::CalendarFields f = tellurix::calendar_fields_of_julian_date(jd);
    return DateTime(f.year, f.month, f.day, f.hour, f.minute, f.second, f.nanosecond);
}
