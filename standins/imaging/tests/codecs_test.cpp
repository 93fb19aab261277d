// The codecs and the scaler on pictures made here: round trips, what the
// filters do to detail and flat areas, and every kind of bad file.
#include "picture.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <tuple>
#include <variant>
#include <vector>

#include <jpeglib.h>
#include <zlib.h>

using namespace vesta::imaging;

namespace
{

// Each colour channel gets a ramp that rises by up to 159 from left to right and by up to 59 from
// top to bottom, plus 10 per channel index, so no value passes 238; a fourth channel is held at
// 200. For example, w = 37, x = 36, y = 0, c = 2 gives 36 * 160 / 37 = 155, plus 20, which is 175.
picture gradient(int w, int h, int channels)
{
    picture p(w, h, channels);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < channels; ++c)
                p.pixels[(static_cast<size_t>(y) * w + x) * channels + c] =
                    static_cast<unsigned char>(c == 3 ? 200 : x * 160 / w + y * 60 / h + c * 10);
    return p;
}

// Neighbouring pixels alternate between 0 and 255, the finest detail a grey plane can hold. Any
// filter that averages over more than one pixel should land near 128, while point sampling can
// only return 0 or 255.
picture checkerboard(int w, int h)
{
    picture p(w, h, 1);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            p.pixels[static_cast<size_t>(y) * w + x] = (x + y) % 2 ? 255 : 0;
    return p;
}

const unsigned char *bytes(const std::string &s)
{
    // The result points into the string's own buffer and is only valid while the string lives and
    // stays unchanged.
    return reinterpret_cast<const unsigned char *>(s.data());
}

picture decode(const std::string &file, int min_w = 0, int min_h = 0)
{
    // The call is qualified so that it reaches the library decoder, which takes a byte pointer and
    // a length. A minimum of 0 by 0 asks for the full size.
    return vesta::imaging::decode(bytes(file), file.size(), min_w, min_h);
}

std::string decode_error(const std::string &file)
{
    // Only picture_error is caught. Any other exception escapes and fails the test. When decoding
    // succeeds, the sentinel "decoded" is returned so that exact-message checks still fail.
    try {
        decode(file);
    } catch (const picture_error &e) {
        return e.what();
    }
    return "decoded";
}

double mean_difference(const picture &a, const picture &b)
{
    // Both pictures must have the same byte layout; the loop indexes b by a's size. The bytes are
    // promoted to int before subtraction, so the absolute value is the true distance.
    double sum = 0;
    for (size_t i = 0; i < a.pixels.size(); ++i)
        sum += std::abs(a.pixels[i] - b.pixels[i]);
    return sum / a.pixels.size();
}

// A JPEG of the picture's pixels in the colour space `space` (CMYK for
// four channels), at quality 95, with `tune` changing the encoder's
// defaults. Errors abort the test program.
template <class Tune> std::string jpeg_of(const picture &p, Tune &&tune)
{
    jpeg_compress_struct info;
    jpeg_error_mgr err;
    // This is libjpeg's standard error manager; its error exit ends the process, which is why
    // errors abort the test program.
    info.err = jpeg_std_error(&err);
    jpeg_create_compress(&info);
    unsigned char *mem = nullptr;
    unsigned long size = 0;
    // The memory destination allocates the output itself and sets mem and size by the end of
    // compression, which is why the buffer is freed with free below.
    jpeg_mem_dest(&info, &mem, &size);
    info.image_width = p.width;
    info.image_height = p.height;
    info.input_components = p.channels;
    info.in_color_space = p.channels == 1 ? JCS_GRAYSCALE : p.channels == 4 ? JCS_CMYK : JCS_RGB;
    // The defaults depend on in_color_space, so it must be set first. Quality and the tune
    // callback come afterwards, so the defaults do not undo their changes.
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 95, TRUE);
    tune(info);
    jpeg_start_compress(&info, TRUE);
    // next_scanline advances by one for each row written, which gives the offset of the row to
    // hand over next.
    while (info.next_scanline < info.image_height) {
        JSAMPROW r = const_cast<JSAMPROW>(&p.pixels[info.next_scanline * p.row_bytes()]);
        jpeg_write_scanlines(&info, &r, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    // The bytes are copied into the string before the buffer is freed.
    std::string out(reinterpret_cast<char *>(mem), size);
    std::free(mem);
    return out;
}

// A JPEG as other encoders write it: progressive, or CMYK (four components
// with Adobe's inverted values).
std::string special_jpeg(int w, int h, bool progressive, bool cmyk_ink)
{
    // CMYK: no ink except full magenta, so the picture is pure green-less
    // red and blue; RGB: the gradient.
    picture p = gradient(w, h, 3);
    if (cmyk_ink) {
        p = picture(w, h, 4);
        // In the inverted convention 255 means no ink and 0 means full ink. Only the second
        // component is inked, and the tests expect this to decode as (255, 0, 255).
        for (size_t i = 0; i < p.pixels.size(); i += 4)
            p.pixels[i] = 255, p.pixels[i + 1] = 0, p.pixels[i + 2] = 255, p.pixels[i + 3] = 255;
    }
    // The callback only changes the scan script when progressive output is asked for; otherwise
    // the file is baseline with default settings.
    return jpeg_of(p, [&](jpeg_compress_struct &info) {
        if (progressive)
            jpeg_simple_progression(&info);
    });
}

// Peak signal-to-noise ratio of b against a, in dB.
double psnr(const picture &a, const picture &b)
{
    double sum = 0;
    for (size_t i = 0; i < a.pixels.size(); ++i)
        sum += (a.pixels[i] - b.pixels[i]) * (a.pixels[i] - b.pixels[i]);
    // Identical pictures return a finite 99 instead of dividing by zero. Otherwise the value is 10
    // * log10(255² * N / SSE). A mean squared error of 1 gives about 48.1 dB, and the tests' 38 dB
    // floor allows a mean squared error of about 10.3.
    return sum == 0 ? 99.0 : 10 * std::log10(255.0 * 255.0 * a.pixels.size() / sum);
}

// A JPEG of the picture with the chroma sampling h x v of the luma (grey
// pictures have none).
std::string sampled_jpeg(const picture &p, int h, int v)
{
    // Only component 0, the luma, gets new factors; the chroma components keep a factor of 1. So 2
    // by 2 halves the chroma both ways, and 1 by 1 keeps it at full resolution.
    return jpeg_of(p, [&](jpeg_compress_struct &info) {
        info.comp_info[0].h_samp_factor = h;
        info.comp_info[0].v_samp_factor = v;
    });
}

// Blocks of strong colours with sharp edges, as on a poster.
picture colour_edges(int w, int h)
{
    // The eight colours lie in blocks 24 wide and 32 tall. The index is (x / 24 + y / 32 * 3) % 8,
    // so each block row starts three colours on. For example, (0, 32) picks colour 3 and (24, 0)
    // picks colour 1.
    const unsigned char colours[][3] = {{200, 30, 40},  {40, 170, 60}, {50, 60, 200},
                                        {230, 200, 60}, {30, 30, 30},  {235, 235, 235},
                                        {0, 150, 170},  {170, 40, 160}};
    picture p(w, h, 3);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            std::copy_n(colours[(x / 24 + y / 32 * 3) % 8], 3,
                        &p.pixels[(static_cast<size_t>(y) * w + x) * 3]);
    return p;
}

any_picture decode_planes(const std::string &file, int min_w, int min_h)
{
    // The result holds either separate Y, Cb and Cr planes or interleaved pixels; the tests below
    // show which inputs give which.
    return decode_for_shrinking(bytes(file), file.size(), min_w, min_h);
}

// Sets the size in a JPEG's start-of-frame segment.
std::string with_jpeg_size(std::string file, int w, int h)
{
    // The scan starts past the start-of-image marker and looks for a baseline (C0) or progressive
    // (C2) frame marker. After the marker come a two-byte length and a one-byte precision, then
    // the big-endian height at i + 5 and the width at i + 7. The bound i + 9 < size keeps i + 8 in
    // range.
    for (size_t i = 2; i + 9 < file.size(); ++i) {
        auto m = static_cast<unsigned char>(file[i + 1]);
        if (static_cast<unsigned char>(file[i]) == 0xff && (m == 0xc0 || m == 0xc2)) {
            file[i + 5] = static_cast<char>(h >> 8), file[i + 6] = static_cast<char>(h);
            file[i + 7] = static_cast<char>(w >> 8), file[i + 8] = static_cast<char>(w);
            return file;
        }
    }
    // This records a non-fatal failure and returns the file unchanged, so the caller's own
    // expectation about the error fails as well.
    ADD_FAILURE() << "no start-of-frame segment";
    return file;
}

// Sets the size in a PNG's IHDR chunk, with a valid checksum.
std::string with_png_size(std::string file, uint32_t w, uint32_t h)
{
    // The value is written big-endian: the most significant byte goes first, as PNG stores it.
    auto put32 = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            file[at + i] = static_cast<char>(v >> (24 - 8 * i));
    };
    // Offsets 0 to 7 hold the signature, 8 to 11 the chunk length and 12 to 15 the type. The width
    // starts at 16 and the height at 20. The 13 data bytes end at 29, where the CRC goes; it
    // covers the type and the data, 17 bytes starting at offset 12.
    put32(16, w);
    put32(20, h);
    put32(29, static_cast<uint32_t>(crc32(0, bytes(file) + 12, 17)));
    return file;
}

} // namespace

TEST(Codecs, PngKeepsEveryLayoutExactly)
{
    // PNG is lossless, so every byte must come back for 1 to 4 channels. The odd sizes keep rows
    // from lining up with any power of two.
    for (int channels = 1; channels <= 4; ++channels) {
        picture p = gradient(37, 21, channels);
        std::string file = encode_png(p);
        header h = read_header(bytes(file), file.size());
        EXPECT_EQ(h.format, file_format::png);
        EXPECT_EQ(h.width, 37);
        EXPECT_EQ(h.height, 21);
        EXPECT_EQ(h.channels, channels);
        picture back = decode(file);
        EXPECT_EQ(back.channels, channels);
        EXPECT_EQ(back.pixels, p.pixels) << channels << " channels";
    }
}

TEST(Codecs, JpegRoundTripsRgbAndGrey)
{
    for (int channels : {1, 3}) {
        picture p = gradient(64, 48, channels);
        std::string file = encode_jpeg(p, 95);
        header h = read_header(bytes(file), file.size());
        EXPECT_EQ(h.format, file_format::jpeg);
        EXPECT_EQ(h.width, 64);
        EXPECT_EQ(h.height, 48);
        EXPECT_EQ(h.channels, channels);
        picture back = decode(file);
        ASSERT_EQ(back.channels, channels);
        // At quality 95 the gradient must come back within a mean difference of 3 per byte.
        EXPECT_LT(mean_difference(p, back), 3.0);
    }
    // encode_jpeg refuses four-channel pictures and quality 0. jpeg_of above can still write CMYK
    // directly through libjpeg.
    EXPECT_THROW(encode_jpeg(gradient(4, 4, 4), 75), picture_error);
    EXPECT_THROW(encode_jpeg(gradient(4, 4, 3), 0), picture_error);
}

TEST(Codecs, JpegFromOtherEncoders)
{
    picture p = gradient(40, 30, 3);
    picture progressive = decode(special_jpeg(40, 30, true, false));
    EXPECT_LT(mean_difference(p, progressive), 3.0);

    // The CMYK file comes back as three-channel RGB, with the magenta-only ink giving red and blue
    // at full and green at none.
    picture cmyk = decode(special_jpeg(16, 8, false, true));
    ASSERT_EQ(cmyk.channels, 3);
    EXPECT_NEAR(cmyk.pixels[0], 255, 3);
    EXPECT_NEAR(cmyk.pixels[1], 0, 3);
    EXPECT_NEAR(cmyk.pixels[2], 255, 3);
}

TEST(Codecs, JpegDecodesAtTheSmallestScaleThatKeepsTheAskedSize)
{
    // The expected widths show that the decoder picks the smallest of the 1, 1/2, 1/4 and 1/8
    // scales whose size still reaches the asked minimum. For 330 by 495, half gives 300, which is
    // too small, so it stays at 600; 149 gets a quarter, 150; 10 by 10 gets an eighth, 75.
    std::string cover = encode_jpeg(gradient(600, 900, 3), 85);
    picture full = decode(cover);
    EXPECT_EQ(full.width, 600);
    EXPECT_EQ(decode(cover, 330, 495).width, 600);
    picture half = decode(cover, 300, 450);
    EXPECT_EQ(half.width, 300);
    EXPECT_EQ(half.height, 450);
    // The half-scale decode must look like a box shrink of the full decode.
    EXPECT_LT(mean_difference(resize(full, 300, 450, filter::box), half), 3.0);
    EXPECT_EQ(decode(cover, 149, 10).width, 150);
    EXPECT_EQ(decode(cover, 10, 10).width, 75);
    // PNG has no reduced decoding.
    EXPECT_EQ(decode(encode_png(gradient(60, 90, 3)), 10, 10).width, 60);
}

TEST(Planes, SizesOfEverySamplingAndOddSizes)
{
    picture g = gradient(101, 67, 3);
    struct sampling {
        int h, v;
    };
    for (sampling s : {sampling{2, 2}, sampling{2, 1}, sampling{1, 2}, sampling{1, 1}}) {
        std::string file = sampled_jpeg(g, s.h, s.v);
        any_picture full = decode_planes(file, 60, 40);
        ASSERT_TRUE(std::holds_alternative<ycc_picture>(full));
        const ycc_picture &p = std::get<ycc_picture>(full);
        EXPECT_EQ(p.width, 101);
        EXPECT_EQ(p.height, 67);
        EXPECT_EQ(p.sub_x, s.h);
        EXPECT_EQ(p.sub_y, s.v);
        // The chroma planes round up: 101 by 67 at 2 by 2 sampling gives 51 by 34.
        EXPECT_EQ(p.cb.width, (101 + s.h - 1) / s.h);
        EXPECT_EQ(p.cr.height, (67 + s.v - 1) / s.v);
        EXPECT_LT(mean_difference(g, to_rgb(p)), 3.0);
        EXPECT_LT(mean_difference(g, decode(encode_jpeg(p, 90))), 3.0);
        // The sizes cover halving exactly, odd sizes, a single pixel, and 203 by 3, which widens
        // one axis while shrinking the other.
        for (auto [w, h] :
             {std::pair{51, 33}, std::pair{50, 34}, std::pair{1, 1}, std::pair{203, 3}}) {
            // std::get throws bad_variant_access if a picture comes back instead of planes, which
            // fails the test.
            ycc_picture small = std::get<ycc_picture>(resize(p, w, h, filter::box));
            EXPECT_EQ(small.y.width, w);
            EXPECT_EQ(small.y.height, h);
            // The output chroma is the output size divided by the kept sampling, rounded up; for
            // example, 203 wide at sub_x 2 gives 102.
            EXPECT_EQ(small.cb.width, (w + s.h - 1) / s.h) << s.h << "x" << s.v;
            EXPECT_EQ(small.cr.height, (h + s.v - 1) / s.v) << s.h << "x" << s.v;
            picture rgb = to_rgb(small);
            EXPECT_EQ(rgb.width, w);
            std::string again = encode_jpeg(small, 85);
            picture back = decode(again);
            EXPECT_EQ(back.width, w);
            EXPECT_EQ(back.height, h);
            EXPECT_LT(mean_difference(rgb, back), 3.0) << w << "x" << h;
        }
        // At half scale libjpeg may sharpen the chroma in its IDCT.
        const ycc_picture half = std::get<ycc_picture>(decode_planes(file, 40, 30));
        // The reduced scale also rounds up: half of 101 by 67 is 51 by 34, and the chroma sizes
        // follow from those.
        EXPECT_EQ(half.width, 51);
        EXPECT_EQ(half.cb.width, (51 + half.sub_x - 1) / half.sub_x);
        EXPECT_EQ(half.cb.height, (34 + half.sub_y - 1) / half.sub_y);
    }
    // Grey files, and files not decoded for shrinking, give pixels.
    picture grey =
        std::get<picture>(decode_planes(sampled_jpeg(gradient(33, 17, 1), 1, 1), 30, 15));
    EXPECT_EQ(grey.channels, 1);
    EXPECT_EQ(grey.width, 33);
    // With no minimum size asked for, the decode gives pixels, even for a sampled colour file.
    EXPECT_TRUE(std::holds_alternative<picture>(decode_planes(sampled_jpeg(g, 2, 2), 0, 0)));
}

// The planes against interleaved RGB through the same decode, scaling and
// encoding, on a smooth picture with noise and on sharp colour edges. The
// planes keep the chroma at half resolution, as the file will, so their
// pixels are compared after encoding; before, only for the smooth one.
TEST(Planes, LookLikeTheRgbPath)
{
    picture noisy = gradient(600, 900, 3);
    unsigned seed = 99;
    for (unsigned char &v : noisy.pixels) {
        // The seed advances as a linear congruential sequence; its top four bits, minus 8, add
        // noise from -8 to 7 before clamping.
        seed = seed * 1103515245 + 12345;
        v = static_cast<unsigned char>(std::clamp(v + static_cast<int>(seed >> 28) - 8, 0, 255));
    }
    for (const picture &p : {noisy, colour_edges(333, 501)}) {
        std::string file = encode_jpeg(p, 85);
        // 11/20 of each side is more than half (330 by 495 and 183 by 275), so both pictures
        // decode at full scale before being box-shrunk.
        const int w = p.width * 11 / 20, h = p.height * 11 / 20;
        picture rgb = resize(decode(file, w, h), w, h, filter::box);
        ycc_picture planes = std::get<ycc_picture>(
            resize(std::get<ycc_picture>(decode_planes(file, w, h)), w, h, filter::box));
        if (p.width == 600)
            EXPECT_GE(psnr(rgb, to_rgb(planes)), 38.0);
        std::string a = encode_jpeg(rgb, 85), b = encode_jpeg(planes, 85);
        EXPECT_GE(psnr(decode(a), decode(b)), 38.0) << p.width;
        // The plane path's file may be at most a tenth larger than the RGB path's file.
        EXPECT_LT(b.size(), a.size() * 11 / 10);
    }
}

TEST(Planes, FlatColoursStayFlat)
{
    for (auto [r, g, b] : {std::tuple{255, 0, 0}, std::tuple{0, 255, 0}, std::tuple{0, 0, 255},
                           std::tuple{12, 200, 117}, std::tuple{255, 255, 255}}) {
        picture flat(97, 61, 3);
        for (size_t i = 0; i < flat.pixels.size(); i += 3)
            flat.pixels[i] = r, flat.pixels[i + 1] = g, flat.pixels[i + 2] = b;
        std::string file = encode_jpeg(flat, 85);
        picture rgb = decode(file);
        for (filter f : {filter::box, filter::bilinear, filter::lanczos}) {
            // The 97 by 61 file halves to 49 by 31, which still reaches 40 by 30, so the planes
            // decode at half scale and are then shrunk to 41 by 29.
            picture out = to_rgb(std::get<ycc_picture>(
                resize(std::get<ycc_picture>(decode_planes(file, 40, 30)), 41, 29, f)));
            // Each output byte is compared with the matching channel of the full decode's first
            // pixel. Any weights that do not sum to one would move a flat colour by more than 1.
            for (size_t i = 0; i < out.pixels.size(); ++i)
                ASSERT_NEAR(out.pixels[i], rgb.pixels[i % 3], 1) << r << "," << g << "," << b;
        }
    }
}

TEST(Planes, OtherFilesAndBrokenData)
{
    // CMYK is converted to RGB pixels; progressive files keep planes.
    any_picture cmyk = decode_planes(special_jpeg(16, 8, false, true), 8, 4);
    // CMYK cannot be given as Y, Cb and Cr planes, so even this call returns interleaved RGB
    // pixels.
    ASSERT_TRUE(std::holds_alternative<picture>(cmyk));
    EXPECT_NEAR(std::get<picture>(cmyk).pixels[0], 255, 3);
    EXPECT_NEAR(std::get<picture>(cmyk).pixels[1], 0, 3);

    std::string progressive = special_jpeg(120, 90, true, false);
    picture rgb = decode(progressive);
    picture planes = to_rgb(std::get<ycc_picture>(decode_planes(progressive, 100, 80)));
    EXPECT_GE(psnr(rgb, planes), 38.0);
    EXPECT_THROW(decode_planes(progressive.substr(0, progressive.size() / 2), 100, 80),
                 picture_error);

    std::string jpeg = encode_jpeg(gradient(120, 90, 3), 90);
    // Cuts 20 bytes in, a third of the way in and 40 bytes before the end must each throw rather
    // than return partial planes.
    for (size_t keep : {size_t{20}, jpeg.size() / 3, jpeg.size() - 40})
        EXPECT_THROW(decode_planes(jpeg.substr(0, keep), 60, 45), picture_error) << keep;
    std::string broken = jpeg;
    broken[broken.size() / 2] = '\xff';
    broken[broken.size() / 2 + 1] = '\xd3';
    EXPECT_THROW(decode_planes(broken, 60, 45), picture_error);
}

TEST(Resize, FiltersAverageDetailThatNearestAliases)
{
    picture board = checkerboard(200, 200);
    for (filter f : {filter::box, filter::bilinear, filter::bicubic, filter::lanczos}) {
        // A 200 to 30 shrink averages about 6.7 input pixels per axis, so every filter should give
        // about 128 within 20.
        picture small = resize(board, 30, 30, f);
        for (unsigned char v : small.pixels)
            ASSERT_NEAR(v, 128, 20) << static_cast<int>(f);
    }
    // The nearest filter takes input index (2x + 1) * 200 / 100 = 4x + 2. Every sample therefore
    // lands on an even row and column, so the output is made of unaveraged 0s and 255s.
    picture aliased = resize(board, 50, 50, filter::nearest);
    for (unsigned char v : aliased.pixels)
        EXPECT_TRUE(v == 0 || v == 255);
}

// The mean of the input under each output pixel's footprint, in doubles.
picture area_reference(const picture &in, int w, int h)
{
    picture out(w, h, in.channels);
    const double sx = static_cast<double>(in.width) / w, sy = static_cast<double>(in.height) / h;
    // This returns how much of the unit cell [j, j + 1) lies inside [lo, hi). For 61 to 33, x = 1
    // spans [1.848, 3.697), so it counts cells 1, 2 and 3 with shares 0.152, 1 and 0.697.
    auto cover = [](int j, double lo, double hi) {
        return std::max(0.0, std::min(j + 1.0, hi) - std::max<double>(j, lo));
    };
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < in.channels; ++c) {
                double sum = 0.0, area = 0.0;
                // The loop starts at the cell holding the footprint's left edge and stops before
                // the first cell that starts at or past its right edge, or at the picture's end.
                for (int v = static_cast<int>(y * sy); v < in.height && v < (y + 1) * sy; ++v)
                    for (int u = static_cast<int>(x * sx); u < in.width && u < (x + 1) * sx; ++u) {
                        const double a =
                            cover(u, x * sx, (x + 1) * sx) * cover(v, y * sy, (y + 1) * sy);
                        sum += a *
                               in.pixels[(static_cast<size_t>(v) * in.width + u) * in.channels + c];
                        area += a;
                    }
                out.pixels[(static_cast<size_t>(y) * w + x) * in.channels + c] =
                    static_cast<unsigned char>(sum / area + 0.5);
            }
    return out;
}

TEST(Resize, BoxShrinkIsTheAreaMean)
{
    for (int channels = 1; channels <= 4; ++channels) {
        picture noisy(61, 37, channels);
        unsigned seed = 12345;
        for (unsigned char &v : noisy.pixels) {
            seed = seed * 1103515245 + 12345;
            // The cast keeps bits 16 to 23 of the sequence, so neighbouring bytes are unrelated
            // noise.
            v = static_cast<unsigned char>(seed >> 16);
        }
        // Uneven ratios, an exact half, and widths where the last output
        // pixel's taps run against the edge.
        for (auto [w, h] : {std::pair{33, 20}, std::pair{30, 18}, std::pair{60, 36},
                            std::pair{2, 1}, std::pair{1, 36}}) {
            // The fixed-point result must stay within 1 of the double-precision area mean at every
            // byte.
            picture out = resize(noisy, w, h, filter::box);
            picture want = area_reference(noisy, w, h);
            for (size_t i = 0; i < out.pixels.size(); ++i)
                ASSERT_NEAR(out.pixels[i], want.pixels[i], 1)
                    << channels << " channels, " << w << "x" << h << " at " << i;
        }
    }
}

TEST(Resize, FlatStaysFlatAndRampsStayMonotonic)
{
    picture flat(97, 61, 3);
    std::fill(flat.pixels.begin(), flat.pixels.end(), 173);
    // The sizes cover shrinking both ways, enlarging both ways, and shrinking only the height.
    // Only weights that sum to exactly one keep 173 unchanged.
    for (filter f : {filter::box, filter::bilinear, filter::bicubic, filter::lanczos})
        for (auto [w, h] : {std::pair{33, 20}, std::pair{250, 170}, std::pair{97, 5}}) {
            picture out = resize(flat, w, h, f);
            EXPECT_EQ(out.width, w);
            EXPECT_EQ(out.height, h);
            for (unsigned char v : out.pixels)
                ASSERT_EQ(v, 173);
        }

    picture ramp(256, 4, 1);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 256; ++x)
            ramp.pixels[static_cast<size_t>(y) * 256 + x] = static_cast<unsigned char>(x);
    // Only the first output row is checked; width 100 shrinks the ramp and 700 enlarges it. Both
    // must never step down and must end within 2 of 0 and 255.
    for (int w : {100, 700}) {
        picture out = resize(ramp, w, 4, filter::bilinear);
        for (int x = 1; x < w; ++x)
            ASSERT_GE(out.pixels[x], out.pixels[x - 1]) << w << " wide, at " << x;
        EXPECT_LE(out.pixels[0], 2);
        EXPECT_GE(out.pixels[w - 1], 253);
    }
}

TEST(Resize, RefusesEmptyAndHugeSizes)
{
    picture p = gradient(8, 8, 3);
    // Zero and negative sides, one side past kMaxSide, and a square of kMaxSide on each side must
    // all throw picture_error.
    EXPECT_THROW(resize(p, 0, 5, filter::lanczos), picture_error);
    EXPECT_THROW(resize(p, 5, -1, filter::box), picture_error);
    EXPECT_THROW(resize(p, kMaxSide + 1, 5, filter::box), picture_error);
    EXPECT_THROW(resize(p, kMaxSide, kMaxSide, filter::box), picture_error);
}

TEST(Convert, BetweenLayouts)
{
    picture red(1, 1, 4);
    red.pixels = {255, 0, 0, 10};
    // Dropping to three channels discards the alpha of 10, the two-channel result keeps it, and
    // grey widened to four channels gets an alpha of 255.
    EXPECT_EQ(convert(red, 3).pixels, (pixel_buffer{255, 0, 0}));
    EXPECT_EQ(convert(red, 1).pixels, (pixel_buffer{76}));
    EXPECT_EQ(convert(red, 2).pixels, (pixel_buffer{76, 10}));
    picture grey(1, 1, 1);
    grey.pixels = {9};
    EXPECT_EQ(convert(grey, 4).pixels, (pixel_buffer{9, 9, 9, 255}));
}

TEST(BadFiles, UnknownEmptyAndCutShort)
{
    EXPECT_EQ(decode_error(""), "cannot identify image file");
    EXPECT_EQ(decode_error("GIF89a......"), "cannot identify image file");
    // A JPEG start marker with nothing after it is identified as JPEG, so the error comes from the
    // JPEG decoder rather than from format detection.
    EXPECT_EQ(decode_error("\xff\xd8\xff"), "broken JPEG data: Premature end of JPEG file");

    std::string jpeg = encode_jpeg(gradient(120, 90, 3), 90);
    for (size_t keep : {size_t{20}, jpeg.size() / 3, jpeg.size() - 40})
        EXPECT_NE(decode_error(jpeg.substr(0, keep)).find("broken JPEG data"), std::string::npos)
            << keep << " bytes";
    std::string progressive = special_jpeg(120, 90, true, false);
    EXPECT_NE(decode_error(progressive.substr(0, progressive.size() / 2)).find("broken JPEG"),
              std::string::npos);

    std::string png = encode_png(gradient(120, 90, 3));
    // The cuts are after the 8-byte signature only, inside the header chunk, at the middle, and 13
    // bytes before the end.
    for (size_t keep : {size_t{8}, size_t{30}, png.size() / 2, png.size() - 13})
        EXPECT_NE(decode_error(png.substr(0, keep)).find("broken PNG data"), std::string::npos)
            << keep << " bytes";
}

TEST(BadFiles, CorruptData)
{
    // A restart marker in the middle of the entropy-coded data.
    std::string jpeg = encode_jpeg(gradient(120, 90, 3), 90);
    std::string broken = jpeg;
    broken[broken.size() / 2] = '\xff';
    broken[broken.size() / 2 + 1] = '\xd3';
    EXPECT_NE(decode_error(broken).find("broken JPEG data"), std::string::npos);

    std::string png = encode_png(gradient(50, 50, 3));
    std::string bad_crc = png;
    // Flipping bits in the middle byte must be reported as broken PNG data, whether it is caught
    // by a checksum or by the compressed stream.
    bad_crc[png.size() / 2] ^= 0x55;
    EXPECT_NE(decode_error(bad_crc).find("broken PNG data"), std::string::npos);
}

TEST(BadFiles, HugeSizesAreRefusedBeforeDecoding)
{
    std::string jpeg = encode_jpeg(gradient(16, 16, 3), 75);
    // 60000 by 60000 breaks both limits, and the message names both of them.
    EXPECT_EQ(decode_error(with_jpeg_size(jpeg, 60000, 60000)),
              "picture too large: 60000x60000 (at most 8192 a side and 16777216 pixels)");
    // 8000 by 8000 fits the limit of 8192 a side, but its 64 million pixels exceed 16777216.
    EXPECT_NE(decode_error(with_jpeg_size(jpeg, 8000, 8000)).find("too large"), std::string::npos);
    // A zero width is reported as broken JPEG data, not as a size error.
    EXPECT_NE(decode_error(with_jpeg_size(jpeg, 0, 16)).find("broken JPEG"), std::string::npos);

    std::string png = encode_png(gradient(16, 16, 3));
    EXPECT_EQ(decode_error(with_png_size(png, 100000, 100000)),
              "picture too large: 100000x100000 (at most 8192 a side and 16777216 pixels)");
    // 2^31 is past the largest width PNG allows, so it is reported as broken data rather than as a
    // size error.
    EXPECT_NE(decode_error(with_png_size(png, 0x80000000u, 1)).find("broken PNG"),
              std::string::npos);
    auto tall = with_png_size(png, 1, 9000);
    // A height of 9000 is already refused by read_header, before any pixels are decoded.
    EXPECT_THROW(read_header(bytes(tall), tall.size()), picture_error);
}
