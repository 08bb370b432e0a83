#include "recording/whole_counts.h"

#include <cmath>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

bool toWholeCountsOneByOne(const double *values, std::size_t cells, uint16_t *whole)
{
    bool all = true;
    for (std::size_t i = 0; i < cells; ++i) {
        const double value = values[i];
        const bool inRange = value >= 0.0 && value <= 65535.0;
        const auto count = uint16_t(inRange ? int32_t(value) : 0);
        all &= inRange & (double(count) == value) & !std::signbit(value);
        whole[i] = count;
    }
    return all;
}

}  // namespace

bool toWholeCounts(const double *values, std::size_t cells, uint16_t *whole)
{
    std::size_t done = 0;
#if defined(__SSE2__)
    // Eight values a step: a recording narrows every count it stores, about 3.6 million a second
    // at the device's rate. The compiler does not vectorise the loop above (its conversion is
    // undefined out of range), so this one is written with SSE2, which every x86-64 has.
    const __m128d top = _mm_set1_pd(65535.0);
    const __m128i half = _mm_set1_epi32(32768);
    const __m128i signBit16 = _mm_set1_epi16(int16_t(0x8000));
    __m128i wrong = _mm_setzero_si128();   // a lane's sign bit set: that value is not a count
    for (; done + 8 <= cells; done += 8) {
        __m128i quarters[4];
        for (int k = 0; k < 4; ++k) {
            const __m128d value = _mm_loadu_pd(values + done + 2 * k);
            // Out of int32's range and NaN give 0x80000000, which does not convert back.
            const __m128i count = _mm_cvttpd_epi32(value);
            const __m128d notWhole = _mm_or_pd(_mm_cmpneq_pd(_mm_cvtepi32_pd(count), value), _mm_cmpgt_pd(value, top));
            // Negative values, -0 among them, carry their sign bit into `wrong` as they are.
            wrong = _mm_or_si128(wrong, _mm_or_si128(_mm_castpd_si128(notWhole), _mm_castpd_si128(value)));
            quarters[k] = count;
        }
        // 0..65535 in int32 lanes to uint16: shifted into int16's range for the signed pack, then back.
        const __m128i low = _mm_sub_epi32(_mm_unpacklo_epi64(quarters[0], quarters[1]), half);
        const __m128i high = _mm_sub_epi32(_mm_unpacklo_epi64(quarters[2], quarters[3]), half);
        _mm_storeu_si128(reinterpret_cast<__m128i *>(whole + done), _mm_xor_si128(_mm_packs_epi32(low, high), signBit16));
    }
    if (_mm_movemask_pd(_mm_castsi128_pd(wrong)) != 0) {
        toWholeCountsOneByOne(values + done, cells - done, whole + done);
        return false;
    }
#endif
    return toWholeCountsOneByOne(values + done, cells - done, whole + done);
}
