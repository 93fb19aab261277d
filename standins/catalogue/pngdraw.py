"""Small PNG writer for generated pictures (covers, skin images)."""
import struct
import zlib


def _chunk(kind, data):
    body = kind + data
    return (struct.pack('>I', len(data)) + body +
            struct.pack('>I', zlib.crc32(body) & 0xffffffff))


def encode(width, height, rows, alpha=False):
    """Encode rows (byte strings of width * 3 or 4 bytes) as a PNG."""
    raw = b''.join(b'\x00' + bytes(row) for row in rows)
    header = struct.pack('>IIBBBBB', width, height, 8, 6 if alpha else 2,
                         0, 0, 0)
    return (b'\x89PNG\r\n\x1a\n' + _chunk(b'IHDR', header) +
            _chunk(b'IDAT', zlib.compress(raw, 6)) + _chunk(b'IEND', b''))


def pixel(rgb, alpha=None):
    values = list(rgb) + ([] if alpha is None else [alpha])
    return bytes(bytearray(values))


def banded(width, height, bands, alpha=False):
    """A picture of horizontal bands: bands is a list of (rows, row bytes)
    filled top to bottom; the last band repeats to the bottom edge."""
    rows = []
    for count, row in bands:
        rows.extend([row] * count)
    while len(rows) < height:
        rows.append(bands[-1][1])
    return encode(width, height, rows[:height], alpha)


def shape(width, height, inside, fg, bg=(0, 0, 0), bg_alpha=0):
    """A picture with RGBA pixels: fg where inside(x, y) is true, else a
    (by default transparent) background."""
    on = pixel(fg, 255)
    off = pixel(bg, bg_alpha)
    rows = []
    for y in range(height):
        rows.append(b''.join(on if inside(x, y) else off
                             for x in range(width)))
    return encode(width, height, rows, alpha=True)
