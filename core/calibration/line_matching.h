// Which known line each line found in a spectrum is, given a guess of the found lines'
// wavelengths: a pairing is made only where it is unambiguous, never by picking the nearer of two.
#pragma once

#include <cstddef>
#include <vector>

struct LinePairing {
    enum class Outcome { Matched, NoKnownLine, Ambiguous };
    Outcome outcome = Outcome::NoKnownLine;
    std::size_t known = 0;                  // Matched: the index into the known wavelengths
    std::vector<std::size_t> candidates;    // Ambiguous: every known line within the tolerance
};

// One pairing per guess. A found line is matched to a known line when that known line is the only
// one within `tolerance` nm of its guess and no other found line's guess lies within `tolerance`
// of that known line; otherwise it is ambiguous (several candidates, or a candidate that another
// found line also claims) or has no known line near.
std::vector<LinePairing> pairLines(const std::vector<double> &guessedWavelengths,
                                   const std::vector<double> &knownWavelengths, double tolerance);
