"""Favourites on the real main.so: adding from a movie list, the
favourites screen, removing, and the file's layout and safety."""
import os
import unittest

import listharness as h

main = h.main
FIELDS = ('id', 'naslov', 'naslov_sa_godinom', 'imdb_id', 'imdb_rating',
          'godina', 'runtime', 'yts_url', 'yt_trailer_code', 'jezik', 'cover',
          'plot', 'genres', 'original_title', 'turkish_title', 'kvaliteta',
          'imdb_percent', 'what')


def line_of(values):
    return '999' + ''.join('|||' + v for v in values) + '\n'


def row_values(n, **override):
    values = dict((f, '%s-%d' % (f, n)) for f in FIELDS)
    values['yts_url'] = 'http://127.0.0.1/movie/m%d' % n
    values.update(override)
    return [values[f] for f in FIELDS]


class FavoritesCase(unittest.TestCase):
    def setUp(self):
        self.folders = h.Folders()
        self.path = self.folders.favorites
        self.session = h.new_session()

    def tearDown(self):
        self.assertEqual(h.LOOP.errors, [])

    def movie_list(self):
        s = self.session.open(main.QTVmain, 'Latest', '', 'movies', 1,
                              genre='', publish_year='', minimal_rating='',
                              order='', searchtext='')
        h.settle(s)
        return s

    def favorites(self):
        s = self.session.open(main.QTVmain, 'FAVVVV', '', 'FAVVVV', 1)
        h.LOOP.advance(60)
        h.settle(s)
        return s

    def write(self, text):
        with open(self.path, 'w') as f:
            f.write(text)

    def read(self):
        with open(self.path) as f:
            return f.read()


class AddTest(FavoritesCase):
    def test_add_creates_one_line_then_refuses_duplicate(self):
        s = self.movie_list()
        s['list'].index = 2
        self.session.press('green')
        expect = line_of([str(getattr(s, f)).strip() for f in FIELDS])
        self.assertEqual(self.read(), expect)
        self.assertEqual(h.notice(s)[:2], (s.naslov,
                                           'was added to the favorites'))
        s.cacheDialog.stop()
        self.session.press('green')
        self.assertEqual(self.read(), expect)
        self.assertEqual(h.notice(s)[:2], (s.naslov_sa_godinom,
                                           'already exists in favorites'))
        h.settle(s)

    def test_add_keeps_lines_apart_and_the_paging_row_out(self):
        self.write(line_of(row_values(1))[:-1])  # last line end lost
        s = self.movie_list()
        s['list'].index = 20
        s.addToFAV()
        self.assertEqual(self.read(), line_of(row_values(1))[:-1])
        s['list'].index = 0
        s.addToFAV()
        lines = self.read().split('\n')
        self.assertEqual(len(lines), 3)
        self.assertEqual(lines[0] + '\n', line_of(row_values(1)))
        self.assertEqual(len(lines[1].split('|||')), 19)
        h.settle(s)

    def test_unsafe_field_is_written_on_one_line(self):
        s = self.movie_list()
        s.plot = 'two\nlines ||| and\r\nmore|'
        s.addToFAV()
        line = self.read()
        self.assertEqual(line.count('\n'), 1)
        parts = line[:-1].split('|||')
        self.assertEqual(len(parts), 19)
        self.assertEqual(parts[12], 'two lines  and more')
        h.settle(s)

    def test_add_error_is_shown(self):
        h.config.plugins.ziruzududi.FavoritePath.value = '/nonexistent/dir/'
        s = self.movie_list()
        s.addToFAV()
        box = self.session.records('MessageBox')[-1]
        self.assertEqual(box.args[1], box.dialog.TYPE_ERROR)
        self.assertIn('nonexistent', box.args[0])


class FavoritesScreenTest(FavoritesCase):
    def test_open_remove_and_remove_last(self):
        self.write(line_of(row_values(1)) + line_of(row_values(2)) +
                   line_of(row_values(3)))
        s = self.favorites()
        self.assertEqual(s.getTitle(), 'Favorites')
        self.assertEqual(s.broj, 3)
        self.assertEqual(s['list'].list[1][0], main.unwatched_img)
        self.assertEqual(list(s['list'].list[1][1:]), row_values(2))
        self.assertEqual(s.yts_url, row_values(1)[7])
        self.assertEqual(s['add_remove_fav'].getText(), '- FAV')
        self.assertEqual([k for _, k in s.menulist0][4], 'removeFromfav')
        # Remove the middle one with the green key.
        s['list'].index = 1
        self.session.press('green')
        self.assertEqual(self.read(), line_of(row_values(1)) +
                         line_of(row_values(3)))
        self.assertEqual(h.notice(s)[1], 'was removed from the favorites')
        self.assertEqual((s.broj, s['list'].index), (2, 1))
        self.assertFalse(os.path.exists(self.path + '.tmp'))
        s.removeFromFAV()
        s.removeFromFAV()
        self.assertFalse(os.path.exists(self.path))
        self.assertTrue(s.closed)

    def test_missing_file_closes(self):
        s = self.favorites()
        self.assertTrue(s.closed)

    def test_exit_before_the_list_is_read(self):
        import StringIO
        import sys
        s = self.session.open(main.QTVmain, 'FAVVVV', '', 'FAVVVV', 1)
        self.session.press('exit')
        self.assertTrue(s.closed)
        out, sys.stdout = sys.stdout, StringIO.StringIO()
        try:
            h.LOOP.advance(200)
            s.close()
            printed = sys.stdout.getvalue()
        finally:
            sys.stdout = out
        self.assertEqual(printed, '')

    def test_malformed_lines_skipped_and_kept(self):
        self.write('garbage\n\n999|||a|||b\n' + line_of(row_values(1)) +
                   '\r\n' + line_of(row_values(2)).replace('\n', '\r\n'))
        s = self.favorites()
        self.assertEqual(s.broj, 2)
        self.assertEqual(list(s['list'].list[1][1:]), row_values(2))
        s.removeFromFAV()
        self.assertEqual(self.read(), line_of(row_values(2)) +
                         'garbage\n999|||a|||b\n')
        s.removeFromFAV()
        self.assertTrue(s.closed)
        self.assertEqual(self.read(), 'garbage\n999|||a|||b\n')

    def test_rewrite_failure_keeps_file_and_row(self):
        text = line_of(row_values(1)) + line_of(row_values(2))
        self.write(text)
        s = self.favorites()

        def no_rename(a, b):
            raise OSError(28, 'No space left on device')
        with h.Patch('os', h.Counting(os, rename=no_rename)):
            s.removeFromFAV()
        self.assertEqual(self.read(), text)
        self.assertEqual(len(s.list), 2)
        self.assertFalse(os.path.exists(self.path + '.tmp'))
        box = self.session.records('MessageBox')[-1]
        self.assertIn('No space left', box.args[0])

    def test_same_layout_after_add_and_rewrite(self):
        s = self.movie_list()
        for i in (0, 1, 2):
            s['list'].index = i
            s.addToFAV()
        added = self.read().split('\n')
        h.settle(s)
        f = self.favorites()
        f['list'].index = 1
        f.removeFromFAV()
        self.assertEqual(self.read().split('\n'), [added[0], added[2], ''])


def tearDownModule():
    h.stop_service()


if __name__ == '__main__':
    unittest.main()
