"""The latest-episodes screen on the real main.so: paging over the sample
catalogue's three pages, covers, OK, Info and the exit key; an empty
catalogue closes the screen."""
import os
import unittest

import listharness as h

main = h.main


class EpisodesTest(unittest.TestCase):
    def setUp(self):
        self.folders = h.Folders()
        self.session = h.new_session()

    def tearDown(self):
        self.assertEqual(h.LOOP.errors, [])

    def open(self):
        s = self.session.open(main.QTVZiruZududiEpisodes)
        h.settle(s)
        return s

    def test_paging(self):
        wrapper = h.Counting(main.WRAPPER)
        with h.Patch('WRAPPER', wrapper):
            s = self.open()
            self.assertEqual(s.getTitle(), 'Latest Episodes')
            self.assertEqual((s.page, s.UKUPNO_STRANICA, s.broj), (1, 3, 20))
            rows = s['list'].list
            self.assertEqual((len(rows), rows[-1][16]), (21, 'id_next'))
            self.assertEqual(len(s.MovieLista), 20)
            self.assertEqual(s['page'].getText(), '1/3')
            self.assertEqual(s['subTitle'].getText(), 'Count: 1 / 20')
            self.session.press('left')
            self.assertEqual(h.notice(s)[1], 'First page!\nNo more!')
            h.LOOP.advance(100)
            self.assertEqual(wrapper.count('_get_new_episodes'), 1)
            # OK on the paging row: the next page.
            s['list'].index = 20
            self.assertEqual(h.picture_path(s),
                             main._PLUGIN_PATH + '/skin/images/nocover.png')
            self.assertEqual(s['video_plot'].getText(), '')
            self.session.press('ok')
            self.assertEqual(h.notice(s)[1], 'Please wait a moment...')
            h.LOOP.advance(60)
            self.assertEqual(s.page, 2)
            self.assertEqual(s['list'].list[-1][16], 'id_next')
            self.session.press('right')
            h.LOOP.advance(60)
            self.assertEqual((s.page, s.broj), (3, 10))
            self.assertNotIn('id_next', [r[16] for r in s['list'].list])
            self.session.press('right')
            self.assertEqual(h.notice(s)[1], 'Last page!\nNo more!')
            h.LOOP.advance(100)
            pages = [c[1] for c in wrapper.calls if c[0] == '_get_new_episodes']
            self.assertEqual(pages[-1], (3,))
            self.assertEqual(wrapper.count('_get_new_episodes'), 3)
            self.session.press('left')
            h.LOOP.advance(60)
            self.assertEqual(s.page, 2)
            h.settle(s)

    def test_row_cover_and_meta(self):
        s = self.open()
        s['list'].index = 4
        h.settle(s)
        row = s['list'].getCurrent()
        self.assertEqual((s.naslov_sa_godinom, s.yts_url, s.plot),
                         (row[3], row[8], row[12]))
        self.assertEqual(s['video_plot'].getText(), row[12])
        self.assertEqual(s['subTitle'].getText(), 'Count: 5 / 20')
        self.assertEqual(h.picture_path(s),
                         self.folders.cache + row[3].replace('/', '_') +
                         '_c.jpg')
        self.session.press('ok')
        h.LOOP.advance(60)
        meta = self.session.records('QTVmeta')[-1]
        self.assertEqual(meta.args, (row[8], row[16], 'Show Info'))

    def test_info_and_exit(self):
        s = self.open()
        s['list'].index = 20
        self.session.press('info')
        self.assertIsNone(h.notice(s))
        s['list'].index = 0
        self.session.press('info')
        self.assertEqual(len(self.session.records('QTVimdbConfirmMovie') +
                             self.session.records('QTVimdbAutoStart')), 1)
        self.session.current_dialog.close()
        self.session.press('blue')
        self.assertIn(main._PLUGIN_NAME, h.notice(s)[0])
        s.cacheDialog.start(-1, 't', 'x', 'information')
        self.session.press('exit')
        self.assertFalse(s.cacheDialog.Shown)
        self.assertTrue(s.closed)

    def test_cache_folder_made_even_without_caching(self):
        h.config.plugins.ziruzududi.caching.value = False
        s = self.open()
        self.assertTrue(os.path.isdir(self.folders.cache))
        self.assertEqual(h.picture_path(s), self.folders.temp + 'thumb.jpg')


class EmptyCatalogueTest(unittest.TestCase):
    @h.needs_the_client
    def test_empty_page_closes(self):
        import servicectl
        service = servicectl.Catalogue('--episodes', '0')
        try:
            h.Folders()
            h.config.plugins.ziruzududi.server.value = service.base
            session = h.new_session()
            s = session.open(main.QTVZiruZududiEpisodes)
            self.assertTrue(s.closed)
            self.assertEqual(h.LOOP.errors, [])
        finally:
            service.stop()


def tearDownModule():
    h.stop_service()


if __name__ == '__main__':
    unittest.main()
