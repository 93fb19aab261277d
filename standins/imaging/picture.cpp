/*
 * Recognises a file by its leading bytes and hands header reads and decodes to the JPEG or PNG
 * codec, throwing picture_error for anything else. decode_for_shrinking keeps a JPEG in YCbCr
 * planes and sends every other file through decode. The picture constructor runs the size check
 * before allocating pixel memory, and convert rewrites interleaved pixels one by one into another
 * channel count.
 */
#include "picture.hpp"

#include "codecs.hpp"

#include <cstring>
#include <string>

namespace vesta::imaging
{
namespace
{

const unsigned char kPngSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};

bool starts_with(const unsigned char *data, size_t size, const unsigned char *magic, size_t n)
{
    // Checking the length first keeps memcmp from reading past a short input.
    return size >= n && std::memcmp(data, magic, n) == 0;
}

bool is_jpeg(const unsigned char *data, size_t size)
{
    const unsigned char soi[] = {0xff, 0xd8, 0xff};
    return starts_with(data, size, soi, sizeof soi);
}

bool is_png(const unsigned char *data, size_t size)
{
    return starts_with(data, size, kPngSignature, sizeof kPngSignature);
}

[[noreturn]] void unknown()
{
    throw picture_error("cannot identify image file");
}

// Luma of ITU-R 601-2 in 16-bit fixed point: 0.299 R + 0.587 G + 0.114 B.
unsigned char luma(const unsigned char *rgb)
{
    // The weights sum to 65536 and 0x8000 rounds, so white 255,255,255 gives (255 x 65536 + 32768)
    // >> 16 = 255.
    return static_cast<unsigned char>((rgb[0] * 19595 + rgb[1] * 38470 + rgb[2] * 7471 + 0x8000) >>
                                      16);
}

} // namespace

void check_size(int width, int height)
{
    if (width < 1 || height < 1)
        throw picture_error("picture has no pixels (" + std::to_string(width) + "x" +
                            std::to_string(height) + ")");
    // Each side may pass and the area still fail: 8192 x 8192 is 2^26 pixels, four times
    // kMaxPixels.
    if (width > kMaxSide || height > kMaxSide ||
        static_cast<long long>(width) * height > kMaxPixels)
        throw picture_error("picture too large: " + std::to_string(width) + "x" +
                            std::to_string(height) + " (at most " + std::to_string(kMaxSide) +
                            " a side and " + std::to_string(kMaxPixels) + " pixels)");
}

picture::picture(int w, int h, int c) : width(w), height(h), channels(c)
{
    check_size(w, h);
    if (c < 1 || c > 4)
        throw picture_error("a picture has 1 to 4 channels, not " + std::to_string(c));
    // Memory is taken only after the size and channel checks pass.
    pixels.resize(row_bytes() * static_cast<size_t>(h));
}

header read_header(const unsigned char *data, size_t size)
{
    if (is_jpeg(data, size))
        return jpeg_header(data, size);
    if (is_png(data, size))
        return png_header(data, size);
    unknown();
}

picture decode(const unsigned char *data, size_t size, int min_width, int min_height)
{
    if (is_jpeg(data, size))
        return jpeg_decode(data, size, min_width, min_height);
    // PNG ignores the minimum sizes and always decodes at full size.
    if (is_png(data, size))
        return png_decode(data, size);
    unknown();
}

any_picture decode_for_shrinking(const unsigned char *data, size_t size, int min_width,
                                 int min_height)
{
    if (is_jpeg(data, size))
        return jpeg_decode_planes(data, size, min_width, min_height);
    return decode(data, size, min_width, min_height);
}

picture convert(const picture &p, int channels)
{
    // The same channel count returns a copy of the pixels.
    if (channels == p.channels)
        return p;
    picture out(p.width, p.height, channels);
    // Even counts, LA and RGBA, carry alpha as their last channel.
    const bool alpha_in = p.channels % 2 == 0;
    const bool alpha_out = channels % 2 == 0;
    const unsigned char *s = p.pixels.data();
    unsigned char *d = out.pixels.data();
    for (size_t i = 0, n = static_cast<size_t>(p.width) * p.height; i < n; ++i) {
        unsigned char rgb[3];
        if (p.channels >= 3)
            std::memcpy(rgb, s, 3);
        else
            rgb[0] = rgb[1] = rgb[2] = s[0];
        if (channels >= 3)
            std::memcpy(d, rgb, 3);
        else
            d[0] = p.channels >= 3 ? luma(rgb) : s[0];
        if (alpha_out)
            d[channels - 1] = alpha_in ? s[p.channels - 1] : 0xff;
        s += p.channels;
        d += channels;
    }
    return out;
}

} // namespace vesta::imaging
