// _imaging: the native core under the Python module Image. A decoded picture
// stays in C++ memory, held by a capsule object that Image keeps; pixels are
// copied into a str only when asked for (tobytes). The codec and scaling work
// runs without the GIL, so a cover thread does not stall the UI loop. Codec
// failures raise IOError with the codec's reason.
#include "picture.hpp"

#include <vesta/py.hpp>

#include <memory>
#include <string>
#include <variant>

namespace py = vesta::py;
namespace img = vesta::imaging;

namespace
{

// Indexed by channel count, so index 0 is a placeholder and 1 to 4 give L, LA, RGB and RGBA.
const char *const kModes[] = {"", "L", "LA", "RGB", "RGBA"};
const char kCapsule[] = "_imaging.picture";

const char *mode_of(int channels)
{
    return kModes[channels];
}

int channels_of(const py::obj &mode)
{
    std::string m = mode.as_string();
    // Matches the mode exactly against indices 1 to 4 only, so the empty entry can never match; an
    // unknown mode raises ValueError.
    for (int c = 1; c <= 4; ++c)
        if (m == kModes[c])
            return c;
    py::raise(PyExc_ValueError, "unsupported picture mode " + m);
}

int to_int(const py::obj &o)
{
    long v = o.as_long();
    // Accepts only -(2^31 - 1) to 2^31 - 1, keeping the value within int before the narrowing
    // cast.
    if (v < -0x7fffffffL || v > 0x7fffffffL)
        py::raise(PyExc_ValueError, "number out of range");
    return static_cast<int>(v);
}

// Runs a codec step without the GIL (it touches no Python object).
template <class F> auto unlocked(F &&step)
{
    try {
        // The guard lives inside the try block, so it is destroyed and the GIL taken back before
        // the handler calls py::raise.
        py::allow_threads nogil;
        return step();
    } catch (const img::picture_error &e) {
        // Only picture_error becomes IOError with the codec's message; other exceptions propagate
        // as they are.
        py::raise(PyExc_IOError, e.what());
    }
}

struct bytes_view {
    const unsigned char *data;
    size_t size;
};

bytes_view bytes_of(const py::obj &s)
{
    if (!py::is_string(s))
        py::raise(PyExc_TypeError, "expected str, got " + s.type().attr("__name__").as_string());
    // The view points into the str's own buffer, so it is valid only while that object lives.
    return {reinterpret_cast<const unsigned char *>(PyString_AS_STRING(s.get())),
            static_cast<size_t>(PyString_GET_SIZE(s.get()))};
}

// What a capsule holds: a picture in either form, and the RGB pixels of a
// planar one once something has asked for them.
struct held {
    img::any_picture picture;
    // Empty until pixels_of first needs interleaved pixels of a planar picture, then kept for
    // later calls.
    std::unique_ptr<img::picture> rgb;
};

void free_picture(PyObject *capsule)
{
    // Taking the pointer into a unique_ptr deletes the held, and its pictures, when the capsule is
    // destroyed.
    std::unique_ptr<held> owned(static_cast<held *>(PyCapsule_GetPointer(capsule, kCapsule)));
}

py::obj wrap(img::any_picture &&p)
{
    auto owned = std::make_unique<held>();
    owned->picture = std::move(p);
    py::obj capsule = py::obj::steal(PyCapsule_New(owned.get(), kCapsule, free_picture));
    // Ownership passes to the capsule only once it exists; until then owned frees the held if
    // anything throws.
    owned.release();
    return capsule;
}

held &unwrap(const py::obj &o)
{
    // Refusing other objects and capsules of other names keeps the cast below to held valid.
    if (!PyCapsule_IsValid(o.get(), kCapsule))
        py::raise(PyExc_TypeError, "expected a picture of _imaging");
    return *static_cast<held *>(PyCapsule_GetPointer(o.get(), kCapsule));
}

// The interleaved pixels of a picture. Those of a planar one are made once,
// without the GIL; if two threads race, the first to finish is kept.
const img::picture &pixels_of(const py::obj &o)
{
    held &h = unwrap(o);
    if (auto *p = std::get_if<img::picture>(&h.picture))
        return *p;
    if (!h.rgb) {
        const auto &planes = std::get<img::ycc_picture>(h.picture);
        // Converting runs without the GIL, so another thread may fill h.rgb meanwhile; the check
        // below keeps whichever landed first.
        img::picture rgb = unlocked([&] { return img::to_rgb(planes); });
        if (!h.rgb)
            h.rgb = std::make_unique<img::picture>(std::move(rgb));
    }
    return *h.rgb;
}

const char *mode_of(const img::any_picture &p)
{
    // A planar picture is always reported as RGB, the form to_rgb gives.
    return std::holds_alternative<img::picture>(p) ? mode_of(std::get<img::picture>(p).channels)
                                                   : "RGB";
}

img::filter filter_of(const py::obj &o)
{
    // The numbering of the usual imaging module's resampling constants.
    switch (o.is_null() ? 0 : to_int(o)) {
    case 0:
        return img::filter::nearest;
    case 1:
        return img::filter::lanczos;
    case 2:
        return img::filter::bilinear;
    case 3:
        return img::filter::bicubic;
    case 4:
        return img::filter::box;
    default:
        py::raise(PyExc_ValueError, "unknown resampling filter");
    }
}

} // namespace

VESTA_PY_MODULE(_imaging)
{
    // Limits exported so Python can check sizes itself; kMaxPixels is a long long, cast to long
    // for the attribute.
    m.set("MAX_SIDE", img::kMaxSide);
    m.set("MAX_PIXELS", static_cast<long>(img::kMaxPixels));

    m.def(
        "header",
        [](const py::args &a) {
            auto [data] = a.bind("header", {"data"}, 1);
            bytes_view b = bytes_of(data);
            // Only sizes and channels are read, also without the GIL; read_header yields only JPEG
            // or PNG, so the other branch means PNG.
            img::header h = unlocked([&] { return img::read_header(b.data, b.size); });
            return py::tuple(h.format == img::file_format::jpeg ? "JPEG" : "PNG",
                             mode_of(h.channels), h.width, h.height);
        },
        "header(data) -> (format, mode, width, height) without decoding the pixels");

    m.def(
        "decode",
        [](const py::args &a) {
            auto [data, min_w, min_h] = a.bind("decode", {"data", "min_width", "min_height"}, 1);
            bytes_view b = bytes_of(data);
            int w = min_w.is_null() ? 0 : to_int(min_w);
            int h = min_h.is_null() ? 0 : to_int(min_h);
            img::any_picture p = unlocked([&]() -> img::any_picture {
                // The shrinking path needs both minimums positive; with only one given, the file
                // decodes at full size.
                if (w > 0 && h > 0)
                    return img::decode_for_shrinking(b.data, b.size, w, h);
                return img::decode(b.data, b.size);
            });
            const char *mode = mode_of(p);
            // Both alternatives have width and height fields, so one generic lambda reads either.
            auto [width, height] = std::visit(
                [](const auto &q) {
                    return std::pair{q.width, q.height};
                },
                p);
            return py::tuple(mode, width, height, wrap(std::move(p)));
        },
        "decode(data, min_width=0, min_height=0) -> (mode, width, height, picture); a JPEG\n"
        "is decoded at a reduced scale when it stays at least min_width x min_height");

    m.def(
        "frombytes",
        [](const py::args &a) {
            auto [mode, width, height, data] =
                a.bind("frombytes", {"mode", "width", "height", "data"}, 4);
            int c = channels_of(mode), w = to_int(width), h = to_int(height);
            bytes_view b = bytes_of(data);
            // Built inside unlocked so a size or channel refusal from the constructor raises
            // IOError.
            img::picture p = unlocked([&] { return img::picture(w, h, c); });
            // The str must hold exactly width x height x channels bytes; e.g. RGB 2x2 needs 12, so
            // the copy below cannot overrun.
            if (b.size != p.pixels.size())
                py::raise(PyExc_ValueError, "pixel data does not match the picture size");
            std::copy(b.data, b.data + b.size, p.pixels.begin());
            return wrap(std::move(p));
        },
        "frombytes(mode, width, height, data) -> picture");

    m.def(
        "tobytes",
        [](const py::args &a) {
            auto [picture] = a.bind("tobytes", {"picture"}, 1);
            // A planar picture is converted once and cached, so its bytes come out as RGB rows.
            const img::pixel_buffer &px = pixels_of(picture).pixels;
            return py::obj::steal(PyString_FromStringAndSize(
                reinterpret_cast<const char *>(px.data()), static_cast<Py_ssize_t>(px.size())));
        },
        "tobytes(picture) -> the pixels, row after row");

    m.def(
        "resize",
        [](const py::args &a) {
            auto [picture, new_w, new_h, filter] =
                a.bind("resize", {"picture", "new_width", "new_height", "filter"}, 3);
            const held &p = unwrap(picture);
            int w = to_int(new_w), h = to_int(new_h);
            img::filter f = filter_of(filter);
            // A plain picture resizes to a picture and a planar one to planes or RGB, both stored
            // as any_picture.
            return wrap(unlocked([&]() -> img::any_picture {
                return std::visit(
                    [&](const auto &q) -> img::any_picture { return img::resize(q, w, h, f); },
                    p.picture);
            }));
        },
        "resize(picture, new_width, new_height, filter=0) -> picture");

    m.def(
        "convert",
        [](const py::args &a) {
            auto [picture, mode] = a.bind("convert", {"picture", "mode"}, 2);
            // Conversion works on interleaved pixels, so a planar picture first takes its cached
            // RGB form.
            const img::picture &p = pixels_of(picture);
            int c = channels_of(mode);
            return wrap(unlocked([&] { return img::convert(p, c); }));
        },
        "convert(picture, mode) -> picture");

    m.def(
        "encode",
        [](const py::args &a) {
            auto [picture, format, quality] = a.bind("encode", {"picture", "format", "quality"}, 2);
            std::string fmt = format.as_string();
            int q = quality.is_null() ? 75 : to_int(quality);
            std::string out;
            const auto *planes = std::get_if<img::ycc_picture>(&unwrap(picture).picture);
            // A planar picture bound for JPEG is encoded straight from its planes, skipping the
            // RGB round trip.
            if (fmt == "JPEG" && planes)
                out = unlocked([&] { return img::encode_jpeg(*planes, q); });
            else if (fmt == "JPEG" || fmt == "PNG") {
                // PNG, and JPEG of an interleaved picture, take interleaved pixels; a planar
                // picture to PNG uses its cached RGB.
                const img::picture &p = pixels_of(picture);
                out = unlocked(
                    [&] { return fmt == "JPEG" ? img::encode_jpeg(p, q) : img::encode_png(p); });
            } else
                py::raise(PyExc_IOError, "cannot write pictures as " + fmt);
            return py::str(out);
        },
        "encode(picture, format, quality=75) -> data; format JPEG or PNG");
}
