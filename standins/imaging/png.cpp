// PNG through libpng's simplified API, which catches libpng's own errors and
// reports them in png_image::message. Every bit depth, palette, transparency
// chunk and interlace method is read into 8-bit grey, grey and alpha, RGB or
// RGBA; 16-bit samples are taken as sRGB encoded, as 8-bit ones are.
#include "codecs.hpp"

#include <cstring>
#include <string>

#include <png.h>

namespace vesta::imaging
{
namespace
{

// A png_image whose libpng state is freed however its user ends.
struct png_image_holder {
    png_image_holder()
    {
        std::memset(&image, 0, sizeof image);
        image.version = PNG_IMAGE_VERSION;
    }
    ~png_image_holder() { png_image_free(&image); }
    png_image_holder(const png_image_holder &) = delete;
    png_image_holder &operator=(const png_image_holder &) = delete;

    png_image image;
};

class png_reader
{
  public:
    png_reader(const unsigned char *data, size_t size)
    {
        if (!png_image_begin_read_from_memory(&image, data, size))
            fail();
        // libpng refuses sizes above 2^31 - 1, so they fit an int.
        check_size(static_cast<int>(image.width), static_cast<int>(image.height));
        image.flags |= PNG_IMAGE_FLAG_16BIT_sRGB;
    }
    int channels() const
    {
        return (image.format & PNG_FORMAT_FLAG_COLOR ? 3 : 1) +
               (image.format & PNG_FORMAT_FLAG_ALPHA ? 1 : 0);
    }
    [[noreturn]] void fail() const
    {
        throw picture_error(std::string("broken PNG data: ") + image.message);
    }

    png_image_holder holder;
    png_image &image = holder.image;
};

png_uint_32 format_of(int channels)
{
    switch (channels) {
    case 1:
        return PNG_FORMAT_GRAY;
    case 2:
        return PNG_FORMAT_GA;
    case 3:
        return PNG_FORMAT_RGB;
    default:
        return PNG_FORMAT_RGBA;
    }
}

} // namespace

header png_header(const unsigned char *data, size_t size)
{
    png_reader r(data, size);
    return {file_format::png, static_cast<int>(r.image.width), static_cast<int>(r.image.height),
            r.channels()};
}

picture png_decode(const unsigned char *data, size_t size)
{
    png_reader r(data, size);
    picture out(static_cast<int>(r.image.width), static_cast<int>(r.image.height), r.channels());
    r.image.format = format_of(out.channels);
    if (!png_image_finish_read(&r.image, nullptr, out.pixels.data(),
                               static_cast<png_int_32>(out.row_bytes()), nullptr))
        r.fail();
    return out;
}

std::string encode_png(const picture &p)
{
    if (p.channels < 1 || p.channels > 4 || p.pixels.size() != p.row_bytes() * p.height)
        throw picture_error("picture has no valid pixel layout");
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(p.width);
    image.height = static_cast<png_uint_32>(p.height);
    image.format = format_of(p.channels);
    std::string out(PNG_IMAGE_PNG_SIZE_MAX(image), '\0');
    png_alloc_size_t size = out.size();
    if (!png_image_write_to_memory(&image, out.data(), &size, 0, p.pixels.data(),
                                   static_cast<png_int_32>(p.row_bytes()), nullptr))
        throw picture_error(std::string("cannot write PNG: ") + image.message);
    out.resize(size);
    return out;
}

} // namespace vesta::imaging
