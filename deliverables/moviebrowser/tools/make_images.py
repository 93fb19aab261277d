#!/usr/bin/python2.7
"""Draws the movie browser's skin pictures into skin/images/.

Run after changing a picture here; the PNG files are kept in the tree.
"""
import math
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, '..', '..', '..', 'standins', 'catalogue'))
import pngdraw  # noqa: E402

OUT = os.path.join(HERE, '..', 'skin', 'images')

WHITE = (235, 235, 235)
ORANGE = (240, 150, 30)
GREEN = (70, 190, 90)
GREY = (120, 120, 120)
BLUE = (60, 130, 220)
YELLOW = (245, 200, 40)
RED = (220, 60, 50)
FRAME = (120, 150, 210)


def circle(cx, cy, r):
    return lambda x, y: (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def ring(cx, cy, r, w):
    return lambda x, y: (r - w) ** 2 <= (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def rect(x0, y0, x1, y1):
    return lambda x, y: x0 <= x < x1 and y0 <= y < y1


def union(*parts):
    return lambda x, y: any(p(x, y) for p in parts)


def star(cx, cy, r_out, r_in, points=5):
    corners = []
    for i in range(points * 2):
        r = r_out if i % 2 == 0 else r_in
        a = math.pi / points * i - math.pi / 2
        corners.append((cx + r * math.cos(a), cy + r * math.sin(a)))

    def inside(x, y):
        hit = False
        j = len(corners) - 1
        for i in range(len(corners)):
            xi, yi = corners[i]
            xj, yj = corners[j]
            if (yi > y) != (yj > y) and \
                    x < (xj - xi) * (y - yi) / (yj - yi) + xi:
                hit = not hit
            j = i
        return hit
    return inside


def triangle_right(x0, y0, x1, y1):
    mid = (y0 + y1) / 2.0
    half = (y1 - y0) / 2.0

    def inside(x, y):
        if not x0 <= x < x1:
            return False
        return abs(y - mid) <= half * (1 - float(x - x0) / (x1 - x0))
    return inside


# 5x7 letters for the quality flags.
LETTERS = {
    'H': ['10001', '10001', '10001', '11111', '10001', '10001', '10001'],
    'D': ['11110', '10001', '10001', '10001', '10001', '10001', '11110'],
    'L': ['10000', '10000', '10000', '10000', '10000', '10000', '11111'],
    'Q': ['01110', '10001', '10001', '10001', '10101', '10010', '01101'],
    'C': ['01111', '10000', '10000', '10000', '10000', '10000', '01111'],
}


def text(word, x0, y0, scale):
    def inside(x, y):
        col = (x - x0) // scale
        row = (y - y0) // scale
        if row < 0 or row >= 7 or col < 0:
            return False
        letter, sub = divmod(col, 6)
        if letter >= len(word) or sub >= 5:
            return False
        return LETTERS[word[letter]][row][sub] == '1'
    return inside


def badge(word, color):
    w, h = 60, 30
    body = rect(0, 0, w, h)
    letters = text(word, 6, 4, 3)
    on = pngdraw.pixel(color, 255)
    ink = pngdraw.pixel((20, 20, 20), 255)
    rows = []
    for y in range(h):
        rows.append(b''.join(ink if letters(x, y) else on
                             if body(x, y) else pngdraw.pixel((0, 0, 0), 0)
                             for x in range(w)))
    return pngdraw.encode(w, h, rows, alpha=True)


PICTURES = {
    'bullet.png': lambda: pngdraw.shape(20, 20, circle(10, 10, 6), ORANGE),
    'watched.png': lambda: pngdraw.shape(30, 30, circle(15, 15, 11), GREEN),
    'unwatched.png': lambda: pngdraw.shape(30, 30, ring(15, 15, 11, 3),
                                           WHITE),
    'blank.png': lambda: pngdraw.shape(4, 4, lambda x, y: False, WHITE),
    'nocover.png': lambda: pngdraw.shape(
        330, 495, union(rect(0, 0, 330, 6), rect(0, 489, 330, 495),
                        rect(0, 0, 6, 495), rect(324, 0, 330, 495),
                        ring(165, 247, 70, 8)), GREY, (40, 40, 40), 255),
    'cc.png': lambda: badge('CC', WHITE),
    'flags/hd.png': lambda: badge('HD', GREEN),
    'flags/lq.png': lambda: badge('LQ', YELLOW),
    'id_roll.png': lambda: pngdraw.shape(
        100, 100, union(ring(50, 50, 45, 8), triangle_right(38, 28, 75, 72)),
        BLUE),
    'id_popular.png': lambda: pngdraw.shape(100, 100, star(50, 52, 45, 18),
                                            YELLOW),
    'id_imdb.png': lambda: pngdraw.shape(
        100, 100, union(rect(5, 30, 95, 36), rect(5, 64, 95, 70),
                        rect(5, 30, 11, 70), rect(89, 30, 95, 70),
                        star(50, 50, 16, 7)), YELLOW),
    'id_logo.png': lambda: pngdraw.shape(
        100, 100, union(ring(50, 50, 45, 6), rect(25, 47, 75, 53)), GREY),
    'id_genres.png': lambda: pngdraw.shape(
        100, 100, union(rect(10, 15, 45, 45), rect(55, 15, 90, 45),
                        rect(10, 55, 45, 85), rect(55, 55, 90, 85)), ORANGE),
    'id_favorites.png': lambda: pngdraw.shape(
        100, 100, union(circle(33, 38, 20), circle(67, 38, 20),
                        lambda x, y: y >= 38 and abs(x - 50) <= (88 - y) * 0.95
                        and y <= 88), RED),
    'menu_back.png': lambda: pngdraw.shape(
        8, 8, lambda x, y: True, (25, 25, 35)),
    # The pop-up menu's frame: a light rim around the menu's own panel,
    # which the skin lays over its middle.
    'menu_frame.png': lambda: pngdraw.shape(
        510, 410, lambda x, y: not rect(5, 5, 505, 405)(x, y), FRAME),
}


def main():
    for name, draw in sorted(PICTURES.items()):
        path = os.path.join(OUT, name)
        if not os.path.isdir(os.path.dirname(path)):
            os.makedirs(os.path.dirname(path))
        with open(path, 'wb') as f:
            f.write(draw())
        print 'wrote', os.path.relpath(path, os.path.join(HERE, '..'))


if __name__ == '__main__':
    main()
