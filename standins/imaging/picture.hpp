// Pictures of the runtime's imaging library: JPEG and PNG files decoded with
// libjpeg-turbo and libpng into 8-bit pixels, scaled with separable filters
// and encoded again. Everything here is plain C++; the Python module
// (module.cpp) is a thin layer over it.
//
// Files come from the network (covers) and from plugin folders, so decoding
// treats its input as hostile: every failure is a picture_error with a
// message that says what is wrong, and pictures larger than the limits below
// are refused before any pixel memory is taken.
#pragma once

#include <cstddef>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace vesta::imaging
{

class picture_error : public std::runtime_error
{
  public:
    using std::runtime_error::runtime_error;
};

enum class file_format { jpeg, png };

// Largest picture decoded: 8192 pixels a side and 2^24 pixels (64 MiB as
// RGBA), far above a cover or a skin picture and within a box's memory.
constexpr int kMaxSide = 8192;
constexpr long long kMaxPixels = 1LL << 24;

// Gives pixel memory without zeroing it first: every pixel is written by a
// decoder or a filter before anything reads it, and clearing a cover's
// megabytes would cost as much as a filter pass.
template <class T> struct uninitialized_allocator : std::allocator<T> {
    template <class U> struct rebind {
        using other = uninitialized_allocator<U>;
    };
    uninitialized_allocator() = default;
    template <class U> uninitialized_allocator(const uninitialized_allocator<U> &) noexcept {}
    template <class U> void construct(U *p) noexcept { ::new (static_cast<void *>(p)) U; }
    template <class U, class... A> void construct(U *p, A &&...a)
    {
        ::new (static_cast<void *>(p)) U(std::forward<A>(a)...);
    }
};
using pixel_buffer = std::vector<unsigned char, uninitialized_allocator<unsigned char>>;

// Pixels row after row, top to bottom, channels interleaved: 1 grey ("L"),
// 2 grey and alpha ("LA"), 3 RGB, 4 RGBA.
struct picture {
    int width = 0;
    int height = 0;
    int channels = 0;
    pixel_buffer pixels;

    picture() = default;
    picture(int w, int h, int c);
    size_t row_bytes() const { return static_cast<size_t>(width) * channels; }
};

// One channel of samples, rows `stride` bytes apart: a multiple of 16 of at
// least min_stride, so that vector code may read and write whole rows of 16
// and the JPEG codec whole blocks. Whoever fills a plane repeats each row's
// last sample up to the stride.
struct plane {
    int width = 0;
    int height = 0;
    size_t stride = 0;
    pixel_buffer samples;

    plane() = default;
    // `rows` (at least h) rows of samples.
    plane(int w, int h, size_t min_stride = 0, int rows = 0);
    unsigned char *row(int y) { return samples.data() + static_cast<size_t>(y) * stride; }
    const unsigned char *row(int y) const
    {
        return samples.data() + static_cast<size_t>(y) * stride;
    }
};

// A colour picture as a JPEG holds it: full-size luma (JFIF YCbCr) and two
// chroma planes with one sample for every sub_x x sub_y pixels (1 or 2),
// so ceil(width / sub_x) x ceil(height / sub_y) samples. Pictures decoded
// for shrinking stay in this form until something needs RGB pixels, which
// saves the colour conversion both ways and filters half the samples.
struct ycc_picture {
    int width = 0;
    int height = 0;
    int sub_x = 1;
    int sub_y = 1;
    plane y, cb, cr;
};

// A decoded picture in either form.
using any_picture = std::variant<picture, ycc_picture>;

struct header {
    file_format format;
    int width;
    int height;
    int channels; // of the decoded picture
};

// The format and size of a file without decoding its pixels.
header read_header(const unsigned char *data, size_t size);

// Decodes a whole file. With min_width and min_height (0: none), a JPEG is
// decoded for shrinking: at a reduced scale of 1/2, 1/4 or 1/8 (done by the
// IDCT itself) when the result stays at least that size, and with the
// decoder's faster approximations. Truncated or corrupt data is an error,
// not a picture with a grey tail.
picture decode(const unsigned char *data, size_t size, int min_width = 0, int min_height = 0);

// decode() for shrinking, with a YCbCr JPEG left in its planes (any other
// file decodes as with decode()).
any_picture decode_for_shrinking(const unsigned char *data, size_t size, int min_width,
                                 int min_height);

// quality 1..100; grey and RGB only. Written with 2x2 chroma sampling.
std::string encode_jpeg(const picture &p, int quality);
std::string encode_jpeg(const ycc_picture &p, int quality);
std::string encode_png(const picture &p);

enum class filter { nearest, box, bilinear, bicubic, lanczos };

// The picture scaled to width x height. Every filter but nearest is widened
// by the reduction factor when shrinking, so each output pixel averages all
// the input pixels it covers.
picture resize(const picture &p, int width, int height, filter f);
// The same on the planes, which keep their chroma sampling; nearest is
// done on RGB pixels.
any_picture resize(const ycc_picture &p, int width, int height, filter f);

// Interleaved RGB pixels of the planes: chroma upsampled by interpolation
// between the neighbouring samples, colours converted as JFIF says.
picture to_rgb(const ycc_picture &p);

// The picture with another channel count: grey is the ITU-R 601 luma of
// RGB, alpha is dropped or made opaque.
picture convert(const picture &p, int channels);

// Throws unless width x height is within the limits above.
void check_size(int width, int height);

} // namespace vesta::imaging
