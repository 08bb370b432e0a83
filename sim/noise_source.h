// A fast random source for per-pixel noise.
#pragma once

#include <cstdint>

namespace mx7730sim {

// xoshiro256** with an approximately Gaussian draw (the sum of four uniforms), cheap enough to
// draw a value per pixel. Inline, since the spectrum loop calls it once per pixel.
class NoiseSource {
public:
    explicit NoiseSource(uint64_t seed = 0);

    uint64_t next()
    {
        const uint64_t result = rotl(m_state[1] * 5, 7) * 9;
        const uint64_t t = m_state[1] << 17;
        m_state[2] ^= m_state[0];
        m_state[3] ^= m_state[1];
        m_state[1] ^= m_state[2];
        m_state[0] ^= m_state[3];
        m_state[2] ^= t;
        m_state[3] = rotl(m_state[3], 45);
        return result;
    }

    // Mean 0, variance 1, bounded by +-3.46: Irwin-Hall with four 16-bit uniforms.
    double gaussian()
    {
        const uint64_t r = next();
        const int64_t sum = static_cast<int64_t>((r & 0xFFFF) + ((r >> 16) & 0xFFFF) + ((r >> 32) & 0xFFFF) + (r >> 48));
        constexpr double Scale = 1.7320508075688772 / 65536.0;
        return static_cast<double>(sum - 2 * 65535) * Scale;
    }

private:
    static uint64_t rotl(uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }

    uint64_t m_state[4];
};

}  // namespace mx7730sim
