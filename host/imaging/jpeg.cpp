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

picture jpeg_decode(const unsigned char *data, size_t size, int min_width, int min_height)
{
    decompressor d;
    d.read_header(data, size);
    jpeg_decompress_struct &info = d.info;
    if (info.jpeg_color_space == JCS_GRAYSCALE)
        info.out_color_space = JCS_GRAYSCALE;
    else if (cmyk(info.jpeg_color_space))
        info.out_color_space = JCS_CMYK;
    else
        info.out_color_space = JCS_EXT_RGB;

    // For a picture that is to be shrunk, the smallest IDCT scale of 1/2,
    // 1/4 or 1/8 that keeps the asked size (libjpeg-turbo has SIMD code for
    // those, not for the other eighths), the fast IDCT and plain chroma
    // upsampling: the resize that follows averages their differences away.
    const long long w = info.image_width, h = info.image_height;
    if (min_width > 0 && min_height > 0) {
        for (unsigned m = 1; m < 8; m *= 2) {
            if ((w * m + 7) / 8 >= min_width && (h * m + 7) / 8 >= min_height) {
                info.scale_num = m;
                info.scale_denom = 8;
                break;
            }
        }
        info.dct_method = JDCT_IFAST;
        info.do_fancy_upsampling = FALSE;
    }
    guarded(d.err, [&] { jpeg_calc_output_dimensions(&info); });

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

std::string encode_jpeg(const picture &p, int quality)
{
    if (p.channels != 1 && p.channels != 3)
        throw picture_error("cannot write a picture with " + std::to_string(p.channels) +
                            " channels as JPEG");
    if (quality < 1 || quality > 100)
        throw picture_error("JPEG quality must be 1 to 100");
    std::string out;
    compressor c;
    sink s;
    s.out = &out;
    s.mgr.init_destination = sink_init;
    s.mgr.empty_output_buffer = sink_empty;
    s.mgr.term_destination = sink_term;
    std::vector<JSAMPROW> rows(static_cast<size_t>(p.height));
    for (size_t y = 0; y < rows.size(); ++y)
        rows[y] = const_cast<JSAMPLE *>(p.pixels.data() + y * p.row_bytes());
    jpeg_compress_struct &info = c.info;
    JSAMPROW *first = rows.data();
    guarded(c.err, [&] {
        info.dest = &s.mgr;
        info.image_width = static_cast<JDIMENSION>(p.width);
        info.image_height = static_cast<JDIMENSION>(p.height);
        info.input_components = p.channels;
        info.in_color_space = p.channels == 1 ? JCS_GRAYSCALE : JCS_RGB;
        jpeg_set_defaults(&info);
        jpeg_set_quality(&info, quality, TRUE);
        jpeg_start_compress(&info, TRUE);
        while (info.next_scanline < info.image_height)
            jpeg_write_scanlines(&info, first + info.next_scanline,
                                 info.image_height - info.next_scanline);
        jpeg_finish_compress(&info);
    });
    return out;
}

} // namespace vesta::imaging
