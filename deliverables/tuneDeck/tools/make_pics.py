#!/usr/bin/env python3
"""Draw the panel's icons into ../pics as small RGBA PNG files.

Each entry icon is a rounded tile in its own colour with a two-letter
label; the arrows, the focus marker and the blank tile are drawn apart.
Run again after changing the table; the PNGs are committed.
"""
import os
import struct
import zlib

SIZE = 48

# 5x7 glyphs, one string of five bits per row.
FONT = {
    'A': '01110 10001 10001 11111 10001 10001 10001',
    'B': '11110 10001 10001 11110 10001 10001 11110',
    'C': '01111 10000 10000 10000 10000 10000 01111',
    'D': '11110 10001 10001 10001 10001 10001 11110',
    'E': '11111 10000 10000 11110 10000 10000 11111',
    'F': '11111 10000 10000 11110 10000 10000 10000',
    'G': '01111 10000 10000 10111 10001 10001 01111',
    'H': '10001 10001 10001 11111 10001 10001 10001',
    'I': '01110 00100 00100 00100 00100 00100 01110',
    'K': '10001 10010 10100 11000 10100 10010 10001',
    'L': '10000 10000 10000 10000 10000 10000 11111',
    'M': '10001 11011 10101 10101 10001 10001 10001',
    'N': '10001 11001 10101 10011 10001 10001 10001',
    'O': '01110 10001 10001 10001 10001 10001 01110',
    'P': '11110 10001 10001 11110 10000 10000 10000',
    'R': '11110 10001 10001 11110 10100 10010 10001',
    'S': '01111 10000 10000 01110 00001 00001 11110',
    'T': '11111 00100 00100 00100 00100 00100 00100',
    'U': '10001 10001 10001 10001 10001 10001 01110',
    'V': '10001 10001 10001 10001 10001 01010 00100',
    'W': '10001 10001 10001 10101 10101 11011 10001',
    'X': '10001 10001 01010 00100 01010 10001 10001',
    '+': '00000 00100 00100 11111 00100 00100 00000',
    '-': '00000 00000 00000 11111 00000 00000 00000',
    '?': '01110 10001 00001 00110 00100 00000 00100',
}

# file name: (label, colour)
ICONS = {
    'chip.png': ('CA', (200, 120, 20)),
    'sw.png': ('SW', (40, 110, 200)),
    'ID_devicemanager.png': ('DM', (90, 90, 160)),
    'ID_plugins.png': ('PL', (30, 150, 90)),
    'ID_osdgui.png': ('OS', (150, 60, 170)),
    'ID_remote.png': ('RC', (180, 50, 50)),
    'ID_network.png': ('NW', (20, 140, 160)),
    'ID_restart.png': ('RS', (210, 90, 40)),
    'ID_info.png': ('I?', (60, 100, 220)),
    'ID_swupdate.png': ('UP', (40, 160, 200)),
    'ID_backup.png': ('BK', (110, 140, 40)),
    'ID_restorebackup.png': ('RB', (140, 110, 40)),
    'ID_flash.png': ('FL', (220, 170, 20)),
    'ID_box.png': ('IP', (120, 80, 50)),
    'ID_extenseionmanagment.png': ('EX', (70, 130, 110)),
    'ID_packetmanagment.png': ('PK', (100, 70, 140)),
    'ID_pluginlist.png': ('LS', (30, 120, 60)),
    'ID_pluginsdownload.png': ('DL', (20, 170, 110)),
    'ID_pluginsuninstall.png': ('UN', (170, 80, 100)),
    'ID_pluginsremove.png': ('RM', (200, 40, 80)),
    'ID_settings.png': ('ST', (110, 110, 110)),
    'ID_videooutput.png': ('TV', (60, 60, 200)),
    'ID_delete.png': ('X-', (190, 30, 30)),
    'ID_keyboard.png': ('KB', (150, 120, 90)),
    'ID_networkmountssetup.png': ('NM', (30, 110, 140)),
    'ID_mountmanager.png': ('MM', (80, 120, 170)),
    'ID_hddInitialization.png': ('HD', (160, 100, 30)),
    'ID_hddfscheck.png': ('FS', (130, 150, 60)),
}


def png(width, height, pixels):
    """Encode rows of (r, g, b, a) tuples as a PNG file's bytes."""
    raw = b''.join(b'\0' + bytes(c for px in row for c in px) for row in pixels)

    def chunk(kind, data):
        body = kind + data
        return (struct.pack('>I', len(data)) + body +
                struct.pack('>I', zlib.crc32(body) & 0xffffffff))

    header = struct.pack('>IIBBBBB', width, height, 8, 6, 0, 0, 0)
    return (b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', header) +
            chunk(b'IDAT', zlib.compress(raw, 9)) + chunk(b'IEND', b''))


def canvas():
    return [[(0, 0, 0, 0)] * SIZE for _ in range(SIZE)]


def tile(img, colour, radius=8):
    """Fill a rounded square with a darker rim."""
    rim = tuple(c // 2 for c in colour)
    for y in range(2, SIZE - 2):
        for x in range(2, SIZE - 2):
            dx = max(2 + radius - x, x - (SIZE - 3 - radius), 0)
            dy = max(2 + radius - y, y - (SIZE - 3 - radius), 0)
            d2 = dx * dx + dy * dy
            if d2 > radius * radius:
                continue
            edge = (x in (2, SIZE - 3) or y in (2, SIZE - 3) or
                    d2 > (radius - 2) ** 2)
            img[y][x] = rim + (255,) if edge else colour + (255,)


def text(img, label, scale=3):
    width = len(label) * 5 * scale + (len(label) - 1) * scale
    x0 = (SIZE - width) // 2
    y0 = (SIZE - 7 * scale) // 2
    for i, ch in enumerate(label):
        rows = FONT[ch].split()
        for gy, row in enumerate(rows):
            for gx, bit in enumerate(row):
                if bit != '1':
                    continue
                for sy in range(scale):
                    for sx in range(scale):
                        x = x0 + i * 6 * scale + gx * scale + sx
                        img[y0 + gy * scale + sy][x] = (255, 255, 255, 255)


def triangle(pointing_up):
    img = canvas()
    for y in range(10, 38):
        half = (y - 10) * 18 // 28 if pointing_up else (37 - y) * 18 // 28
        for x in range(SIZE // 2 - half, SIZE // 2 + half + 1):
            img[y][x] = (230, 230, 230, 255)
    return img


def marker():
    """A filled right-pointing wedge shown beside the focused list."""
    img = canvas()
    for x in range(12, 40):
        half = (40 - x) * 16 // 28
        for y in range(SIZE // 2 - half, SIZE // 2 + half + 1):
            img[y][x] = (250, 200, 0, 255)
    return img


def main():
    out = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'pics')
    images = {}
    for name, (label, colour) in ICONS.items():
        img = canvas()
        tile(img, colour)
        text(img, label)
        images[name] = img
    images['blank.png'] = canvas()
    images['up.png'] = triangle(True)
    images['down.png'] = triangle(False)
    images['marker.png'] = marker()
    for name, img in sorted(images.items()):
        with open(os.path.join(out, name), 'wb') as f:
            f.write(png(SIZE, SIZE, img))


if __name__ == '__main__':
    main()
