#include "noise_source.h"

namespace mx7730sim {

NoiseSource::NoiseSource(uint64_t seed)
{
    // splitmix64 spreads any seed, 0 included, over the whole state.
    for (uint64_t &word : m_state) {
        uint64_t z = (seed += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        word = z ^ (z >> 31);
    }
}

}  // namespace mx7730sim
