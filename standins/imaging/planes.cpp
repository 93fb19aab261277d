// Planar YCbCr pictures back to interleaved RGB.
#include "picture.hpp"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace vesta::imaging
{
namespace
{

// JFIF's YCbCr to RGB in 16-bit fixed point, as tables over the chroma
// value (the rounding libjpeg uses, so both decoders give the same pixels).
struct ycc_tables {
    int cr_r[256];
    int cb_b[256];
    int32_t cr_g[256];
    int32_t cb_g[256];

    ycc_tables()
    {
        constexpr int kBits = 16;
        constexpr int32_t kHalf = 1 << (kBits - 1);
        auto fix = [](double v) { return static_cast<int32_t>(v * (1 << kBits) + 0.5); };
        for (int i = 0; i < 256; ++i) {
            const int32_t x = i - 128;
            cr_r[i] = (fix(1.40200) * x + kHalf) >> kBits;
            cb_b[i] = (fix(1.77200) * x + kHalf) >> kBits;
            cr_g[i] = -fix(0.71414) * x;
            cb_g[i] = -fix(0.34414) * x + kHalf;
        }
    }
};

const ycc_tables &tables()
{
    static const ycc_tables t;
    return t;
}

unsigned char clamp(int v)
{
    return static_cast<unsigned char>(std::min(255, std::max(0, v)));
}

// Chroma for every pixel of row y, times 16: between two samples a
// quarter and three quarters (a chroma sample sits at the centre of the
// pixels it covers), the edge samples repeated past the edge.
void chroma_row(const plane &c, int y, int width, int sub_x, int sub_y, std::vector<int> &column,
                std::vector<int> &out)
{
    const unsigned char *near = c.row(sub_y == 2 ? y / 2 : y);
    const unsigned char *far = near;
    if (sub_y == 2) {
        const int other = y % 2 ? y / 2 + 1 : y / 2 - 1;
        far = c.row(std::min(std::max(other, 0), c.height - 1));
    }
    // Vertically blended, times 4.
    for (int x = 0; x < c.width; ++x)
        column[static_cast<size_t>(x)] = sub_y == 2 ? 3 * near[x] + far[x] : 4 * near[x];
    for (int x = 0; x < width; ++x) {
        if (sub_x == 1) {
            out[static_cast<size_t>(x)] = 4 * column[static_cast<size_t>(x)];
            continue;
        }
        const int i = x / 2;
        const int j = std::min(std::max(x % 2 ? i + 1 : i - 1, 0), c.width - 1);
        out[static_cast<size_t>(x)] =
            3 * column[static_cast<size_t>(i)] + column[static_cast<size_t>(j)];
    }
}

} // namespace

plane::plane(int w, int h, size_t min_stride, int rows) : width(w), height(h)
{
    check_size(w, h);
    stride = (std::max(min_stride, static_cast<size_t>(w)) + 15) / 16 * 16;
    samples.resize(stride * static_cast<size_t>(std::max(rows, h)));
}

picture to_rgb(const ycc_picture &p)
{
    const ycc_tables &t = tables();
    picture out(p.width, p.height, 3);
    std::vector<int> column(static_cast<size_t>(p.cb.width));
    std::vector<int> cb(static_cast<size_t>(p.width)), cr(cb.size());
    for (int y = 0; y < p.height; ++y) {
        chroma_row(p.cb, y, p.width, p.sub_x, p.sub_y, column, cb);
        chroma_row(p.cr, y, p.width, p.sub_x, p.sub_y, column, cr);
        const unsigned char *luma = p.y.row(y);
        unsigned char *d = out.pixels.data() + static_cast<size_t>(y) * out.row_bytes();
        for (int x = 0; x < p.width; ++x, d += 3) {
            const int l = luma[x];
            const int u = (cb[static_cast<size_t>(x)] + 8) >> 4;
            const int v = (cr[static_cast<size_t>(x)] + 8) >> 4;
            d[0] = clamp(l + t.cr_r[v]);
            d[1] = clamp(l + ((t.cb_g[u] + t.cr_g[v]) >> 16));
            d[2] = clamp(l + t.cb_b[u]);
        }
    }
    return out;
}

} // namespace vesta::imaging
