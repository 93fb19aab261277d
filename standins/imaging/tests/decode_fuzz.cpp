// libFuzzer target for the decoders on outside input: any bytes give a
// picture or a picture_error, never a crash, hang or leak; the header agrees
// with the decoded picture, a reduced JPEG decode keeps the asked size (also
// in planes), and the picture scales and encodes again.
#include "picture.hpp"

#include <cstdint>
#include <cstdlib>
#include <variant>

using namespace vesta::imaging;

namespace
{

void require(bool ok)
{
    if (!ok)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    header h{};
    try {
        h = read_header(data, size);
    } catch (const picture_error &) {
        return 0;
    }
    try {
        picture p = decode(data, size);
        require(p.width == h.width && p.height == h.height && p.channels == h.channels);
        require(p.pixels.size() == p.row_bytes() * p.height);
        int w = p.width / 3 + 1, ht = p.height / 2 + 1;
        picture small = resize(p, w, ht, filter::lanczos);
        require(small.width == w && small.height == ht);
        if (p.channels == 1 || p.channels == 3)
            require(!encode_jpeg(small, 80).empty());
        else
            require(!encode_png(small).empty());
        if (h.format == file_format::jpeg) {
            picture draft = decode(data, size, w, ht);
            require(draft.width >= w && draft.height >= ht);
            any_picture planes = decode_for_shrinking(data, size, w, ht);
            any_picture scaled = std::visit(
                [&](const auto &q) { return any_picture(resize(q, w, ht, filter::box)); }, planes);
            if (auto *ycc = std::get_if<ycc_picture>(&scaled)) {
                require(ycc->y.width == w && ycc->cb.width == (w + ycc->sub_x - 1) / ycc->sub_x);
                require(!encode_jpeg(*ycc, 80).empty());
                require(to_rgb(*ycc).pixels.size() == static_cast<size_t>(w) * ht * 3);
            }
        }
    } catch (const picture_error &) {
    }
    return 0;
}
