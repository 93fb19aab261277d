"""The runtime's imaging library, as far as the plugins' sibling modules use
it: open, the attributes size, mode and format, load, draft, resize,
convert, save, tobytes, getpixel, new and frombytes, for JPEG and PNG files
in the modes L, LA, RGB and RGBA.

Decoding, scaling and encoding run in the native core _imaging
(libjpeg-turbo and libpng; standins/imaging). It is imported from sys.path when
installed beside this module, else loaded from the file VESTA_IMAGING_SO
names (the build's copy, which the tests and the emulated box use).

As in the usual imaging library, open reads only the header; the pixels are
decoded by load, or by the first operation that needs them. A file that is
not a picture, is cut short, is corrupt or is too large raises IOError.
"""
import __builtin__
import os

NEAREST = 0
ANTIALIAS = LANCZOS = 1
BILINEAR = 2
BICUBIC = 3
BOX = 4

_BANDS = {'L': 1, 'LA': 2, 'RGB': 3, 'RGBA': 4}
_EXTENSIONS = {'.jpg': 'JPEG', '.jpeg': 'JPEG', '.jpe': 'JPEG', '.png': 'PNG'}


def _load_core():
    try:
        import _imaging
        return _imaging
    except ImportError:
        path = os.environ.get('VESTA_IMAGING_SO')
        if not path:
            raise ImportError('the imaging core _imaging is not installed '
                              'and VESTA_IMAGING_SO names no build of it')
        import imp
        return imp.load_dynamic('_imaging', path)


_imaging = _load_core()


def _check_size(size):
    width, height = int(size[0]), int(size[1])
    if width < 1 or height < 1:
        raise ValueError('height and width must be > 0')
    return width, height


class Image(object):
    """A picture: decoded pixels (a picture of the core), or a file's data
    until load()."""

    def __init__(self, mode, size, core=None, format=None, data=None, filename=''):
        self.mode = mode
        self.size = tuple(size)
        self.format = format
        self.filename = filename
        self._core = core
        self._data = data

    @property
    def width(self):
        return self.size[0]

    @property
    def height(self):
        return self.size[1]

    def load(self):
        """Decodes the pixels of an opened file (once)."""
        if self._core is None:
            self._decode(0, 0)

    def draft(self, mode, size):
        """Decodes an opened JPEG for shrinking to about size: at the
        smallest reduced scale (1/2, 1/4 or 1/8) that keeps it at least
        size, a colour one kept in its YCbCr planes until something needs
        RGB pixels. No effect on other pictures."""
        if self._core is None and self.format == 'JPEG':
            width, height = _check_size(size)
            self._decode(width, height)

    def _decode(self, min_width, min_height):
        try:
            mode, width, height, core = _imaging.decode(self._data, min_width, min_height)
        except IOError as e:
            raise IOError('%s: %s' % (self.filename, e))
        self.mode, self.size, self._core, self._data = mode, (width, height), core, None

    def _loaded(self):
        self.load()
        return self._core

    def resize(self, size, resample=NEAREST):
        """A copy scaled to size. Every filter but NEAREST averages all the
        pixels an output pixel covers when shrinking."""
        size = _check_size(size)
        return Image(self.mode, size, _imaging.resize(self._loaded(), size[0], size[1], resample))

    def convert(self, mode):
        if mode not in _BANDS:
            raise ValueError('conversion to mode %s is not supported' % mode)
        return Image(mode, self.size, _imaging.convert(self._loaded(), mode))

    def copy(self):
        """Pictures never change, so a copy shares the pixels."""
        return Image(self.mode, self.size, self._loaded())

    def save(self, fp, format=None, **params):
        """Writes the picture to a file name or a file object, in format or
        else the one its name's extension says."""
        if format is None:
            name = fp if isinstance(fp, basestring) else getattr(fp, 'name', '')
            ext = os.path.splitext(name)[1].lower()
            if ext not in _EXTENSIONS:
                raise ValueError('unknown file extension: %r' % ext)
            format = _EXTENSIONS[ext]
        format = format.upper()
        if format == 'JPEG' and self.mode not in ('L', 'RGB'):
            raise IOError('cannot write mode %s as JPEG' % self.mode)
        data = _imaging.encode(self._loaded(), format, int(params.get('quality', 75)))
        if hasattr(fp, 'write'):
            fp.write(data)
        else:
            with __builtin__.open(fp, 'wb') as f:
                f.write(data)

    def tobytes(self):
        return _imaging.tobytes(self._loaded())

    def getpixel(self, xy):
        x, y = int(xy[0]), int(xy[1])
        if not (0 <= x < self.size[0] and 0 <= y < self.size[1]):
            raise IndexError('image index out of range')
        bands = _BANDS[self.mode]
        at = (y * self.size[0] + x) * bands
        values = tuple(ord(c) for c in self.tobytes()[at:at + bands])
        return values[0] if bands == 1 else values

    def __repr__(self):
        return '<Image %s %s %dx%d>' % (self.format or '', self.mode, self.size[0], self.size[1])


def open(fp, mode='r'):
    """The picture in a file (name or file object); reads its header only."""
    if mode != 'r':
        raise ValueError('bad mode %r' % mode)
    if hasattr(fp, 'read'):
        data, name = fp.read(), getattr(fp, 'name', '<file>')
    else:
        with __builtin__.open(fp, 'rb') as f:
            data, name = f.read(), fp
    try:
        format, picture_mode, width, height = _imaging.header(data)
    except IOError as e:
        raise IOError('%s: %s' % (name, e))
    return Image(picture_mode, (width, height), format=format, data=data, filename=name)


def new(mode, size, color=0):
    if mode not in _BANDS:
        raise ValueError('unsupported mode %s' % mode)
    size = _check_size(size)
    bands = _BANDS[mode]
    if isinstance(color, (int, long)):
        color = (color,) * bands
    if len(color) < bands:
        color = tuple(color) + (255,)
    pixel = bytes(bytearray(list(color)[:bands]))
    return frombytes(mode, size, pixel * (size[0] * size[1]))


def frombytes(mode, size, data):
    if mode not in _BANDS:
        raise ValueError('unsupported mode %s' % mode)
    size = _check_size(size)
    if len(data) != size[0] * size[1] * _BANDS[mode]:
        raise ValueError('not enough image data')
    return Image(mode, size, _imaging.frombytes(mode, size[0], size[1], bytes(data)))
