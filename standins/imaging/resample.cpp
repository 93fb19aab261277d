// Separable resampling: one pass along each axis, each output sample a
// weighted sum of the input samples under the filter kernel. When shrinking,
// the kernel is stretched by the reduction factor (the prefilter that keeps
// detail from aliasing); when enlarging it keeps its own width and
// interpolates. Weights are 14-bit fixed point and every output pixel's
// weights sum to exactly 1.0, so a flat area stays flat.
//
// Both passes run one vectorised column filter over whole rows; the
// horizontal pass runs it on the transposed picture. The pass that shrinks
// runs first, so the other one has fewer pixels to go through.
#include "picture.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#if defined(__x86_64__)
#include <immintrin.h>
#elif defined(__aarch64__)
#include <arm_neon.h>
#endif

namespace vesta::imaging
{
namespace
{

constexpr int kPrecision = 14;
constexpr int32_t kOne = 1 << kPrecision;
constexpr double kPi = 3.14159265358979323846;

double triangle(double x)
{
    x = std::fabs(x);
    return x < 1.0 ? 1.0 - x : 0.0;
}

// Keys' cubic convolution with a = -0.5.
double cubic(double x)
{
    constexpr double a = -0.5;
    x = std::fabs(x);
    if (x < 1.0)
        return ((a + 2.0) * x - (a + 3.0)) * x * x + 1.0;
    if (x < 2.0)
        return (((x - 5.0) * x + 8.0) * x - 4.0) * a;
    return 0.0;
}

double sinc(double x)
{
    if (x == 0.0)
        return 1.0;
    x *= kPi;
    return std::sin(x) / x;
}

double lanczos3(double x)
{
    return x > -3.0 && x < 3.0 ? sinc(x) * sinc(x / 3.0) : 0.0;
}

// A filter kernel; without fn, the area filter (the mean of the input under
// each output pixel's footprint, partly covered samples counted in part).
struct kernel {
    double (*fn)(double);
    double support;
};

kernel kernel_of(filter f)
{
    switch (f) {
    case filter::box:
        return {nullptr, 0.5};
    case filter::bilinear:
        return {triangle, 1.0};
    case filter::bicubic:
        return {cubic, 2.0};
    default:
        return {lanczos3, 3.0};
    }
}

// The input span and weights of every output position along one axis.
struct taps {
    int span = 0; // weights stored per output position
    std::vector<int> first;
    std::vector<int> count;
    // 16-bit, so that the multiply-adds map onto the processor's 16-bit
    // multiply-add instructions when vectorised.
    std::vector<int16_t> weights;
};

// Weight of input sample j (covering [j, j + 1)) for the output sample
// centred at `center`: the kernel at the distance of the centres or, for the
// area filter, the share of the output's footprint that the sample covers.
double weight(const kernel &k, int j, double center, double stretch)
{
    if (!k.fn) {
        const double half = k.support * stretch;
        return std::max(0.0, std::min(j + 1.0, center + half) - std::max<double>(j, center - half));
    }
    return k.fn((j - center + 0.5) / stretch);
}

// A weight in 14-bit fixed point, rounded half away from zero (as lround,
// without the library call: there are a few thousand per picture).
int16_t to_fixed(double w)
{
    const double v = w * kOne;
    return static_cast<int16_t>(v >= 0 ? static_cast<int>(v + 0.5) : -static_cast<int>(0.5 - v));
}

// `scale` is input samples per output sample; it differs from in / out for
// chroma planes, whose last sample may cover pixels past the edge.
taps make_taps(int in, int out, kernel k, double scale)
{
    const double stretch = std::max(scale, 1.0);
    const double support = k.support * stretch;
    taps t;
    t.span = static_cast<int>(std::ceil(support)) * 2 + 1;
    t.first.resize(static_cast<size_t>(out));
    t.count.resize(static_cast<size_t>(out));
    t.weights.assign(static_cast<size_t>(out) * t.span, 0);
    std::vector<double> w(static_cast<size_t>(t.span));
    for (int i = 0; i < out; ++i) {
        const double center = (i + 0.5) * scale;
        // Samples whose centre (area: whose cell) is within the support.
        const double reach = k.fn ? support - 0.5 : support;
        int lo = std::min(in - 1, std::max(0, static_cast<int>(std::floor(center - reach))));
        int hi = std::min(in, static_cast<int>(std::ceil(center + reach)));
        hi = std::max(hi, lo + 1);
        hi = std::min(hi, lo + t.span);
        double sum = 0.0;
        for (int j = lo; j < hi; ++j)
            sum += w[static_cast<size_t>(j - lo)] = weight(k, j, center, stretch);
        if (sum == 0.0) {
            // Only possible for a kernel narrower than the sample spacing.
            std::fill(w.begin(), w.end(), 0.0);
            w[0] = sum = 1.0;
            hi = lo + 1;
        }
        int16_t *iw = &t.weights[static_cast<size_t>(i) * t.span];
        int32_t total = 0;
        int peak = 0;
        for (int j = 0; j < hi - lo; ++j) {
            iw[j] = to_fixed(w[static_cast<size_t>(j)] / sum);
            total += iw[j];
            if (iw[j] > iw[peak])
                peak = j;
        }
        iw[peak] = static_cast<int16_t>(iw[peak] + kOne - total);
        t.first[static_cast<size_t>(i)] = lo;
        t.count[static_cast<size_t>(i)] = hi - lo;
    }
    return t;
}

taps make_taps(int in, int out, kernel k)
{
    return make_taps(in, out, k, static_cast<double>(in) / out);
}

// One output row from n input rows `row` bytes apart: whole rows at a time
// in single precision, which vectorises on every target (8-bit samples times
// 14-bit weights need more than 16 bits). On x86-64 a second copy for AVX2
// (eight lanes instead of SSE2's four) is picked at load time.
#if defined(__x86_64__) && defined(__clang__)
__attribute__((target_clones("avx2", "default")))
#endif
void sum_rows(const unsigned char *__restrict s, size_t row, size_t stride, const int16_t *w, int n,
              float base, float *__restrict acc)
{
    const float w0 = w[0] * (1.0f / kOne);
    for (size_t x = 0; x < row; ++x)
        acc[x] = base + s[x] * w0;
    for (int j = 1; j < n; ++j) {
        s += stride;
        const float wj = w[j] * (1.0f / kOne);
        for (size_t x = 0; x < row; ++x)
            acc[x] += s[x] * wj;
    }
}

void store_row(const float *__restrict acc, size_t n, unsigned char *__restrict d)
{
    for (size_t x = 0; x < n; ++x)
        d[x] = static_cast<unsigned char>(std::min(255.0f, std::max(0.0f, acc[x])));
}

void filter_row(const unsigned char *s, size_t row, const int16_t *w, int n, float *acc,
                unsigned char *d)
{
    sum_rows(s, row, row, w, n, 0.5f, acc);
    store_row(acc, row, d);
}

// The taps of one axis laid out for a single row of interleaved samples: for
// every tap j a weight per output sample, and the input sample each output
// sample starts from. Every output position uses `span` taps; a position
// whose span would run past the end starts earlier, its extra taps weighted 0.
struct row_taps {
    int span = 0;
    std::vector<int32_t> start;
    std::vector<float> weights; // span rows of n output samples
};

row_taps spread(const taps &t, int in, int out, int channels)
{
    row_taps r;
    r.span = std::min(t.span, in);
    const size_t n = static_cast<size_t>(out) * channels;
    r.start.resize(n);
    r.weights.assign(n * r.span, 0.0f);
    for (int i = 0; i < out; ++i) {
        const int first = t.first[static_cast<size_t>(i)];
        const int lo = std::min(first, in - r.span);
        const int16_t *w = &t.weights[static_cast<size_t>(i) * t.span];
        for (int c = 0; c < channels; ++c) {
            const size_t k = static_cast<size_t>(i) * channels + c;
            r.start[k] = lo * channels + c;
            for (int j = 0; j < t.count[static_cast<size_t>(i)]; ++j)
                r.weights[static_cast<size_t>(first - lo + j) * n + k] = w[j] * (1.0f / kOne);
        }
    }
    return r;
}

// One row filtered along itself: n output samples from the samples at
// start[k] + j * channels, for each tap j.
#if defined(__x86_64__) && defined(__clang__)
__attribute__((target_clones("avx2", "default")))
#endif
void filter_along(const float *__restrict s, const row_taps &t, int channels, size_t n,
                  float *__restrict acc, unsigned char *__restrict d)
{
    const int32_t *start = t.start.data();
    const float *w = t.weights.data();
    for (size_t k = 0; k < n; ++k)
        acc[k] = 0.5f + s[start[k]] * w[k];
    for (int j = 1; j < t.span; ++j) {
        const float *sj = s + j * channels;
        const float *wj = w + j * n;
        for (size_t k = 0; k < n; ++k)
            acc[k] += sj[start[k]] * wj[k];
    }
    store_row(acc, n, d);
}

using float4 = float __attribute__((vector_size(16)));

float4 load4(const float *p)
{
    float4 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// filter_along for RGB and RGBA with the short spans of shrinking by up to
// four: a pixel's channels as one vector of four floats. For RGB each load
// and store takes one float past the pixel; the rows have room for it and the
// next pixel's store overwrites it.
template <int C, int S>
void filter_pixels(const float *__restrict s, const row_taps &t, size_t n, float *__restrict acc)
{
    const int32_t *start = t.start.data();
    const float *w = t.weights.data();
    for (size_t k = 0; k < n; k += C) {
        const float *p = s + start[k];
        float4 a = load4(p) * w[k] + 0.5f;
        for (int j = 1; j < S; ++j)
            a += load4(p + j * C) * w[static_cast<size_t>(j) * n + k];
        std::memcpy(acc + k, &a, sizeof a);
    }
}

#if defined(__x86_64__) && defined(__clang__)
__attribute__((target_clones("avx2", "default")))
#endif
bool filter_pixels(const float *s, const row_taps &t, int channels, size_t n, float *acc,
                   unsigned char *d)
{
    if ((channels != 3 && channels != 4) || (t.span != 3 && t.span != 5))
        return false;
    switch (channels * 10 + t.span) {
    case 33:
        filter_pixels<3, 3>(s, t, n, acc);
        break;
    case 35:
        filter_pixels<3, 5>(s, t, n, acc);
        break;
    case 43:
        filter_pixels<4, 3>(s, t, n, acc);
        break;
    case 45:
        filter_pixels<4, 5>(s, t, n, acc);
        break;
    default:
        return false;
    }
    store_row(acc, n, d);
    return true;
}

// Each output row is summed from its input rows, then filtered along
// itself, so nothing is transposed and only one row of sums is held (with a
// float to spare for filter_pixels). `in_row` samples of each input row
// are used.
void separable(const unsigned char *in, size_t in_row, size_t in_stride, int channels,
               const taps &ty, const row_taps &tx, unsigned char *out, size_t out_row,
               size_t out_stride, int height)
{
    std::vector<float> sums(in_row + 1), acc(out_row + 1);
    for (int y = 0; y < height; ++y) {
        const size_t at = static_cast<size_t>(y);
        sum_rows(in + ty.first[at] * in_stride, in_row, in_stride, &ty.weights[at * ty.span],
                 ty.count[at], 0.0f, sums.data());
        unsigned char *d = out + at * out_stride;
        if (!filter_pixels(sums.data(), tx, channels, out_row, acc.data(), d))
            filter_along(sums.data(), tx, channels, out_row, acc.data(), d);
    }
}

// Shrinking in both directions.
picture shrink(const picture &in, int width, int height, kernel k)
{
    picture out(width, height, in.channels);
    const taps ty = make_taps(in.height, height, k);
    const row_taps tx = spread(make_taps(in.width, width, k), in.width, width, in.channels);
    separable(in.pixels.data(), in.row_bytes(), in.row_bytes(), in.channels, ty, tx,
              out.pixels.data(), out.row_bytes(), out.row_bytes(), height);
    return out;
}

// Single planes in fixed point. The vertical pass runs in 16-bit lanes:
// a sample times 128 times a 14-bit weight, of which the processor's
// multiply-high keeps the top half, is the weighted sample with 5 fraction
// bits, so each step is one lane-wise multiply and add over 16 samples.
// Written with vector types so that every target gets it.
constexpr int kFraction = 5;
constexpr int kLanes = 16;
using u8x16 = uint8_t __attribute__((vector_size(kLanes)));
using i16x16 = int16_t __attribute__((vector_size(2 * kLanes)));
using i32x16 = int32_t __attribute__((vector_size(4 * kLanes)));

// n input rows `stride` apart to one row of `row` samples; rows are
// readable up to a multiple of 16 samples. (No helper takes or returns a
// vector: without AVX that would change the calling convention.)
template <int N>
[[gnu::always_inline]] inline void sum_plane_rows(const unsigned char *__restrict s, size_t row,
                                                  size_t stride, const int16_t *w, int n,
                                                  unsigned char *__restrict d)
{
    const int taps = N ? N : n;
    for (size_t x = 0; x < row; x += kLanes) {
        i16x16 acc = {};
        acc += 1 << (kFraction - 1);
        for (int j = 0; j < taps; ++j) {
            u8x16 in;
            std::memcpy(&in, s + j * stride + x, sizeof in);
            const i32x16 wide =
                __builtin_convertvector(__builtin_convertvector(in, i16x16) << 7, i32x16);
            acc += __builtin_convertvector((wide * w[j]) >> 16, i16x16);
        }
        acc >>= kFraction;
        acc = acc < 0 ? 0 : acc;
        acc = acc > 255 ? 255 : acc;
        const u8x16 out = __builtin_convertvector(acc, u8x16);
        std::memcpy(d + x, &out, sizeof out);
    }
}

// Unrolled for the short kernels of shrinking by up to four.
#if defined(__x86_64__) && defined(__clang__)
__attribute__((target_clones("avx2", "default")))
#endif
void sum_plane_rows(const unsigned char *__restrict s, size_t row, size_t stride,
                    const int16_t *w, int n, unsigned char *__restrict d)
{
    switch (n) {
    case 1:
        return sum_plane_rows<1>(s, row, stride, w, n, d);
    case 2:
        return sum_plane_rows<2>(s, row, stride, w, n, d);
    case 3:
        return sum_plane_rows<3>(s, row, stride, w, n, d);
    case 4:
        return sum_plane_rows<4>(s, row, stride, w, n, d);
    default:
        return sum_plane_rows<0>(s, row, stride, w, n, d);
    }
}

// The horizontal pass takes four output samples at a time from one window
// of 16 input samples: a byte shuffle spreads each output's (up to) four
// input samples into 16-bit lanes, a 16-bit multiply-add with the weights
// and a pairwise add give the four sums. Both x86 (pshufb, pmaddwd) and
// Arm (tbl, smull) have these; elsewhere, or for wider kernels, a plain
// loop does the work. Groups go in pairs, laid out for AVX2's two halves.
constexpr int kGroup = 4;
constexpr int kWindow = 16;

struct row_plan {
    bool shuffled = false;
    int out = 0;
    taps t;
    // The window's first input sample of every group; per pair of groups
    // the shuffles (index into the window, or 0x80 for zero) then the
    // weights, each as outputs 0-1 of both groups, then outputs 2-3.
    std::vector<int32_t> base;
    std::vector<unsigned char> shuffle; // 64 per pair
    std::vector<int16_t> weights;       // 32 per pair
};

// Where output i's tap j goes in a pair's 32 lanes of 16 bits.
size_t lane_of(int i, int j)
{
    const int pair = i / (2 * kGroup), group = i / kGroup % 2, k = i % kGroup;
    return static_cast<size_t>(pair * 32 + k / 2 * 16 + group * 8 + k % 2 * kGroup + j);
}

row_plan plan_row(taps t, int out)
{
    row_plan p;
    p.out = out;
    const int groups = (out + kGroup - 1) / kGroup, pairs = (groups + 1) / 2;
    p.shuffled = true;
    for (int i = 0; i < out && p.shuffled; ++i) {
        const size_t at = static_cast<size_t>(i);
        const int base = t.first[static_cast<size_t>(i / kGroup * kGroup)];
        p.shuffled = t.count[at] <= kGroup && t.first[at] + t.count[at] - base <= kWindow;
    }
#if !defined(__x86_64__) && !defined(__aarch64__)
    p.shuffled = false;
#endif
    if (p.shuffled) {
        p.base.assign(static_cast<size_t>(pairs) * 2, 0);
        p.shuffle.assign(static_cast<size_t>(pairs) * 64, 0x80);
        p.weights.assign(static_cast<size_t>(pairs) * 32, 0);
        for (int i = 0; i < out; ++i) {
            const size_t g = static_cast<size_t>(i / kGroup), at = static_cast<size_t>(i);
            if (i % kGroup == 0)
                p.base[g] = t.first[at];
            for (int j = 0; j < t.count[at]; ++j) {
                const size_t lane = lane_of(i, j);
                p.shuffle[lane * 2] = static_cast<unsigned char>(t.first[at] + j - p.base[g]);
                p.weights[lane] = t.weights[at * static_cast<size_t>(t.span) + j];
            }
        }
    }
    p.t = std::move(t);
    return p;
}

#if defined(__x86_64__)
__attribute__((target("avx2"))) void filter_groups_avx2(const unsigned char *s, const row_plan &p,
                                                        unsigned char *d)
{
    const size_t pairs = p.base.size() / 2;
    const __m256i half = _mm256_set1_epi32(1 << (kPrecision - 1));
    const auto *sh = reinterpret_cast<const __m256i *>(p.shuffle.data());
    const auto *w = reinterpret_cast<const __m256i *>(p.weights.data());
    for (size_t i = 0; i < pairs; ++i, d += 2 * kGroup, sh += 2, w += 2) {
        const __m128i lo = _mm_loadu_si128(reinterpret_cast<const __m128i *>(s + p.base[2 * i]));
        const __m128i hi =
            _mm_loadu_si128(reinterpret_cast<const __m128i *>(s + p.base[2 * i + 1]));
        const __m256i win = _mm256_inserti128_si256(_mm256_castsi128_si256(lo), hi, 1);
        const __m256i a = _mm256_madd_epi16(_mm256_shuffle_epi8(win, _mm256_loadu_si256(sh)),
                                            _mm256_loadu_si256(w));
        const __m256i b = _mm256_madd_epi16(_mm256_shuffle_epi8(win, _mm256_loadu_si256(sh + 1)),
                                            _mm256_loadu_si256(w + 1));
        // Outputs 0-3 of each group in its half.
        __m256i sum =
            _mm256_srai_epi32(_mm256_add_epi32(_mm256_hadd_epi32(a, b), half), kPrecision);
        sum = _mm256_packus_epi16(_mm256_packs_epi32(sum, sum), sum);
        const uint32_t first = static_cast<uint32_t>(_mm256_extract_epi32(sum, 0));
        const uint32_t second = static_cast<uint32_t>(_mm256_extract_epi32(sum, 4));
        std::memcpy(d, &first, 4);
        std::memcpy(d + 4, &second, 4);
    }
}
#elif defined(__aarch64__)
void filter_groups_neon(const unsigned char *s, const row_plan &p, unsigned char *d)
{
    for (size_t g = 0; g < p.base.size(); ++g, d += kGroup) {
        const uint8x16_t win = vld1q_u8(s + p.base[g]);
        const size_t pair = g / 2 * 64, half = g % 2 * 16;
        const unsigned char *sh = &p.shuffle[pair + half];
        const int16_t *w = &p.weights[pair / 2 + half / 2];
        const int16x8_t a = vreinterpretq_s16_u8(vqtbl1q_u8(win, vld1q_u8(sh)));
        const int16x8_t b = vreinterpretq_s16_u8(vqtbl1q_u8(win, vld1q_u8(sh + 32)));
        const int16x8_t wa = vld1q_s16(w), wb = vld1q_s16(w + 16);
        const int32x4_t sum = vpaddq_s32(
            vpaddq_s32(vmull_s16(vget_low_s16(a), vget_low_s16(wa)), vmull_high_s16(a, wa)),
            vpaddq_s32(vmull_s16(vget_low_s16(b), vget_low_s16(wb)), vmull_high_s16(b, wb)));
        const uint8x8_t px =
            vqmovun_s16(vcombine_s16(vqrshrn_n_s32(sum, kPrecision), vdup_n_s16(0)));
        vst1_lane_u32(reinterpret_cast<uint32_t *>(d), vreinterpret_u32_u8(px), 0);
    }
}
#endif

// One row filtered along itself; `s` has kWindow samples to spare and `d`
// room for a whole last group.
void filter_plane_row(const unsigned char *s, const row_plan &p, unsigned char *d)
{
#if defined(__x86_64__)
    static const bool avx2 = __builtin_cpu_supports("avx2");
    if (p.shuffled && avx2)
        return filter_groups_avx2(s, p, d);
#elif defined(__aarch64__)
    if (p.shuffled)
        return filter_groups_neon(s, p, d);
#endif
    const taps &t = p.t;
    for (int i = 0; i < p.out; ++i) {
        const size_t at = static_cast<size_t>(i);
        const unsigned char *in = s + t.first[at];
        const int16_t *w = &t.weights[at * static_cast<size_t>(t.span)];
        int32_t sum = 1 << (kPrecision - 1);
        for (int j = 0; j < t.count[at]; ++j)
            sum += in[j] * w[j];
        d[i] = static_cast<unsigned char>(std::min(255, std::max(0, sum >> kPrecision)));
    }
}

// A plane scaled to width x height, `sx` and `sy` input samples to an
// output sample, in one pass for any direction: each output row summed
// from its input rows, then filtered along itself.
plane resize_plane(const plane &in, int width, int height, const taps &ty, const row_plan &tx)
{
    plane out(width, height);
    const size_t row = static_cast<size_t>(in.width);
    pixel_buffer sums(in.stride + kWindow);
    for (int y = 0; y < height; ++y) {
        const size_t at = static_cast<size_t>(y);
        sum_plane_rows(in.row(ty.first[at]), row, in.stride, &ty.weights[at * ty.span],
                       ty.count[at], sums.data());
        unsigned char *r = out.row(y);
        filter_plane_row(sums.data(), tx, r);
        std::fill(r + width, r + out.stride, r[width - 1]);
    }
    return out;
}

picture vertical(const picture &in, int height, kernel k)
{
    picture out(in.width, height, in.channels);
    taps t = make_taps(in.height, height, k);
    const size_t row = in.row_bytes();
    std::vector<float> sums(row);
    for (int y = 0; y < height; ++y)
        filter_row(in.pixels.data() + t.first[static_cast<size_t>(y)] * row, row,
                   &t.weights[static_cast<size_t>(y) * t.span], t.count[static_cast<size_t>(y)],
                   sums.data(), out.pixels.data() + y * row);
    return out;
}

// The picture mirrored at its diagonal, in tiles that stay in the cache.
template <int C> void transpose_pixels(const picture &in, picture &out)
{
    constexpr int kTile = 32;
    for (int y0 = 0; y0 < in.height; y0 += kTile)
        for (int x0 = 0; x0 < in.width; x0 += kTile)
            for (int y = y0, y1 = std::min(y0 + kTile, in.height); y < y1; ++y) {
                const unsigned char *s =
                    in.pixels.data() + (static_cast<size_t>(y) * in.width + x0) * C;
                unsigned char *d =
                    out.pixels.data() + (static_cast<size_t>(x0) * in.height + y) * C;
                for (int x = x0, x1 = std::min(x0 + kTile, in.width); x < x1; ++x) {
                    std::memcpy(d, s, C);
                    s += C;
                    d += static_cast<size_t>(in.height) * C;
                }
            }
}

picture transpose(const picture &in)
{
    picture out(in.height, in.width, in.channels);
    switch (in.channels) {
    case 1:
        transpose_pixels<1>(in, out);
        break;
    case 2:
        transpose_pixels<2>(in, out);
        break;
    case 3:
        transpose_pixels<3>(in, out);
        break;
    default:
        transpose_pixels<4>(in, out);
        break;
    }
    return out;
}

// Rows are filtered as the columns of the transposed picture, so that both
// passes run the vectorised column filter.
picture horizontal(const picture &in, int width, kernel k)
{
    return transpose(vertical(transpose(in), width, k));
}

picture nearest(const picture &in, int width, int height)
{
    picture out(width, height, in.channels);
    const size_t c = static_cast<size_t>(in.channels);
    std::vector<size_t> column(static_cast<size_t>(width));
    for (int x = 0; x < width; ++x)
        column[static_cast<size_t>(x)] =
            static_cast<size_t>((static_cast<long long>(x) * 2 + 1) * in.width / (2LL * width)) * c;
    unsigned char *d = out.pixels.data();
    for (int y = 0; y < height; ++y) {
        const long long sy = (static_cast<long long>(y) * 2 + 1) * in.height / (2LL * height);
        const unsigned char *src = in.pixels.data() + static_cast<size_t>(sy) * in.row_bytes();
        for (size_t off : column) {
            std::memcpy(d, src + off, c);
            d += c;
        }
    }
    return out;
}

} // namespace

picture resize(const picture &p, int width, int height, filter f)
{
    check_size(width, height);
    if (p.pixels.size() != p.row_bytes() * static_cast<size_t>(p.height))
        throw picture_error("picture has no valid pixel layout");
    if (width == p.width && height == p.height)
        return p;
    if (f == filter::nearest)
        return nearest(p, width, height);
    const kernel k = kernel_of(f);
    if (width < p.width && height < p.height)
        return shrink(p, width, height, k);
    if (height <= p.height) {
        picture tall = height == p.height ? p : vertical(p, height, k);
        return width == p.width ? tall : horizontal(tall, width, k);
    }
    picture wide = width == p.width ? p : horizontal(p, width, k);
    return vertical(wide, height, k);
}

any_picture resize(const ycc_picture &p, int width, int height, filter f)
{
    check_size(width, height);
    if (width == p.width && height == p.height)
        return p;
    if (f == filter::nearest)
        return resize(to_rgb(p), width, height, f);
    const kernel k = kernel_of(f);
    // Chroma planes keep their sampling; their samples are as many input
    // samples apart per output sample as the luma's.
    const double sx = static_cast<double>(p.width) / width;
    const double sy = static_cast<double>(p.height) / height;
    ycc_picture out;
    out.width = width;
    out.height = height;
    out.sub_x = p.sub_x;
    out.sub_y = p.sub_y;
    out.y = resize_plane(p.y, width, height, make_taps(p.y.height, height, k, sy),
                         plan_row(make_taps(p.y.width, width, k, sx), width));
    const int cw = (width + p.sub_x - 1) / p.sub_x, ch = (height + p.sub_y - 1) / p.sub_y;
    const taps ty = make_taps(p.cb.height, ch, k, sy);
    const row_plan tx = plan_row(make_taps(p.cb.width, cw, k, sx), cw);
    out.cb = resize_plane(p.cb, cw, ch, ty, tx);
    out.cr = resize_plane(p.cr, cw, ch, ty, tx);
    return out;
}

} // namespace vesta::imaging
