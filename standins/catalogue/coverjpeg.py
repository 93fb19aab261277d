"""Cover pictures of the sample catalogue: 600x900 JPEG files (about
100 KB, like real posters: a gradient, bands and grain), encoded by cjpeg
and kept in a cache folder, so each is made once per build tree."""
import operator
import os
import random
import subprocess
import tempfile

WIDTH, HEIGHT = 600, 900
GRAIN = 30
VERSION = 1


def _ppm(seed):
    rnd = random.Random(seed)
    grain = [bytearray(rnd.randrange(GRAIN) for _ in range(WIDTH * 3))
             for _ in range(61)]
    top = [rnd.randrange(20, 150) for _ in range(3)]
    bottom = [rnd.randrange(20, 150) for _ in range(3)]
    band = rnd.randrange(80, 600)
    xs = [x / float(WIDTH) for x in range(WIDTH)]
    rows = []
    for y in range(HEIGHT):
        t = y / float(HEIGHT)
        r, g, b = [int(a + (z - a) * t) for a, z in zip(top, bottom)]
        base = bytearray(''.join(chr(r + int(40 * x)) + chr(g) +
                                 chr(b + int(40 * (1 - x))) for x in xs))
        if band < y < band + 80 or 780 < y < 800:
            base = bytearray(255 - GRAIN - v for v in base)
        rows.append(bytearray(map(operator.add, base,
                                  grain[(y * 7) % len(grain)])))
    return 'P6\n%d %d\n255\n' % (WIDTH, HEIGHT) + ''.join(str(r)
                                                          for r in rows)


def encode(seed):
    """The JPEG data of cover number seed."""
    proc = subprocess.Popen(['cjpeg', '-quality', '85', '-optimize'],
                            stdin=subprocess.PIPE, stdout=subprocess.PIPE)
    data = proc.communicate(_ppm(seed))[0]
    if proc.returncode != 0 or not data.startswith('\xff\xd8'):
        raise RuntimeError('cjpeg failed (%s)' % proc.returncode)
    return data


def cached(folder, seed):
    """Path of cover number seed in folder, made when missing (written to
    a temporary name first, so processes sharing the folder never read half
    a file)."""
    path = os.path.join(folder, 'cover-v%d-%d.jpg' % (VERSION, seed))
    if not os.path.isfile(path):
        if not os.path.isdir(folder):
            try:
                os.makedirs(folder)
            except OSError:
                pass
        fd, tmp = tempfile.mkstemp(dir=folder, suffix='.part')
        with os.fdopen(fd, 'wb') as f:
            f.write(encode(seed))
        os.rename(tmp, path)
    return path
