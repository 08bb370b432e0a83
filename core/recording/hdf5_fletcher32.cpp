#include "recording/hdf5_fletcher32.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// Words summed before a reduction, so that neither sum overflows 32 bits.
constexpr std::size_t BlockWords = 360;

uint32_t word(const uint8_t *at)
{
    return (uint32_t(at[0]) << 8) | at[1];
}

uint32_t reduce(uint32_t sum)
{
    return (sum & 0xffff) + (sum >> 16);
}

// Eight interleaved running sums over `steps` groups of eight words: `plain[l]` sums word l of
// each group, `running[l]` sums `plain[l]` after each group.
void sumLanes(const uint8_t *data, std::size_t steps, uint32_t plain[8], uint32_t running[8])
{
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    __m128i plainLow = zero, plainHigh = zero, runningLow = zero, runningHigh = zero;
    for (std::size_t t = 0; t < steps; ++t) {
        __m128i words = _mm_loadu_si128(reinterpret_cast<const __m128i *>(data + 16 * t));
        words = _mm_or_si128(_mm_slli_epi16(words, 8), _mm_srli_epi16(words, 8));
        plainLow = _mm_add_epi32(plainLow, _mm_unpacklo_epi16(words, zero));
        plainHigh = _mm_add_epi32(plainHigh, _mm_unpackhi_epi16(words, zero));
        runningLow = _mm_add_epi32(runningLow, plainLow);
        runningHigh = _mm_add_epi32(runningHigh, plainHigh);
    }
    _mm_storeu_si128(reinterpret_cast<__m128i *>(plain), plainLow);
    _mm_storeu_si128(reinterpret_cast<__m128i *>(plain + 4), plainHigh);
    _mm_storeu_si128(reinterpret_cast<__m128i *>(running), runningLow);
    _mm_storeu_si128(reinterpret_cast<__m128i *>(running + 4), runningHigh);
#else
    for (int l = 0; l < 8; ++l)
        plain[l] = running[l] = 0;
    for (std::size_t t = 0; t < steps; ++t) {
        for (int l = 0; l < 8; ++l) {
            plain[l] += word(data + 16 * t + 2 * l);
            running[l] += plain[l];
        }
    }
#endif
}

}  // namespace

uint32_t hdf5Fletcher32(const void *bytes, std::size_t length)
{
    // Word by word, sum1 adds each word and sum2 adds sum1 after it, reduced every 360 words.
    // Within a block the sums are plain integer sums, so a block is summed in any order: sum2
    // gains n * sum1 plus each word weighted by the words from it to the block's end. HDF5 sums
    // one word at a time, a third of the recording writer's time at the device's rate.
    const auto *data = static_cast<const uint8_t *>(bytes);
    std::size_t words = length / 2;
    uint32_t sum1 = 0, sum2 = 0;
    while (words > 0) {
        const std::size_t n = words < BlockWords ? words : BlockWords;
        const std::size_t steps = n / 8;
        uint32_t plain[8], running[8];
        sumLanes(data, steps, plain, running);
        // Word l of group t sits n - (8t + l) words from the block's end: 8 * (steps - t) + rest - l.
        const auto rest = uint32_t(n - 8 * steps);
        uint32_t blockSum = 0, weighted = 0;
        for (uint32_t l = 0; l < 8; ++l) {
            blockSum += plain[l];
            weighted += 8 * running[l] + (rest - l) * plain[l];
        }
        for (std::size_t j = 8 * steps; j < n; ++j) {
            const uint32_t w = word(data + 2 * j);
            blockSum += w;
            weighted += uint32_t(n - j) * w;
        }
        sum2 += uint32_t(n) * sum1 + weighted;
        sum1 += blockSum;
        sum1 = reduce(sum1);
        sum2 = reduce(sum2);
        data += 2 * n;
        words -= n;
    }
    if (length % 2 != 0) {
        sum1 += uint32_t(*data) << 8;
        sum2 += sum1;
        sum1 = reduce(sum1);
        sum2 = reduce(sum2);
    }
    sum1 = reduce(sum1);
    sum2 = reduce(sum2);
    return (sum2 << 16) | sum1;
}
