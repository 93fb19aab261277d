"""Minimal picture library of the runtime: the subset of the usual imaging
module's interface that the plugins use (open, size, format, mode, resize,
save), for 8-bit non-interlaced PNG files in RGB, RGBA, grey and grey with
alpha. Other formats raise IOError("cannot identify image file").
"""
import __builtin__
import struct
import zlib

NEAREST = 0
BILINEAR = 2
BICUBIC = 3
ANTIALIAS = LANCZOS = 1

_SIGNATURE = b'\x89PNG\r\n\x1a\n'
_CHANNELS = {0: 1, 2: 3, 4: 2, 6: 4}
_MODES = {0: 'L', 2: 'RGB', 4: 'LA', 6: 'RGBA'}
_TYPES = dict((v, k) for k, v in _MODES.items())


def _paeth(a, b, c):
    p = a + b - c
    pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
    if pa <= pb and pa <= pc:
        return a
    return b if pb <= pc else c


def _unfilter(data, width, height, bpp):
    stride = width * bpp
    rows = []
    prev = bytearray(stride)
    pos = 0
    for _ in range(height):
        if pos + 1 + stride > len(data):
            raise IOError('truncated PNG data')
        kind = data[pos]
        row = bytearray(data[pos + 1:pos + 1 + stride])
        pos += 1 + stride
        if kind == 1:
            for i in range(bpp, stride):
                row[i] = (row[i] + row[i - bpp]) & 0xff
        elif kind == 2:
            for i in range(stride):
                row[i] = (row[i] + prev[i]) & 0xff
        elif kind == 3:
            for i in range(stride):
                left = row[i - bpp] if i >= bpp else 0
                row[i] = (row[i] + ((left + prev[i]) >> 1)) & 0xff
        elif kind == 4:
            for i in range(stride):
                left = row[i - bpp] if i >= bpp else 0
                up_left = prev[i - bpp] if i >= bpp else 0
                row[i] = (row[i] + _paeth(left, prev[i], up_left)) & 0xff
        elif kind != 0:
            raise IOError('bad PNG filter type %d' % kind)
        rows.append(bytes(row))
        prev = row
    return rows


class Image(object):
    def __init__(self, mode, size, rows, format=None):
        self.mode = mode
        self.size = size
        self.width, self.height = size
        self.format = format
        self._rows = rows

    def resize(self, size, resample=NEAREST):
        """A copy scaled to size (nearest pixel; the filter is accepted for
        interface compatibility)."""
        new_w, new_h = int(size[0]), int(size[1])
        if new_w < 1 or new_h < 1:
            raise ValueError('height and width must be > 0')
        bpp = _CHANNELS[_TYPES[self.mode]]
        old_w, old_h = self.size
        columns = [(x * old_w // new_w) * bpp for x in range(new_w)]
        rows = []
        cache = {}
        for y in range(new_h):
            sy = y * old_h // new_h
            if sy not in cache:
                src = self._rows[sy]
                cache[sy] = b''.join(src[c:c + bpp] for c in columns)
            rows.append(cache[sy])
        return Image(self.mode, (new_w, new_h), rows)

    def save(self, fp, format=None):
        if format is not None and format.upper() != 'PNG':
            raise IOError('cannot write mode %s as %s' % (self.mode, format))
        raw = b''.join(b'\x00' + row for row in self._rows)
        header = struct.pack('>IIBBBBB', self.width, self.height, 8,
                             _TYPES[self.mode], 0, 0, 0)
        data = (_SIGNATURE + _chunk(b'IHDR', header) +
                _chunk(b'IDAT', zlib.compress(raw, 6)) + _chunk(b'IEND', b''))
        if hasattr(fp, 'write'):
            fp.write(data)
        else:
            with __builtin__.open(fp, 'wb') as f:
                f.write(data)

    def tobytes(self):
        return b''.join(self._rows)


def _chunk(kind, data):
    body = kind + data
    return (struct.pack('>I', len(data)) + body +
            struct.pack('>I', zlib.crc32(body) & 0xffffffff))


def open(fp, mode='r'):
    if hasattr(fp, 'read'):
        data = fp.read()
    else:
        with __builtin__.open(fp, 'rb') as f:
            data = f.read()
    if not data.startswith(_SIGNATURE):
        raise IOError('cannot identify image file')
    pos = len(_SIGNATURE)
    header = None
    idat = []
    while pos + 8 <= len(data):
        length, kind = struct.unpack('>I4s', data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if len(body) != length:
            raise IOError('truncated PNG chunk')
        pos += 12 + length
        if kind == b'IHDR':
            header = struct.unpack('>IIBBBBB', body[:13])
        elif kind == b'IDAT':
            idat.append(body)
        elif kind == b'IEND':
            break
    if header is None or not idat:
        raise IOError('cannot identify image file')
    width, height, depth, ctype, _, _, interlace = header
    if depth != 8 or ctype not in _CHANNELS or interlace:
        raise IOError('unsupported PNG layout')
    if width < 1 or height < 1:
        raise IOError('bad PNG size')
    try:
        raw = bytearray(zlib.decompress(b''.join(idat)))
    except zlib.error:
        raise IOError('corrupt PNG data')
    rows = _unfilter(raw, width, height, _CHANNELS[ctype])
    return Image(_MODES[ctype], (width, height), rows, 'PNG')


def new(mode, size, color=0):
    if mode not in _TYPES:
        raise ValueError('unsupported mode %s' % mode)
    bpp = _CHANNELS[_TYPES[mode]]
    if isinstance(color, int):
        color = (color,) * bpp
    pixel = bytes(bytearray(list(color)[:bpp]))
    return Image(mode, tuple(size), [pixel * size[0]] * size[1])
