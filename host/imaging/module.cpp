// _imaging: the native core under the Python module Image. Pictures cross
// the boundary as (mode, width, height, pixels) with the pixels a str; the
// codec and scaling work runs without the GIL, so a cover thread does not
// stall the UI loop. Codec failures raise IOError with the codec's reason.
#include "picture.hpp"

#include <vesta/py.hpp>

#include <string>

namespace py = vesta::py;
namespace img = vesta::imaging;

namespace
{

// Indexed by channel count, so 1 to 4 give "L", "LA", "RGB" and "RGBA". Index 0 is only a
// placeholder, which keeps mode_of and channels_of inverse over 1 to 4.
const char *const kModes[] = {"", "L", "LA", "RGB", "RGBA"};

const char *mode_of(int channels)
{
    // The caller must pass a channel count from 1 to 4.
    return kModes[channels];
}

int channels_of(const py::obj &mode)
{
    std::string m = mode.as_string();
    // The loop starts at 1, so the placeholder at index 0 is never matched. For example, "RGB"
    // gives 3.
    for (int c = 1; c <= 4; ++c)
        if (m == kModes[c])
            return c;
    py::raise(PyExc_ValueError, "unsupported picture mode " + m);
}

int to_int(const py::obj &o)
{
    long v = o.as_long();
    // The accepted range is symmetric. For example, 2147483648 (2^31) and -2147483648 both raise
    // ValueError instead of being cut down to an int.
    if (v < -0x7fffffffL || v > 0x7fffffffL)
        py::raise(PyExc_ValueError, "number out of range");
    return static_cast<int>(v);
}

// Runs a codec step without the GIL (it touches no Python object).
template <class F> auto unlocked(F &&step)
{
    // The try block encloses the scope of nogil. That scope has ended by the time the handler
    // runs, so the IOError is raised with the GIL held again.
    try {
        py::allow_threads nogil;
        return step();
    } catch (const img::picture_error &e) {
        py::raise(PyExc_IOError, e.what());
    }
}

struct bytes_view {
    const unsigned char *data;
    size_t size;
};

bytes_view bytes_of(const py::obj &s)
{
    // This type check must come first, because the PyString macros below assume a str.
    if (!py::is_string(s))
        py::raise(PyExc_TypeError, "expected str, got " + s.type().attr("__name__").as_string());
    // The view borrows the string's own buffer. It stays valid only while the caller keeps s
    // alive.
    return {reinterpret_cast<const unsigned char *>(PyString_AS_STRING(s.get())),
            static_cast<size_t>(PyString_GET_SIZE(s.get()))};
}

py::obj to_str(const unsigned char *data, size_t size)
{
    // steal takes over the new reference that PyString_FromStringAndSize returns.
    return py::obj::steal(
        PyString_FromStringAndSize(reinterpret_cast<const char *>(data), static_cast<Py_ssize_t>(size)));
}

py::obj as_tuple(const img::picture &p)
{
    // The tuple has the same (mode, width, height, pixels) shape that from_args takes back.
    return py::tuple(mode_of(p.channels), p.width, p.height,
                     to_str(p.pixels.data(), p.pixels.size()));
}

// The picture described by (mode, width, height, pixels).
img::picture from_args(const py::obj &mode, const py::obj &width, const py::obj &height,
                       const py::obj &pixels)
{
    // All the Python arguments are parsed here, with the GIL held, before the allocation runs
    // without it.
    int c = channels_of(mode);
    int w = to_int(width), h = to_int(height);
    bytes_view b = bytes_of(pixels);
    // The constructor runs under unlocked, so any picture_error it throws reaches Python as
    // IOError.
    img::picture p = unlocked([&] { return img::picture(w, h, c); });
    // The byte count must match exactly. For example, "RGB" at 10 x 2 needs 10 * 2 * 3 = 60 bytes.
    if (b.size != p.pixels.size())
        py::raise(PyExc_ValueError, "pixel data does not match the picture size");
    // The copy runs with the GIL held, because b points into the Python string.
    std::copy(b.data, b.data + b.size, p.pixels.begin());
    return p;
}

img::filter filter_of(const py::obj &o)
{
    // The numbering of the usual imaging module's resampling constants.
    switch (o.is_null() ? 0 : to_int(o)) {
    // A missing filter argument counts as 0, which selects nearest.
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
    // These limits are exposed so that Python code can check sizes before calling.
    m.set("MAX_SIDE", img::kMaxSide);
    m.set("MAX_PIXELS", static_cast<long>(img::kMaxPixels));

    m.def(
        "header",
        [](const py::args &a) {
            auto [data] = a.bind("header", {"data"}, 1);
            bytes_view b = bytes_of(data);
            // The pixel bytes are read without the GIL. The buffer stays valid because data holds
            // the string.
            img::header h = unlocked([&] { return img::read_header(b.data, b.size); });
            // Every format other than jpeg is reported as "PNG".
            return py::tuple(h.format == img::file_format::jpeg ? "JPEG" : "PNG",
                             mode_of(h.channels), h.width, h.height);
        },
        "header(data) -> (format, mode, width, height) without decoding the pixels");

    m.def(
        "decode",
        [](const py::args &a) {
            auto [data, min_w, min_h] =
                a.bind("decode", {"data", "min_width", "min_height"}, 1);
            bytes_view b = bytes_of(data);
            // A missing minimum counts as 0, so the decode gets no size floor on that side.
            int w = min_w.is_null() ? 0 : to_int(min_w);
            int h = min_h.is_null() ? 0 : to_int(min_h);
            img::picture p = unlocked([&] { return img::decode(b.data, b.size, w, h); });
            return as_tuple(p);
        },
        "decode(data, min_width=0, min_height=0) -> (mode, width, height, pixels); a JPEG is\n"
        "decoded at a reduced scale when it stays at least min_width x min_height");

    m.def(
        "resize",
        [](const py::args &a) {
            // Six arguments are required, and only filter may be left out.
            auto [mode, w, h, pixels, new_w, new_h, filter] = a.bind(
                "resize", {"mode", "width", "height", "pixels", "new_width", "new_height", "filter"},
                6);
            img::picture p = from_args(mode, w, h, pixels);
            int nw = to_int(new_w), nh = to_int(new_h);
            img::filter f = filter_of(filter);
            img::picture out = unlocked([&] { return img::resize(p, nw, nh, f); });
            // Only the pixels are returned, because the caller already knows the mode and the new
            // size.
            return to_str(out.pixels.data(), out.pixels.size());
        },
        "resize(mode, width, height, pixels, new_width, new_height, filter=0) -> pixels");

    m.def(
        "convert",
        [](const py::args &a) {
            auto [mode, w, h, pixels, new_mode] =
                a.bind("convert", {"mode", "width", "height", "pixels", "new_mode"}, 5);
            img::picture p = from_args(mode, w, h, pixels);
            // new_mode is checked before the conversion runs, so an unknown mode raises ValueError
            // rather than IOError.
            int c = channels_of(new_mode);
            img::picture out = unlocked([&] { return img::convert(p, c); });
            return to_str(out.pixels.data(), out.pixels.size());
        },
        "convert(mode, width, height, pixels, new_mode) -> pixels");

    m.def(
        "encode",
        [](const py::args &a) {
            auto [format, mode, w, h, pixels, quality] = a.bind(
                "encode", {"format", "mode", "width", "height", "pixels", "quality"}, 5);
            std::string fmt = format.as_string();
            img::picture p = from_args(mode, w, h, pixels);
            // Quality defaults to 75 when left out. It is only used for JPEG.
            int q = quality.is_null() ? 75 : to_int(quality);
            std::string out;
            // The format names are compared exactly, so "jpeg" in lower case falls through to the
            // IOError.
            if (fmt == "JPEG")
                out = unlocked([&] { return img::encode_jpeg(p, q); });
            else if (fmt == "PNG")
                out = unlocked([&] { return img::encode_png(p); });
            else
                py::raise(PyExc_IOError, "cannot write pictures as " + fmt);
            return py::str(out);
        },
        "encode(format, mode, width, height, pixels, quality=75) -> data; format JPEG or PNG");
}
