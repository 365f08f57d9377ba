#include "rtcm/Crc24q.h"

#include <array>
#include <cstring>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define STELVANE_CRC_CLMUL 1
#endif

namespace rtcm {

namespace {

// The 24-bit register is kept in the top of a 32-bit word: the CRC over the polynomial
// P' = P * x^8 is the CRC-24Q shifted up 8, and 32-bit words are what both paths work in.
constexpr std::uint64_t kPolyFull = 0x1864CFB00;  // P', degree 32
constexpr std::uint32_t kPoly = 0x864CFB00;       // P' without its top bit

using Table = std::array<std::uint32_t, 256>;

// Slicing-by-16: sixteen bytes folded in per step.
constexpr std::size_t kSlices = 16;

constexpr std::array<Table, kSlices> MakeTables() {
    std::array<Table, kSlices> t{};
    for (std::uint32_t i = 0; i < 256; ++i) {
        std::uint32_t crc = i << 24;
        for (int bit = 0; bit < 8; ++bit) crc = (crc & 0x80000000u) ? (crc << 1) ^ kPoly : crc << 1;
        t[0][i] = crc;
    }
    for (std::size_t k = 1; k < kSlices; ++k) {
        for (std::size_t i = 0; i < 256; ++i) {
            t[k][i] = (t[k - 1][i] << 8) ^ t[0][t[k - 1][i] >> 24];
        }
    }
    return t;
}

constexpr std::array<Table, kSlices> kTables = MakeTables();

std::uint32_t BigEndian32(const std::uint8_t* p) {
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) |
           p[3];
}

#ifdef STELVANE_CRC_CLMUL

// x^k mod P'.
constexpr std::uint64_t XPowerModP(int k) {
    std::uint64_t r = 1;
    for (int i = 0; i < k; ++i) {
        r <<= 1;
        if (r & (std::uint64_t{1} << 32)) r ^= kPolyFull;
    }
    return r;
}

// floor(x^64 / P'), the Barrett constant.
constexpr std::uint64_t BarrettMu() {
    std::uint64_t window = std::uint64_t{1} << 32;  // the dividend's top 33 coefficients
    std::uint64_t quotient = 0;
    for (int bit = 32; bit >= 0; --bit) {
        if (window & (std::uint64_t{1} << 32)) {
            quotient |= std::uint64_t{1} << bit;
            window ^= kPolyFull;
        }
        window <<= 1;
    }
    return quotient;
}

constexpr std::uint64_t kXPow192 = XPowerModP(192);
constexpr std::uint64_t kXPow128 = XPowerModP(128);
constexpr std::uint64_t kXPow96 = XPowerModP(96);
constexpr std::uint64_t kXPow64 = XPowerModP(64);
constexpr std::uint64_t kMu = BarrettMu();

// Bit i of a register is the coefficient of x^i, so a block is loaded byte-reversed: the
// first byte's top bit, the highest power, lands in bit 127.
__attribute__((target("pclmul,ssse3"))) __m128i LoadReversed(const std::uint8_t* p) {
    const __m128i reverse = _mm_set_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    return _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), reverse);
}

__attribute__((target("pclmul,ssse3"))) std::uint64_t ClMulLow(std::uint64_t a, std::uint64_t b) {
    const __m128i product = _mm_clmulepi64_si128(_mm_cvtsi64_si128(static_cast<long long>(a)),
                                                 _mm_cvtsi64_si128(static_cast<long long>(b)), 0);
    return static_cast<std::uint64_t>(_mm_cvtsi128_si64(product));
}

__attribute__((target("pclmul,ssse3"))) __m128i ClMul(std::uint64_t a, std::uint64_t b) {
    return _mm_clmulepi64_si128(_mm_cvtsi64_si128(static_cast<long long>(a)),
                                _mm_cvtsi64_si128(static_cast<long long>(b)), 0);
}

// X(x) * x^32 mod P' for a 128-bit X, shifted down to the 24-bit CRC.
__attribute__((target("pclmul,ssse3"))) std::uint32_t Reduce(__m128i x) {
    const auto xLow = static_cast<std::uint64_t>(_mm_cvtsi128_si64(x));
    const auto xHigh = static_cast<std::uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(x, x)));
    // X * x^32 = X_high * x^96 + X_low * x^32, below x^96 after the first fold.
    const __m128i folded = ClMul(xHigh, kXPow96);
    const std::uint64_t yLow = static_cast<std::uint64_t>(_mm_cvtsi128_si64(folded)) ^ (xLow << 32);
    const std::uint64_t yHigh =
        static_cast<std::uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(folded, folded))) ^
        (xLow >> 32);
    // Below x^64 after the second.
    const std::uint64_t z = ClMulLow(yHigh, kXPow64) ^ yLow;
    // Barrett: the quotient by P' from z's top half, then the remainder.
    const std::uint64_t quotient = ClMulLow(z >> 32, kMu) >> 32;
    const std::uint64_t remainder = (z ^ ClMulLow(quotient, kPolyFull)) & 0xFFFFFFFFu;
    return static_cast<std::uint32_t>(remainder >> 8);
}

// Leading zero bytes leave a CRC with initial value 0 unchanged, so the message is taken as
// padded at its front to whole 16-byte blocks; each further block is folded in with two
// carry-less multiplications and no table, which is what keeps the cost low when the
// decoder runs between other work and finds its caches cold.
__attribute__((target("pclmul,ssse3"))) std::uint32_t Crc24qClMul(const std::uint8_t* data,
                                                                  std::size_t size) {
    const std::size_t head = size % 16 == 0 ? 16 : size % 16;
    std::uint8_t first[16] = {};
    std::memcpy(first + 16 - head, data, head);
    __m128i x = LoadReversed(first);
    const __m128i fold =
        _mm_set_epi64x(static_cast<long long>(kXPow192), static_cast<long long>(kXPow128));
    for (std::size_t i = head; i < size; i += 16) {
        const __m128i high = _mm_clmulepi64_si128(x, fold, 0x11);
        const __m128i low = _mm_clmulepi64_si128(x, fold, 0x00);
        x = _mm_xor_si128(_mm_xor_si128(high, low), LoadReversed(data + i));
    }
    return Reduce(x);
}

bool HasClMul() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("ssse3");
}

const bool kHasClMul = HasClMul();

#endif

}  // namespace

std::uint32_t Crc24qTables(const std::uint8_t* data, std::size_t size) {
    const auto& t = kTables;
    std::uint32_t crc = 0;
    std::size_t i = 0;
    for (; i + 16 <= size; i += 16) {
        const std::uint32_t a = crc ^ BigEndian32(data + i);
        const std::uint32_t b = BigEndian32(data + i + 4);
        const std::uint32_t c = BigEndian32(data + i + 8);
        const std::uint32_t d = BigEndian32(data + i + 12);
        crc = t[15][a >> 24] ^ t[14][(a >> 16) & 0xFF] ^ t[13][(a >> 8) & 0xFF] ^ t[12][a & 0xFF] ^
              t[11][b >> 24] ^ t[10][(b >> 16) & 0xFF] ^ t[9][(b >> 8) & 0xFF] ^ t[8][b & 0xFF] ^
              t[7][c >> 24] ^ t[6][(c >> 16) & 0xFF] ^ t[5][(c >> 8) & 0xFF] ^ t[4][c & 0xFF] ^
              t[3][d >> 24] ^ t[2][(d >> 16) & 0xFF] ^ t[1][(d >> 8) & 0xFF] ^ t[0][d & 0xFF];
    }
    for (; i < size; ++i) crc = (crc << 8) ^ t[0][(crc >> 24) ^ data[i]];
    return crc >> 8;
}

std::uint32_t Crc24q(const std::uint8_t* data, std::size_t size) {
#ifdef STELVANE_CRC_CLMUL
    if (kHasClMul && size > 0) return Crc24qClMul(data, size);
#endif
    return Crc24qTables(data, size);
}

}  // namespace rtcm
