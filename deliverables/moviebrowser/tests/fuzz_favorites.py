"""Random favourites files against the real favourites screen, for a bounded
time (FUZZ_SECONDS, default 12; FUZZ_SEED repeats a run).

Each round writes a file mixing well-formed lines, lines with the wrong
number of fields, blank lines, stray bytes and line ends, opens the
favourites screen, then removes and adds titles. After every step: nothing
escaped to the UI loop, the screen shows exactly the well-formed lines, and
the file reads back as the shown titles plus the other lines it had.
"""
import os
import random
import sys
import time
import unittest

import listharness as h

main = h.main
SEP = '|||'
ALPHABET = ['a', 'B', ' ', '\t', '|', '||', SEP, '\n', '\r', '\r\n', '\x00',
            '\xff', '999', 'tt01', '/', '..', '\xc3\xa9']


def reference_parse(text):
    rows, others = [], []
    for line in text.split('\n'):
        if line.endswith('\r'):
            line = line[:-1]
        if not line.strip():
            continue
        parts = line.split(SEP)
        if len(parts) == 19:
            rows.append(tuple(parts[1:]))
        else:
            others.append(line)
    return rows, others


def written(fields):
    """A field of a well-formed line as a rewrite puts it back."""
    return tuple(f.replace('\r', ' ').rstrip('|') for f in fields)


class Fuzz(object):
    def __init__(self, rnd):
        self.rnd = rnd

    def text(self, limit=12):
        return ''.join(self.rnd.choice(ALPHABET)
                       for _ in range(self.rnd.randint(0, limit)))

    def plain(self):
        return ''.join(self.rnd.choice('abcxyz 019') for _ in
                       range(self.rnd.randint(1, 8))).strip() or 'x'

    def line(self):
        kind = self.rnd.random()
        if kind < 0.6:
            n = 18
        elif kind < 0.8:
            n = self.rnd.randint(0, 25)
        else:
            return self.text(60)
        field = self.plain if self.rnd.random() < 0.7 else self.text
        return '999' + ''.join(SEP + field() for _ in range(n))

    def file(self):
        lines = [self.line() for _ in range(self.rnd.randint(0, 8))]
        ends = ['\n', '\n', '\n', '\r\n', '\n\n']
        text = ''.join(l + self.rnd.choice(ends) for l in lines)
        if text and self.rnd.random() < 0.2:
            text = text[:-1]
        return text


class FavoritesFuzz(unittest.TestCase):
    def test_random_files(self):
        seed = int(os.environ.get('FUZZ_SEED', int(time.time())))
        seconds = float(os.environ.get('FUZZ_SECONDS', '12'))
        sys.stdout.write('favourites fuzz seed %d\n' % seed)
        rnd = random.Random(seed)
        fuzz = Fuzz(rnd)
        end = time.time() + seconds
        rounds = 0
        while time.time() < end:
            rounds += 1
            self.round(fuzz, rnd)
        sys.stdout.write('favourites fuzz: %d rounds\n' % rounds)
        self.assertGreater(rounds, 0)

    def round(self, fuzz, rnd):
        folders = h.Folders()
        path = folders.favorites
        text = fuzz.file()
        with open(path, 'wb') as f:
            f.write(text)
        session = h.new_session()
        s = session.open(main.QTVmain, 'FAVVVV', '', 'FAVVVV', 1)
        h.LOOP.advance(60)
        rows, others = reference_parse(text)
        self.check(s, rows, text)
        for _ in range(rnd.randint(0, 4)):
            if s.closed:
                break
            removed = rnd.random() < 0.6
            if removed:
                if s['list'].count():
                    s['list'].index = rnd.randint(0, s['list'].count() - 1)
                s.removeFromFAV()
            else:
                for name in ('yts_url', 'naslov', 'plot', 'what'):
                    setattr(s, name, fuzz.text())
                s.addToFAV()
            if os.path.exists(path):
                with open(path, 'rb') as f:
                    now = f.read()
                new_rows, new_others = reference_parse(now)
                self.assertEqual(new_others, others, repr((text, now)))
                if not s.closed and removed:
                    self.assertEqual(new_rows, [written(r[1:]) for r in
                                                s['list'].list], repr(now))
            self.assertFalse(os.path.exists(path + '.tmp'))
        if not s.closed:
            s.close()
        h.settle(s)
        self.assertEqual(h.LOOP.errors, [], repr(text))

    def check(self, s, rows, text):
        self.assertEqual(h.LOOP.errors, [], repr(text))
        shown = [tuple(r[1:]) for r in s['list'].list]
        self.assertEqual(shown, rows, repr(text))
        self.assertEqual(s.broj, len(rows))


def tearDownModule():
    h.stop_service()


if __name__ == '__main__':
    unittest.main()
