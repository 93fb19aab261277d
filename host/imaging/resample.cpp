// Separable resampling: one pass along each axis, each output sample a
// weighted sum of the input samples under the filter kernel. When shrinking,
// the kernel is stretched by the reduction factor (the prefilter that keeps
// detail from aliasing); when enlarging it keeps its own width and
// interpolates. Weights are 14-bit fixed point and every output pixel's
// weights sum to exactly 1.0, so a flat area stays flat.
//
// The vertical pass works on whole rows and is vectorised by the compiler;
// the horizontal one is not, so the pass order is chosen to run it over the
// smaller number of rows.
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
constexpr int32_t kHalf = 1 << (kPrecision - 1);
constexpr double kPi = 3.14159265358979323846;

double box(double x)
{
    return x >= -0.5 && x < 0.5 ? 1.0 : 0.0;
}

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

struct kernel {
    double (*fn)(double);
    double support;
};

kernel kernel_of(filter f)
{
    switch (f) {
    case filter::box:
        return {box, 0.5};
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
    std::vector<int32_t> weights;
};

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
        int lo = std::max(0, static_cast<int>(std::floor(center - support + 0.5)));
        int hi = std::min(in, static_cast<int>(std::floor(center + support + 0.5)));
        hi = std::max(hi, lo + 1);
        hi = std::min(hi, lo + t.span);
        double sum = 0.0;
        for (int j = lo; j < hi; ++j)
            sum += w[static_cast<size_t>(j - lo)] = k.fn((j - center + 0.5) / stretch);
        if (sum == 0.0) {
            // Only possible for a kernel narrower than the sample spacing.
            std::fill(w.begin(), w.end(), 0.0);
            w[0] = sum = 1.0;
            hi = lo + 1;
        }
        int32_t *iw = &t.weights[static_cast<size_t>(i) * t.span];
        int32_t total = 0;
        int peak = 0;
        for (int j = 0; j < hi - lo; ++j) {
            iw[j] = static_cast<int32_t>(std::lround(w[static_cast<size_t>(j)] / sum * kOne));
            total += iw[j];
            if (iw[j] > iw[peak])
                peak = j;
        }
        iw[peak] += kOne - total;
        t.first[static_cast<size_t>(i)] = lo;
        t.count[static_cast<size_t>(i)] = hi - lo;
    }
    return t;
}

unsigned char clamp8(int32_t acc)
{
    acc >>= kPrecision;
    return static_cast<unsigned char>(acc < 0 ? 0 : acc > 255 ? 255 : acc);
}

template <int C> void horizontal_rows(const picture &in, picture &out, const taps &t)
{
    for (int y = 0; y < in.height; ++y) {
        const unsigned char *src = in.pixels.data() + y * in.row_bytes();
        unsigned char *dst = out.pixels.data() + y * out.row_bytes();
        for (int x = 0; x < out.width; ++x) {
            const int32_t *w = &t.weights[static_cast<size_t>(x) * t.span];
            const unsigned char *s = src + t.first[static_cast<size_t>(x)] * C;
            int32_t acc[C];
            for (int c = 0; c < C; ++c)
                acc[c] = kHalf;
            for (int k = 0, n = t.count[static_cast<size_t>(x)]; k < n; ++k, s += C)
                for (int c = 0; c < C; ++c)
                    acc[c] += s[c] * w[k];
            for (int c = 0; c < C; ++c)
                *dst++ = clamp8(acc[c]);
        }
    }
}

picture horizontal(const picture &in, int width, kernel k)
{
    picture out(width, in.height, in.channels);
    taps t = make_taps(in.width, width, k);
    switch (in.channels) {
    case 1:
        horizontal_rows<1>(in, out, t);
        break;
    case 2:
        horizontal_rows<2>(in, out, t);
        break;
    case 3:
        horizontal_rows<3>(in, out, t);
        break;
    default:
        horizontal_rows<4>(in, out, t);
        break;
    }
    return out;
}

picture vertical(const picture &in, int height, kernel k)
{
    picture out(in.width, height, in.channels);
    taps t = make_taps(in.height, height, k);
    const size_t row = in.row_bytes();
    std::vector<int32_t> acc(row);
    for (int y = 0; y < height; ++y) {
        const int32_t *w = &t.weights[static_cast<size_t>(y) * t.span];
        std::fill(acc.begin(), acc.end(), kHalf);
        const unsigned char *s = in.pixels.data() + t.first[static_cast<size_t>(y)] * row;
        for (int j = 0, n = t.count[static_cast<size_t>(y)]; j < n; ++j, s += row) {
            const int32_t wj = w[j];
            for (size_t x = 0; x < row; ++x)
                acc[x] += s[x] * wj;
        }
        unsigned char *d = out.pixels.data() + y * row;
        for (size_t x = 0; x < row; ++x)
            d[x] = clamp8(acc[x]);
    }
    return out;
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
    if (height <= p.height) {
        picture tall = height == p.height ? p : vertical(p, height, k);
        return width == p.width ? tall : horizontal(tall, width, k);
    }
    picture wide = width == p.width ? p : horizontal(p, width, k);
    return vertical(wide, height, k);
}

} // namespace vesta::imaging
