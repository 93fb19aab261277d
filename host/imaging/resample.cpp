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

taps make_taps(int in, int out, kernel k)
{
    const double scale = static_cast<double>(in) / out;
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
        int lo = std::max(0, static_cast<int>(std::floor(center - reach)));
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
            iw[j] = static_cast<int16_t>(std::lround(w[static_cast<size_t>(j)] / sum * kOne));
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

// One output row from n input rows `row` bytes apart: whole rows at a time
// in single precision, which vectorises on every target (8-bit samples times
// 14-bit weights need more than 16 bits). On x86-64 a second copy for AVX2
// (eight lanes instead of SSE2's four) is picked at load time.
#if defined(__x86_64__) && defined(__clang__)
__attribute__((target_clones("avx2", "default")))
#endif
void sum_rows(const unsigned char *__restrict s, size_t row, const int16_t *w, int n, float base,
              float *__restrict acc)
{
    const float w0 = w[0] * (1.0f / kOne);
    for (size_t x = 0; x < row; ++x)
        acc[x] = base + s[x] * w0;
    for (int j = 1; j < n; ++j) {
        s += row;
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
    sum_rows(s, row, w, n, 0.5f, acc);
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

// Shrinking in both directions: each output row is summed from its input
// rows, then filtered along itself, so nothing is transposed and only one
// row of sums is held (with a float to spare for filter_pixels).
picture shrink(const picture &in, int width, int height, kernel k)
{
    picture out(width, height, in.channels);
    const taps ty = make_taps(in.height, height, k);
    const row_taps tx = spread(make_taps(in.width, width, k), in.width, width, in.channels);
    const size_t row = in.row_bytes(), n = out.row_bytes();
    std::vector<float> sums(row + 1), acc(n + 1);
    for (int y = 0; y < height; ++y) {
        sum_rows(in.pixels.data() + ty.first[static_cast<size_t>(y)] * row, row,
                 &ty.weights[static_cast<size_t>(y) * ty.span], ty.count[static_cast<size_t>(y)],
                 0.0f, sums.data());
        unsigned char *d = out.pixels.data() + y * n;
        if (!filter_pixels(sums.data(), tx, in.channels, n, acc.data(), d))
            filter_along(sums.data(), tx, in.channels, n, acc.data(), d);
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

} // namespace vesta::imaging
