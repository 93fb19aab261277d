"""Trailers, the metadata screen and the IMDb hand-off of the movie list."""
import sys
import unittest

import listharness as h

main = h.main
IMDB = 'Plugins.Extensions.IMDbQTV.plugin'


class TrailerCase(unittest.TestCase):
    def setUp(self):
        h.Folders()
        self.session = h.new_session()
        self.s = self.session.open(main.QTVmain, 'Latest', '', 'movies', 1,
                                   genre='', publish_year='',
                                   minimal_rating='', order='', searchtext='')
        h.settle(self.s)

    def tearDown(self):
        h.settle(self.s)
        self.assertEqual(h.LOOP.errors, [])

    def select(self, test):
        """Selects the first row for which test(row) holds."""
        for i, row in enumerate(self.s['list'].list):
            if row[16] != 'id_next' and test(row):
                self.s['list'].index = i
                return row
        self.fail('no such row on the page')

    def opened(self, name):
        return [r for r in self.session.records(name)]


class TrailerTest(TrailerCase):
    def test_trailer_in_row_plays(self):
        row = self.select(lambda r: r[9] and not r[9].endswith('9'))
        self.s.playTrailer()
        self.assertEqual(h.notice(self.s)[:3], ('Starting trailer...',
                                                row[3], 'information'))
        h.LOOP.advance(60)
        players = self.opened('TubePlayer')
        self.assertEqual(len(players), 1)
        ref = players[0].args[0]
        self.assertEqual((ref.type, ref.flags), (4097, 0))
        self.assertEqual(ref.getName(), row[3] + ' - Trailer')
        self.assertTrue(ref.getPath().startswith(h.SERVICE.base))
        self.assertIn(row[9], ref.getPath())

    def test_trailer_looked_up_in_details(self):
        wrapper = h.Counting(main.WRAPPER)
        with h.Patch('WRAPPER', wrapper):
            ids = [i for i in range(60) if i % 8 == 3]
            self.select(lambda r: r[9] == '' and int(r[1]) - 1000 in ids)
            self.s.playTrailer()
        self.assertEqual(wrapper.count('_get_movie_metadata_summary_trailer_id'),
                         1)
        self.assertTrue(self.s.yt_trailer_code)
        h.LOOP.advance(60)
        self.assertEqual(len(self.opened('TubePlayer')), 1)

    def test_no_trailer_anywhere(self):
        self.select(lambda r: r[9] == '' and (int(r[1]) - 1000) % 8 == 7)
        self.s.playTrailer()
        title, text, kind, _ = h.notice(self.s)
        self.assertEqual((title, kind), ('Error', 'error'))
        self.assertTrue(text.startswith('No trailer found in meta data.\n'))
        h.LOOP.advance(100)
        self.assertEqual(self.opened('TubePlayer'), [])

    def test_unresolvable_trailer(self):
        self.select(lambda r: r[9].endswith('9'))
        self.s.playTrailer()
        h.LOOP.advance(60)
        title, text, kind, _ = h.notice(self.s)
        self.assertEqual((title, kind), ('Error', 'error'))
        self.assertTrue(text.startswith('No trailer. Sorry.\n'))
        self.assertEqual(self.opened('TubePlayer'), [])

    def test_ok_opens_metadata_screen(self):
        row = self.select(lambda r: True)
        self.session.press('ok')
        self.assertEqual(h.notice(self.s)[0], 'Getting meta data')
        h.LOOP.advance(60)
        meta = self.opened('QTVmeta')[-1]
        self.assertEqual(meta.args, (row[8], row[16], 'Show Info'))

    def test_ok_without_address_does_nothing(self):
        self.select(lambda r: True)
        self.s.yts_url = ''
        self.s.ok()
        h.LOOP.advance(100)
        self.assertEqual(self.opened('QTVmeta'), [])
        self.assertIsNone(h.notice(self.s))


class ImdbTest(TrailerCase):
    def test_with_and_without_imdb_id(self):
        row = self.select(lambda r: r[4].startswith('tt'))
        self.session.press('info')
        self.assertEqual(self.opened('QTVimdbConfirmMovie')[-1].args,
                         (row[4],))
        self.session.current_dialog.close()
        row = self.select(lambda r: r[4] == '')
        self.session.press('info')
        self.assertEqual(self.opened('QTVimdbAutoStart')[-1].args, (row[3],))

    def test_plugin_missing(self):
        self.select(lambda r: True)
        saved = sys.modules.get(IMDB)
        sys.modules[IMDB] = None
        try:
            self.s.IMDbInfo()
        finally:
            if saved is None:
                del sys.modules[IMDB]
            else:
                sys.modules[IMDB] = saved
        self.assertEqual(h.notice(self.s), (
            'Error!', 'The IMDb-QTV plugin is not installed!\nPlease install it.',
            'error', True))

    def test_nothing_on_paging_row(self):
        self.s['list'].index = 20
        self.s.IMDbInfo()
        self.assertEqual(self.opened('QTVimdbConfirmMovie') +
                         self.opened('QTVimdbAutoStart'), [])
        self.assertIsNone(h.notice(self.s))


def tearDownModule():
    h.stop_service()


if __name__ == '__main__':
    unittest.main()
