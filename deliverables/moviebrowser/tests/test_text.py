# -*- coding: utf-8 -*-
"""Non-ASCII text on the real main.so: catalogue rows that come as
unicode, their covers in the cache, the favourites file's bytes through
add, list and remove, keyboard input and error messages."""
import os
import unittest

import listharness as h

main = h.main
TITLES = [u'Amélie à Paris', u'Война и мир', u'Ἰλιάς', u'千と千尋',
          u'Party 🎉']
LONG = u'x' * 199 + u'Ж'  # the 200-byte cut falls inside the last letter


def unicode_rows(rows):
    """The rows with every text as unicode and non-ASCII titles."""
    out = []
    for i, row in enumerate(rows):
        row = [f.decode('utf-8') if isinstance(f, str) else f for f in row]
        if row[16] != 'id_next':
            title = LONG if i == 19 else TITLES[i % len(TITLES)] + u' %d' % i
            row[2] = title
            row[3] = title + u' (%s)' % row[6]
        out.append(tuple(row))
    return out


class UnicodeWrapper(object):
    def __init__(self, real):
        self.real = real

    def __getattr__(self, name):
        return getattr(self.real, name)

    def _get_movies(self, *args):
        return unicode_rows(self.real._get_movies(*args))


class TextCase(unittest.TestCase):
    def setUp(self):
        self.folders = h.Folders()
        self.session = h.new_session()
        self.patch = h.Patch('WRAPPER', UnicodeWrapper(main.WRAPPER))
        self.patch.__enter__()

    def tearDown(self):
        self.patch.__exit__()
        self.assertEqual(h.LOOP.errors, [])

    def movie_list(self, title='Latest', searchtext=''):
        s = self.session.open(main.QTVmain, title, '', 'movies', 1,
                              genre='', publish_year='', minimal_rating='',
                              order='', searchtext=searchtext)
        h.settle(s)
        return s

    def favorites(self):
        s = self.session.open(main.QTVmain, 'FAVVVV', '', 'FAVVVV', 1)
        h.LOOP.advance(60)
        h.settle(s)
        return s

    def read_favorites(self):
        with open(self.folders.favorites, 'rb') as f:
            return f.read()


class UnicodeRowsTest(TextCase):
    def test_rows_shown_and_covers_cached_under_whole_characters(self):
        s = self.movie_list()
        for i in (1, 4, 19):
            s['list'].index = i
            h.settle(s)
            title = LONG if i == 19 else TITLES[i % len(TITLES)] + u' %d' % i
            expect = s['list'].list[i][3]
            self.assertEqual(type(s.naslov_sa_godinom), str)
            self.assertEqual(s.naslov_sa_godinom, expect)
            self.assertTrue(expect.startswith(title.encode('utf-8')))
            self.assertTrue(s['video_plot'].getText().startswith(
                s.naslov), s['video_plot'].getText())
            self.assertEqual(h.picture_path(s),
                             self.folders.cache + s.naslov_sa_godinom[:200]
                             .decode('utf-8', 'ignore').encode('utf-8') +
                             '_c.jpg' if i == 19 else
                             self.folders.cache + expect + '_c.jpg')
        names = os.listdir(self.folders.cache)
        for name in names:
            name.decode('utf-8')  # every name is whole UTF-8
        self.assertIn('x' * 199 + '_c.jpg', names)
        self.assertEqual(s['subTitle'].getText(), 'Count: 20 / 20')


class FavoritesBytesTest(TextCase):
    def test_add_list_remove_keep_the_bytes(self):
        other = 'kept as it was: Ünïcödé ||| line\n'
        with open(self.folders.favorites, 'wb') as f:
            f.write(other)
        s = self.movie_list()
        for i in (1, 3):
            s['list'].index = i
            h.settle(s)
            s.addToFAV()
            self.assertEqual(h.notice(s)[:2],
                             (s.naslov, 'was added to the favorites'))
        s.addToFAV()
        self.assertEqual(h.notice(s)[:2], (s.naslov_sa_godinom,
                                           'already exists in favorites'))
        added = self.read_favorites()
        lines = added.splitlines(True)
        self.assertEqual(lines[0], other)
        self.assertIn('|||' + TITLES[1].encode('utf-8') + ' 1|||', lines[1])
        self.assertIn('|||' + TITLES[3].encode('utf-8') + ' 3|||', lines[2])
        s.close()

        f = self.favorites()
        self.assertEqual([r[2] for r in f['list'].list],
                         [TITLES[1].encode('utf-8') + ' 1',
                          TITLES[3].encode('utf-8') + ' 3'])
        f['list'].index = 0
        f.removeFromFAV()
        self.assertEqual(h.notice(f)[:2], (TITLES[1].encode('utf-8') + ' 1',
                                           'was removed from the favorites'))
        # The rewrite keeps the other title's line and the foreign line
        # byte for byte.
        self.assertEqual(sorted(self.read_favorites().splitlines(True)),
                         sorted([lines[2], other]))
        h.settle(f)


class InputAndErrorsTest(TextCase):
    def test_unicode_keyboard_text_and_screen_title(self):
        s = self.movie_list(title=u'Suche: Überraschung', searchtext=u'Escape')
        self.assertEqual((type(s.searchtext), s.searchtext), (str, 'Escape'))
        self.assertEqual(s.naslovScreena, 'Suche: Überraschung')
        self.assertEqual(s.getTitle(), 'Suche: Überraschung')

    def test_unicode_error_message_is_shown(self):
        class Failing(UnicodeWrapper):
            def _get_movies(self, *args):
                raise ValueError(u'Каталог недоступен')
        with h.Patch('WRAPPER', Failing(main.WRAPPER)):
            s = self.session.open(main.QTVmain, 'Latest', '', 'movies', 1,
                                  genre='', publish_year='',
                                  minimal_rating='', order='',
                                  searchtext='')
            h.LOOP.advance(60)
            self.assertEqual(h.notice(s)[:3], ('Error', 'Каталог недоступен',
                                               'error'))
            h.settle(s)


if __name__ == '__main__':
    unittest.main()
