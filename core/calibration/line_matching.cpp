/*
 * Pairs found lines with known ones in two steps. The first collects the candidates of each guess
 * and counts the claims on each known line; the second decides, and has to wait until all claims
 * are counted.
 */
#include "calibration/line_matching.h"

#include <cmath>

std::vector<LinePairing> pairLines(const std::vector<double> &guessed, const std::vector<double> &known,
                                   double tolerance)
{
    std::vector<LinePairing> pairings(guessed.size());
    // How many found lines lie within the tolerance of each known line.
    std::vector<std::size_t> claims(known.size(), 0);
    for (std::size_t f = 0; f < guessed.size(); ++f) {
        for (std::size_t k = 0; k < known.size(); ++k) {
            if (std::abs(guessed[f] - known[k]) <= tolerance) {
                pairings[f].candidates.push_back(k);
                ++claims[k];
            }
        }
    }
    // With a tolerance of 1.5, a guess of 578.0 has both 576.960 and 579.066 as candidates and is
    // ambiguous, although the first is nearer.
    for (LinePairing &pairing : pairings) {
        if (pairing.candidates.empty()) {
            pairing.outcome = LinePairing::Outcome::NoKnownLine;
        } else if (pairing.candidates.size() == 1 && claims[pairing.candidates.front()] == 1) {
            pairing.outcome = LinePairing::Outcome::Matched;
            pairing.known = pairing.candidates.front();
            pairing.candidates.clear();
        } else {
            pairing.outcome = LinePairing::Outcome::Ambiguous;
        }
    }
    return pairings;
}
