"""Advance widths of the UI fonts, read from their TrueType files.

The box draws "Regular" with DejaVu Sans and "Bold" with DejaVu Sans Bold
(the same files the browser page serves). A font's widths come from its
cmap (format 4 or 12), hhea/hmtx and head.unitsPerEm, with the pair
kerning of its kern table, as FreeType and the browser apply it.
"""
import os
import struct

FONT_DIR = '/usr/share/fonts/truetype/dejavu'
FONTS = {'Regular': 'DejaVuSans.ttf', 'Bold': 'DejaVuSans-Bold.ttf'}
# Line height of a text as the page draws it (CSS "normal" for DejaVu Sans
# is ascender + descender, about 1.164 em).


class FontError(Exception):
    pass


def _u16(data, at):
    return struct.unpack_from('>H', data, at)[0]


def _u32(data, at):
    return struct.unpack_from('>I', data, at)[0]


def _i16(data, at):
    return struct.unpack_from('>h', data, at)[0]


class Font(object):
    def __init__(self, path):
        with open(path, 'rb') as f:
            data = f.read()
        self.path = path
        try:
            tables = self._tables(data)
            head, hhea, hmtx, cmap = (tables[t] for t in ('head', 'hhea', 'hmtx', 'cmap'))
            self.units = _u16(data, head + 18)
            self.ascender = _i16(data, hhea + 4)
            self.descender = _i16(data, hhea + 6)
            count = _u16(data, hhea + 34)
            self.advances = [_u16(data, hmtx + 4 * i) for i in range(count)]
            self.glyphs = self._cmap(data, cmap)
            self.kerning = self._kern(data, tables['kern']) if 'kern' in tables else {}
        except (KeyError, struct.error) as e:
            raise FontError('%s: not a usable TrueType font (%s)' % (path, e))
        if not self.units or not self.advances:
            raise FontError('%s: no metrics' % path)

    @staticmethod
    def _tables(data):
        count = _u16(data, 4)
        out = {}
        for i in range(count):
            rec = 12 + 16 * i
            out[data[rec:rec + 4].decode('latin-1')] = _u32(data, rec + 8)
        return out

    @staticmethod
    def _cmap(data, cmap):
        """Code point -> glyph, from the best Unicode subtable."""
        best = None
        for i in range(_u16(data, cmap + 2)):
            rec = cmap + 4 + 8 * i
            platform, encoding = _u16(data, rec), _u16(data, rec + 2)
            sub = cmap + _u32(data, rec + 4)
            fmt = _u16(data, sub)
            unicode_table = platform == 0 or (platform == 3 and encoding in (1, 10))
            if unicode_table and fmt in (4, 12) and (best is None or fmt > best[0]):
                best = (fmt, sub)
        if best is None:
            raise FontError('no Unicode cmap of format 4 or 12')
        fmt, sub = best
        glyphs = {}
        if fmt == 12:
            for g in range(_u32(data, sub + 12)):
                start, end, first = struct.unpack_from('>III', data, sub + 16 + 12 * g)
                for c in range(start, end + 1):
                    glyphs[c] = first + c - start
            return glyphs
        segs = _u16(data, sub + 6) // 2
        ends = sub + 14
        starts = ends + 2 * segs + 2
        deltas = starts + 2 * segs
        offsets = deltas + 2 * segs
        for s in range(segs):
            start, end = _u16(data, starts + 2 * s), _u16(data, ends + 2 * s)
            delta, offset = _u16(data, deltas + 2 * s), _u16(data, offsets + 2 * s)
            for c in range(start, min(end, 0xfffe) + 1):
                if offset == 0:
                    g = (c + delta) & 0xffff
                else:
                    g = _u16(data, offsets + 2 * s + offset + 2 * (c - start))
                    g = (g + delta) & 0xffff if g else 0
                glyphs[c] = g
        return glyphs

    @staticmethod
    def _kern(data, kern):
        """(left glyph, right glyph) -> adjustment, from the horizontal
        format 0 subtables of a kern table (version 0)."""
        pairs = {}
        at = kern + 4
        for _ in range(_u16(data, kern + 2)):
            length, coverage = _u16(data, at + 2), _u16(data, at + 4)
            if coverage >> 8 == 0 and coverage & 1:
                for i in range(_u16(data, at + 6)):
                    rec = at + 14 + 6 * i
                    pairs[(_u16(data, rec), _u16(data, rec + 2))] = _i16(data, rec + 4)
            at += length
        return pairs

    def glyph(self, char):
        return self.glyphs.get(ord(char), 0)

    def advance(self, char):
        return self.advances[min(self.glyph(char), len(self.advances) - 1)]

    def width(self, text, size):
        """Width in pixels of one line of text at a pixel size."""
        units = 0
        previous = None
        for c in text:
            g = self.glyph(c)
            units += self.advances[min(g, len(self.advances) - 1)]
            if previous is not None:
                units += self.kerning.get((previous, g), 0)
            previous = g
        return units * float(size) / self.units

    def line_height(self, size):
        return (self.ascender - self.descender) * float(size) / self.units


_loaded = {}


def get(face):
    """The font of a skin face name ("Regular", "Bold"); other names draw
    as Regular, as on the page."""
    name = FONTS.get(face, FONTS['Regular'])
    if name not in _loaded:
        _loaded[name] = Font(os.path.join(FONT_DIR, name))
    return _loaded[name]
