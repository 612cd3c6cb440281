#include "core/Adler32.h"

#include <zlib.h>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define VYN_ADLER32_AVX2 1
#endif

namespace {

constexpr std::uint32_t kBase = 65521;
// The most bytes summed before the sums must be reduced, so that the second one cannot overflow 32 bits
// from sums below kBase; a whole number of 32-byte steps.
constexpr std::size_t kStepBytes = 32;
constexpr std::size_t kMaxRun = 5552 / kStepBytes * kStepBytes;

#if VYN_ADLER32_AVX2

[[gnu::target("avx2")]] std::uint32_t Sum256(__m256i v) {
    __m128i s = _mm_add_epi32(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1));
    s = _mm_add_epi32(s, _mm_unpackhi_epi64(s, s));
    s = _mm_add_epi32(s, _mm_shuffle_epi32(s, 1));
    return static_cast<std::uint32_t>(_mm_cvtsi128_si32(s));
}

// Over whole 32-byte steps: for the step's bytes b0..b31 and the first sum s1 before it, the second sum
// grows by 32 s1 + 32 b0 + 31 b1 + ... + b31 and the first by their plain sum.
[[gnu::target("avx2")]] std::uint32_t Adler32Avx2(std::uint32_t adler, const std::uint8_t* p, std::size_t n) {
    std::uint32_t s1 = adler & 0xffff, s2 = adler >> 16;
    const __m256i weights = _mm256_setr_epi8(32, 31, 30, 29, 28, 27, 26, 25, 24, 23, 22, 21, 20, 19, 18, 17,
                                             16, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1);
    const __m256i ones = _mm256_set1_epi16(1);
    const __m256i zero = _mm256_setzero_si256();
    while (n >= kStepBytes) {
        std::size_t run = n < kMaxRun ? n / kStepBytes * kStepBytes : kMaxRun;
        n -= run;
        __m256i first = _mm256_zextsi128_si256(_mm_cvtsi32_si128(static_cast<int>(s1)));
        __m256i second = _mm256_zextsi128_si256(_mm_cvtsi32_si128(static_cast<int>(s2)));
        __m256i firstBefore = zero; // the first sums before each step, added up
        for (; run > 0; run -= kStepBytes, p += kStepBytes) {
            const __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
            firstBefore = _mm256_add_epi32(firstBefore, first);
            first = _mm256_add_epi32(first, _mm256_sad_epu8(bytes, zero));
            second = _mm256_add_epi32(second, _mm256_madd_epi16(_mm256_maddubs_epi16(bytes, weights), ones));
        }
        second = _mm256_add_epi32(second, _mm256_slli_epi32(firstBefore, 5));
        s1 = Sum256(first) % kBase;
        s2 = Sum256(second) % kBase;
    }
    return static_cast<std::uint32_t>(adler32(s1 | s2 << 16, p, static_cast<uInt>(n)));
}

bool HasAvx2() {
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
}

#endif

} // namespace

std::uint32_t UpdateAdler32(std::uint32_t adler, const void* data, std::size_t size) {
    const auto* p = static_cast<const std::uint8_t*>(data);
#if VYN_ADLER32_AVX2
    if (HasAvx2())
        return Adler32Avx2(adler, p, size);
#endif
    // zlib takes at most 4 GB a call.
    while (size > 0) {
        const std::size_t n = size < (std::size_t(1) << 30) ? size : std::size_t(1) << 30;
        adler = static_cast<std::uint32_t>(adler32(adler, p, static_cast<uInt>(n)));
        p += n, size -= n;
    }
    return adler;
}
