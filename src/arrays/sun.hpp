// The Sun in tellurix_np: its position at each instant, handed to the loops
// of the functions that need it (sun, illumination, sunlit, beta_angle) a
// block at a time, and the ValueError for an instant outside its table.
#pragma once

#include <atomic>
#include <cstddef>

#include "../frames/frame_chain.hpp"
#include "../passes/eclipse_search.hpp"
#include "../sun/ephemeris.hpp"
#include "instants.hpp"

namespace tellurix::arrays {

// The Sun's geocentric position (km) at each of n records, in `frame`:
// apparent or astrometric, taken from ICRF by the frame bias and the chain
// from J2000.  Returns the first record outside the table's span (all
// before it made), or n.
std::size_t sun_positions(const DateTime* records, std::size_t n, tellurix::Frame frame, bool apparent,
                          double (*out)[3]);

// The Sun's apparent place, its spin and the Earth's pole at a node's
// instant, in `frame` (an inertial one), for the searches along a
// trajectory (eclipse_search.hpp).
tellurix::passes::SunAtNode sun_at_node(const DateTime& record, tellurix::Frame frame);

// ValueError for start or stop of a search's window outside the Sun's table.
[[noreturn]] void fail_outside_sun_window(const char* function, const char* parameter, const DateTime& record);

// ValueError for the instant at flat index `index`, outside the Sun's table.
[[noreturn]] void fail_outside_sun_table(const char* function, const Instants& in, std::size_t index,
                                         const tellurix::EopTable* eop);

// for_each_block_of_records with the Sun: body(first, n, records, sun,
// stop), sun[i] the Sun's position (km, in `frame`, apparent or not) at
// records[i].  An instant outside the Sun's table ends the loop and is
// reported (the lowest such flat index a worker finds).
template <class Body>
void for_each_block_with_sun(const char* function, const Instants& in, tellurix::Frame frame, bool apparent,
                             Body&& body, const tellurix::EopTable* eop = nullptr, unsigned workers = 1) {
    std::atomic<std::size_t> outside{kNone};
    for_each_block_of_records(
        function, in, Derivation::everything,
        [&](std::size_t first, std::size_t n, const DateTime* records, Stop& stop) {
            double sun[kBlock][3];
            const std::size_t made = sun_positions(records, n, frame, apparent, sun);
            if (made < n) {
                std::size_t seen = outside.load();
                while (first + made < seen && !outside.compare_exchange_weak(seen, first + made)) {
                }
                return false;
            }
            body(first, n, records, static_cast<const double(*)[3]>(sun), stop);
            return true;
        },
        eop, workers);
    if (outside.load() != kNone) fail_outside_sun_table(function, in, outside.load(), eop);
}

// The docstring paragraph on the Sun's model and span that each function
// taking instants for the Sun shares, and its Raises entry.
extern const char* const kSunSpanRaisesDoc;

}  // namespace tellurix::arrays
