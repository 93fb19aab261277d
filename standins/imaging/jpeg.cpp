// JPEG through libjpeg-turbo.
//
// libjpeg reports a fatal error by calling error_exit, which must not return;
// the usual answer is setjmp/longjmp. Every libjpeg call here runs inside
// guarded(), whose setjmp turns the jump into a picture_error. The steps
// passed to guarded() hold no C++ object with a destructor while they call
// libjpeg, so the jump skips nothing that needs cleaning up; the codec state
// itself is released by the RAII holders below.
//
// libjpeg only warns about missing or corrupt entropy-coded data and fills
// the rest of the picture with grey. Those warnings are errors here: a cover
// cut short by the network is reported, not shown half grey.
#include "codecs.hpp"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <jerror.h>
#include <jpeglib.h>

namespace vesta::imaging
{
namespace
{

// Progressive files can hold thousands of tiny scans that each cost a pass
// over the whole coefficient buffer; real encoders write at most a dozen.
constexpr int kMaxScans = 500;

struct error_state {
    jpeg_error_mgr mgr;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

[[noreturn]] void jump_out(j_common_ptr c)
{
    std::longjmp(reinterpret_cast<error_state *>(c->err)->jump, 1);
}

[[noreturn]] void on_error(j_common_ptr c)
{
    auto *e = reinterpret_cast<error_state *>(c->err);
    (*c->err->format_message)(c, e->message);
    jump_out(c);
}

// Warnings that mean picture data was lost or made up.
bool lost_data(int code)
{
    switch (code) {
    case JWRN_JPEG_EOF:
    case JWRN_HIT_MARKER:
    case JWRN_HUFF_BAD_CODE:
    case JWRN_MUST_RESYNC:
    case JWRN_BOGUS_PROGRESSION:
        return true;
    default:
        return false;
    }
}

void on_message(j_common_ptr c, int level)
{
    if (level < 0 && lost_data(c->err->msg_code))
        on_error(c);
}

void on_progress(j_common_ptr c)
{
    if (c->is_decompressor &&
        reinterpret_cast<j_decompress_ptr>(c)->input_scan_number > kMaxScans) {
        auto *e = reinterpret_cast<error_state *>(c->err);
        std::snprintf(e->message, sizeof e->message, "more than %d progressive scans", kMaxScans);
        jump_out(c);
    }
}

void init_errors(error_state &e)
{
    jpeg_std_error(&e.mgr);
    e.mgr.error_exit = on_error;
    e.mgr.emit_message = on_message;
    e.message[0] = '\0';
}

template <class Step> void guarded(error_state &e, Step &&step)
{
    if (setjmp(e.jump))
        throw picture_error(std::string("broken JPEG data: ") + e.message);
    step();
}

class decompressor
{
  public:
    decompressor()
    {
        std::memset(&info, 0, sizeof info);
        init_errors(err);
        info.err = &err.mgr;
        progress.progress_monitor = on_progress;
        guarded(err, [this] { jpeg_create_decompress(&info); });
        info.progress = &progress;
    }
    ~decompressor() { jpeg_destroy_decompress(&info); }
    decompressor(const decompressor &) = delete;
    decompressor &operator=(const decompressor &) = delete;

    void read_header(const unsigned char *data, size_t size)
    {
        guarded(err, [&] {
            jpeg_mem_src(&info, data, static_cast<unsigned long>(size));
            jpeg_read_header(&info, TRUE);
        });
        // JPEG sizes are 16-bit numbers, so they fit an int.
        check_size(static_cast<int>(info.image_width), static_cast<int>(info.image_height));
    }

    jpeg_decompress_struct info;
    error_state err;
    jpeg_progress_mgr progress{};
};

bool cmyk(J_COLOR_SPACE space)
{
    return space == JCS_CMYK || space == JCS_YCCK;
}

// Adobe writes CMYK inverted (0 is full ink), so each channel times the
// black channel over 255 is the RGB value.
picture cmyk_to_rgb(const picture &in)
{
    picture out(in.width, in.height, 3);
    const unsigned char *s = in.pixels.data();
    unsigned char *d = out.pixels.data();
    for (size_t i = 0, n = static_cast<size_t>(in.width) * in.height; i < n; ++i, s += 4, d += 3)
        for (int c = 0; c < 3; ++c)
            d[c] = static_cast<unsigned char>((s[c] * s[3] + 127) / 255);
    return out;
}

// Output buffer of the encoder: full blocks are appended to a string.
struct sink {
    jpeg_destination_mgr mgr;
    std::string *out;
    unsigned char block[16384];

    bool flush(size_t n) noexcept
    {
        try {
            out->append(reinterpret_cast<const char *>(block), n);
            return true;
        } catch (...) {
            return false;
        }
    }
};

void sink_init(j_compress_ptr c)
{
    auto *s = reinterpret_cast<sink *>(c->dest);
    s->mgr.next_output_byte = s->block;
    s->mgr.free_in_buffer = sizeof s->block;
}

boolean sink_empty(j_compress_ptr c)
{
    auto *s = reinterpret_cast<sink *>(c->dest);
    if (!s->flush(sizeof s->block))
        ERREXIT1(c, JERR_OUT_OF_MEMORY, 0);
    sink_init(c);
    return TRUE;
}

void sink_term(j_compress_ptr c)
{
    auto *s = reinterpret_cast<sink *>(c->dest);
    if (!s->flush(sizeof s->block - s->mgr.free_in_buffer))
        ERREXIT1(c, JERR_OUT_OF_MEMORY, 0);
}

class compressor
{
  public:
    compressor()
    {
        std::memset(&info, 0, sizeof info);
        init_errors(err);
        info.err = &err.mgr;
        guarded(err, [this] { jpeg_create_compress(&info); });
    }
    ~compressor() { jpeg_destroy_compress(&info); }
    compressor(const compressor &) = delete;
    compressor &operator=(const compressor &) = delete;

    jpeg_compress_struct info;
    error_state err;
};

} // namespace

header jpeg_header(const unsigned char *data, size_t size)
{
    decompressor d;
    d.read_header(data, size);
    int channels = d.info.jpeg_color_space == JCS_GRAYSCALE ? 1 : 3;
    return {file_format::jpeg, static_cast<int>(d.info.image_width),
            static_cast<int>(d.info.image_height), channels};
}

namespace
{

// Asks libjpeg for a picture to be shrunk: the smallest IDCT scale of 1/2,
// 1/4 or 1/8 that keeps the asked size (libjpeg-turbo has SIMD code for
// those, not for the other eighths) and plain chroma upsampling, which the
// resize that follows averages away.
void scale_for_shrinking(jpeg_decompress_struct &info, int min_width, int min_height)
{
    const long long w = info.image_width, h = info.image_height;
    for (unsigned m = 1; m < 8; m *= 2) {
        if ((w * m + 7) / 8 >= min_width && (h * m + 7) / 8 >= min_height) {
            info.scale_num = m;
            info.scale_denom = 8;
            break;
        }
    }
    info.do_fancy_upsampling = FALSE;
}

// The chroma step of a YCbCr file that can be read as planes: luma has the
// highest sampling and both chroma planes 1 or 2 luma samples apart in each
// direction (libjpeg may upscale chroma in its IDCT when decoding smaller,
// so this is known after jpeg_calc_output_dimensions). 0 if not.
int chroma_step(const jpeg_decompress_struct &info, bool horizontal)
{
    const jpeg_component_info *c = info.comp_info;
    auto factor = [horizontal](const jpeg_component_info &ci) {
        return (horizontal ? ci.h_samp_factor : ci.v_samp_factor) * ci.DCT_scaled_size;
    };
    const int luma = factor(c[0]), chroma = factor(c[1]);
    if (chroma != factor(c[2]) || luma % chroma != 0 || luma / chroma > 2)
        return 0;
    const int step = luma / chroma;
    const JDIMENSION out = horizontal ? info.output_width : info.output_height;
    const JDIMENSION y = horizontal ? c[0].downsampled_width : c[0].downsampled_height;
    const JDIMENSION size = horizontal ? c[1].downsampled_width : c[1].downsampled_height;
    const JDIMENSION size2 = horizontal ? c[2].downsampled_width : c[2].downsampled_height;
    const JDIMENSION want = (out + step - 1) / step;
    return y == out && size == want && size2 == want ? step : 0;
}

bool planar(const jpeg_decompress_struct &info)
{
    return info.jpeg_color_space == JCS_YCbCr && info.num_components == 3 &&
           chroma_step(info, true) != 0 && chroma_step(info, false) != 0;
}

// Decoded rows are whole blocks wide; past the width they hold what the
// encoder padded with, so the edge sample is repeated there instead.
void repeat_edges(plane &p)
{
    for (int y = 0; y < p.height; ++y) {
        unsigned char *r = p.row(y);
        std::fill(r + p.width, r + p.stride, r[p.width - 1]);
    }
}

ycc_picture read_planes(decompressor &d)
{
    jpeg_decompress_struct &info = d.info;
    info.raw_data_out = TRUE;
    ycc_picture out;
    out.width = static_cast<int>(info.output_width);
    out.height = static_cast<int>(info.output_height);
    out.sub_x = chroma_step(info, true);
    out.sub_y = chroma_step(info, false);
    plane *planes[3] = {&out.y, &out.cb, &out.cr};
    // Row pointers of every plane, rows_per[i] of them for each iMCU row.
    std::vector<JSAMPROW> rows[3];
    int rows_per[3];
    for (int i = 0; i < 3; ++i) {
        const jpeg_component_info &c = info.comp_info[i];
        rows_per[i] = c.v_samp_factor * c.DCT_scaled_size;
        const size_t blocks = (c.width_in_blocks + c.h_samp_factor - 1) / c.h_samp_factor *
                              static_cast<size_t>(c.h_samp_factor);
        const int all_rows = static_cast<int>(info.total_iMCU_rows) * rows_per[i];
        *planes[i] =
            plane(static_cast<int>(c.downsampled_width), static_cast<int>(c.downsampled_height),
                  blocks * c.DCT_scaled_size, all_rows);
        rows[i].resize(static_cast<size_t>(all_rows));
        for (int y = 0; y < all_rows; ++y)
            rows[i][static_cast<size_t>(y)] = planes[i]->row(y);
    }
    JSAMPROW *first[3] = {rows[0].data(), rows[1].data(), rows[2].data()};
    guarded(d.err, [&] {
        jpeg_start_decompress(&info);
        const JDIMENSION lines = info.max_v_samp_factor * info.min_DCT_scaled_size;
        for (JDIMENSION n = 0; info.output_scanline < info.output_height; ++n) {
            JSAMPARRAY at[3];
            for (int i = 0; i < 3; ++i)
                at[i] = first[i] + n * rows_per[i];
            jpeg_read_raw_data(&info, at, lines);
        }
        jpeg_finish_decompress(&info);
    });
    for (plane *p : planes)
        repeat_edges(*p);
    return out;
}

picture read_pixels(decompressor &d)
{
    jpeg_decompress_struct &info = d.info;
    if (info.jpeg_color_space == JCS_GRAYSCALE)
        info.out_color_space = JCS_GRAYSCALE;
    else if (cmyk(info.jpeg_color_space))
        info.out_color_space = JCS_CMYK;
    else
        info.out_color_space = JCS_EXT_RGB;
    picture out(static_cast<int>(info.output_width), static_cast<int>(info.output_height),
                info.output_components);
    std::vector<JSAMPROW> rows(info.output_height);
    for (size_t y = 0; y < rows.size(); ++y)
        rows[y] = out.pixels.data() + y * out.row_bytes();
    JSAMPROW *first = rows.data();
    guarded(d.err, [&] {
        jpeg_start_decompress(&info);
        while (info.output_scanline < info.output_height)
            jpeg_read_scanlines(&info, first + info.output_scanline,
                                info.output_height - info.output_scanline);
        jpeg_finish_decompress(&info);
    });
    return cmyk(info.out_color_space) ? cmyk_to_rgb(out) : out;
}

any_picture decode_jpeg(const unsigned char *data, size_t size, int min_width, int min_height,
                        bool keep_planes)
{
    decompressor d;
    d.read_header(data, size);
    jpeg_decompress_struct &info = d.info;
    // The accurate IDCT: libjpeg-turbo's SIMD code makes it as fast as the
    // approximate one.
    info.dct_method = JDCT_ISLOW;
    const bool shrinking = min_width > 0 && min_height > 0;
    if (shrinking)
        scale_for_shrinking(info, min_width, min_height);
    guarded(d.err, [&] { jpeg_calc_output_dimensions(&info); });
    if (shrinking && keep_planes && planar(info))
        return read_planes(d);
    return read_pixels(d);
}

} // namespace

picture jpeg_decode(const unsigned char *data, size_t size, int min_width, int min_height)
{
    return std::get<picture>(decode_jpeg(data, size, min_width, min_height, false));
}

any_picture jpeg_decode_planes(const unsigned char *data, size_t size, int min_width,
                               int min_height)
{
    return decode_jpeg(data, size, min_width, min_height, true);
}

namespace
{

// Compresses with the steps set up by `start` (size, colour space, input
// form), then `write` feeding the rows, into a string.
template <class Start, class Write>
std::string compress(int width, int height, int quality, Start &&start, Write &&write)
{
    if (quality < 1 || quality > 100)
        throw picture_error("JPEG quality must be 1 to 100");
    std::string out;
    compressor c;
    sink s;
    s.out = &out;
    s.mgr.init_destination = sink_init;
    s.mgr.empty_output_buffer = sink_empty;
    s.mgr.term_destination = sink_term;
    jpeg_compress_struct &info = c.info;
    guarded(c.err, [&] {
        info.dest = &s.mgr;
        info.image_width = static_cast<JDIMENSION>(width);
        info.image_height = static_cast<JDIMENSION>(height);
        start(info);
        jpeg_set_quality(&info, quality, TRUE);
        jpeg_start_compress(&info, TRUE);
        write(info);
        jpeg_finish_compress(&info);
    });
    return out;
}

} // namespace

std::string encode_jpeg(const picture &p, int quality)
{
    if (p.channels != 1 && p.channels != 3)
        throw picture_error("cannot write a picture with " + std::to_string(p.channels) +
                            " channels as JPEG");
    std::vector<JSAMPROW> rows(static_cast<size_t>(p.height));
    for (size_t y = 0; y < rows.size(); ++y)
        rows[y] = const_cast<JSAMPLE *>(p.pixels.data() + y * p.row_bytes());
    JSAMPROW *first = rows.data();
    return compress(
        p.width, p.height, quality,
        [&](jpeg_compress_struct &info) {
            info.input_components = p.channels;
            info.in_color_space = p.channels == 1 ? JCS_GRAYSCALE : JCS_RGB;
            jpeg_set_defaults(&info);
        },
        [&](jpeg_compress_struct &info) {
            while (info.next_scanline < info.image_height)
                jpeg_write_scanlines(&info, first + info.next_scanline,
                                     info.image_height - info.next_scanline);
        });
}

// Planes with 2x2 chroma sampling, the encoder's default, go in as they are:
// no colour conversion and no downsampling. libjpeg reads whole blocks, so
// rows are wide enough (plane rows are a multiple of 16 samples, the edge
// repeated) and rows past the bottom repeat the last one.
std::string encode_jpeg(const ycc_picture &p, int quality)
{
    if (p.sub_x != 2 || p.sub_y != 2)
        return encode_jpeg(to_rgb(p), quality);
    const plane *planes[3] = {&p.y, &p.cb, &p.cr};
    std::vector<JSAMPROW> rows[3];
    for (int i = 0; i < 3; ++i) {
        const plane &pl = *planes[i];
        const int per_block_row = i == 0 ? 16 : 8;
        const int all = (pl.height + per_block_row - 1) / per_block_row * per_block_row;
        rows[i].resize(static_cast<size_t>(all));
        for (int y = 0; y < all; ++y)
            rows[i][static_cast<size_t>(y)] =
                const_cast<JSAMPLE *>(pl.row(std::min(y, pl.height - 1)));
    }
    JSAMPROW *first[3] = {rows[0].data(), rows[1].data(), rows[2].data()};
    return compress(
        p.width, p.height, quality,
        [&](jpeg_compress_struct &info) {
            info.input_components = 3;
            info.in_color_space = JCS_YCbCr;
            jpeg_set_defaults(&info);
            info.raw_data_in = TRUE;
        },
        [&](jpeg_compress_struct &info) {
            for (JDIMENSION n = 0; info.next_scanline < info.image_height; ++n) {
                JSAMPARRAY at[3] = {first[0] + n * 16, first[1] + n * 8, first[2] + n * 8};
                jpeg_write_raw_data(&info, at, 16);
            }
        });
}

} // namespace vesta::imaging
