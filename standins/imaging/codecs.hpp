// The codecs behind picture.hpp's decode and read_header.
#pragma once

#include "picture.hpp"

namespace vesta::imaging
{

header jpeg_header(const unsigned char *data, size_t size);
picture jpeg_decode(const unsigned char *data, size_t size, int min_width, int min_height);
// The same, keeping a YCbCr file in its planes when it is decoded for
// shrinking.
any_picture jpeg_decode_planes(const unsigned char *data, size_t size, int min_width,
                               int min_height);

header png_header(const unsigned char *data, size_t size);
picture png_decode(const unsigned char *data, size_t size);

} // namespace vesta::imaging
