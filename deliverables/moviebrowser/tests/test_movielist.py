"""The movie list screen on the real main.so against the sample catalogue:
paging, row fields, covers (cache, temporary file, reload, unsafe names,
late loaders), summary, pop-up menu and the exit key."""
import os
import threading
import time
import unittest

import listharness as h

main = h.main


def open_list(session, *args, **kwargs):
    if not args:
        args = ('Latest TV Shows', '', 'movies', 1)
        kwargs = dict(genre='', publish_year='', minimal_rating='', order='',
                      searchtext='')
    return session.open(main.QTVmain, *args, **kwargs)


class ListCase(unittest.TestCase):
    caching = True

    def setUp(self):
        self.folders = h.Folders(caching=self.caching)
        self.session = h.new_session()

    def tearDown(self):
        self.assertEqual(h.LOOP.errors, [])

    def rows(self, screen):
        return screen['list'].list


class PagingTest(ListCase):
    def test_three_pages_forth_and_back(self):
        wrapper = h.Counting(main.WRAPPER)
        with h.Patch('WRAPPER', wrapper):
            s = open_list(self.session)
            h.settle(s)
            self.assertEqual((s.page, s.UKUPNO_STRANICA, s.broj), (1, 3, 20))
            self.assertEqual(self.rows(s)[-1][16], 'id_next')
            self.assertEqual(s['page'].getText(), '1 / 3')
            # Left on page 1: the notice only, no request.
            self.session.press('left')
            self.assertEqual(h.notice(s)[1], 'First page!\nNo more!')
            h.LOOP.advance(100)
            self.assertEqual((s.page, wrapper.count('_get_movies')), (1, 1))
            # Right jumps to the paging row, right again loads page 2.
            self.session.press('right')
            self.assertEqual(s['list'].index, 20)
            self.assertEqual(s['pic'].instance.pixmap.path,
                             main._PLUGIN_PATH + '/skin/images/nocover.png')
            self.assertEqual(s['video_plot'].getText(), '')
            self.session.press('right')
            self.assertEqual(h.notice(s)[:3], ('Getting list',
                                               'Please wait a moment...',
                                               'information'))
            h.LOOP.advance(60)
            self.assertEqual(s.page, 2)
            self.assertEqual(self.rows(s)[-1][16], 'id_next')
            self.assertEqual(len(self.rows(s)), 21)
            # OK on the paging row acts as the right key.
            s['list'].index = 20
            self.session.press('ok')
            h.LOOP.advance(60)
            self.assertEqual((s.page, s.broj), (3, 15))
            self.assertNotIn('id_next', [r[16] for r in self.rows(s)])
            self.assertEqual(s['page'].getText(), '3 / 3')
            # Last page: right on the last row only says so.
            s['list'].index = 14
            before = wrapper.count('_get_movies')
            self.session.press('right')
            self.assertEqual(h.notice(s)[1], 'Last page!\nNo more!')
            h.LOOP.advance(100)
            self.assertEqual((s.page, wrapper.count('_get_movies')),
                             (3, before))
            # Left from a later row first goes to the top, then a page back.
            self.session.press('left')
            self.assertEqual(s['list'].index, 0)
            self.session.press('left')
            h.LOOP.advance(60)
            self.assertEqual(s.page, 2)
            h.settle(s)

    def test_fields_copied_by_position(self):
        s = open_list(self.session)
        s['list'].index = 3
        row = s['list'].getCurrent()
        names = ['id', 'naslov', 'naslov_sa_godinom', 'imdb_id', 'imdb_rating',
                 'godina', 'runtime', 'yts_url', 'yt_trailer_code', 'jezik',
                 'cover', 'plot', 'genres', 'original_title', 'turkish_title',
                 'kvaliteta', 'imdb_percent']
        for pos, name in enumerate(names, 1):
            self.assertEqual(getattr(s, name), row[pos], name)
        self.assertEqual(s.what, row[16])
        self.assertEqual(s['subTitle'].getText(), 'Count: 4 / 20')
        self.assertEqual(s['add_remove_fav'].getText(), '+ FAV')
        h.settle(s)

    def test_up_down_wrap_over_the_titles(self):
        s = open_list(self.session)
        self.session.press('up')
        self.assertEqual(s['list'].index, 19)
        self.session.press('down')
        self.assertEqual(s['list'].index, 0)
        h.settle(s)

    def test_similar_movies_call(self):
        url = h.SERVICE.api + 'movie_suggestions.json?movie_id=1005'
        wrapper = h.Counting(main.WRAPPER)
        with h.Patch('WRAPPER', wrapper):
            s = open_list(self.session, url, 1, 'movies', 'Similar Movies')
            h.settle(s)
        self.assertEqual(s.getTitle(), 'Similar Movies')
        self.assertEqual((s.page, s.url, s.genre), (1, url, url))
        self.assertEqual(wrapper.calls[0][1][2], url)
        expect = h.servicectl_titles(url + '&page=1')
        self.assertEqual([r[3] for r in self.rows(s) if r[16] != 'id_next'],
                         expect)
        # Paging works with the number page.
        self.assertEqual(s['page'].getText(), '1 / %d' % s.UKUPNO_STRANICA)

    @h.needs_the_client
    def test_similar_movies_from_categories_screen_pages(self):
        # A larger catalogue, so that the suggestions fill several pages.
        service = h.servicectl.Catalogue('--titles', '150')
        z = h.config.plugins.ziruzududi
        try:
            z.server.value = service.base
            with h.Patch('_TLD_API', service.api):
                cats = self.session.open(main.QTVcategories)
                cats.similarMovieYify(1005)
            s = self.session.current_dialog
            h.settle(s)
            self.assertIsInstance(s, main.QTVmain)
            self.assertEqual(s.getTitle(), 'Similar Movies')
            self.assertGreater(s.UKUPNO_STRANICA, 1)
            first = [r[3] for r in self.rows(s)]
            s['list'].index = 20
            self.session.press('right')
            h.LOOP.advance(60)
            self.assertEqual(s.page, 2)
            url = service.api + 'movie_suggestions.json?movie_id=1005'
            self.assertEqual([r[3] for r in self.rows(s)
                              if r[16] != 'id_next'],
                             h.servicectl_titles(url + '&page=2'))
            self.assertNotEqual(first[0], self.rows(s)[0][3])
            h.settle(s)
        finally:
            z.server.value = h.SERVICE.base
            service.stop()

    @h.needs_the_client
    def test_failed_page_change_keeps_the_page(self):
        s = open_list(self.session)
        h.settle(s)
        rows = list(self.rows(s))
        config = h.config.plugins.ziruzududi
        config.server.value = 'http://127.0.0.1:9/'
        try:
            s['list'].index = 20
            self.session.press('right')
            h.LOOP.advance(60)
        finally:
            config.server.value = h.SERVICE.base
        self.assertEqual((s.page, s.UKUPNO_STRANICA), (1, 3))
        self.assertEqual(h.notice(s)[2], 'error')
        self.assertEqual(self.rows(s), rows)
        h.settle(s)

    def test_empty_result_closes(self):
        s = open_list(self.session, 'Search: x', '', 'movies', 1,
                      searchtext='no such title at all')
        self.assertTrue(s.closed)

    @h.needs_the_client
    def test_service_down_says_so(self):
        config = h.config.plugins.ziruzududi
        config.server.value = 'http://127.0.0.1:9/'
        s = open_list(self.session)
        config.server.value = h.SERVICE.base
        self.assertFalse(s.closed)
        self.assertEqual(h.notice(s)[2], 'error')


class CoverCacheTest(ListCase):
    def test_hit_miss_and_reload(self):
        # A cover already in the cache is shown without a download.
        title = 'The Frozen Garden (2024)'
        os.makedirs(self.folders.cache) if not os.path.isdir(
            self.folders.cache) else None
        cached = self.folders.cache + title + '_c.jpg'
        with open(cached, 'wb') as f:
            f.write(h.small_png())
        with h.CoverFetches() as fetches:
            s = open_list(self.session)
            h.settle(s)
            self.assertEqual(s.naslov_sa_godinom, title)
            self.assertEqual(h.picture_path(s), cached)
            self.assertEqual(fetches.count(), 0)
            self.assertEqual(os.path.getsize(cached), len(h.small_png()))
            # Reload: the file is fetched again and scaled to 330.
            s.reloadCover()
            h.settle(s)
            self.assertEqual(fetches.count(), 1)
            self.assertEqual(s['pic'].instance.pixmap.size().width(), 330)
            # A miss writes the cover into the cache.
            s['list'].index = 5
            h.settle(s)
            name = s.naslov_sa_godinom + '_c.jpg'
            self.assertEqual(h.picture_path(s), self.folders.cache + name)
            self.assertTrue(os.path.isfile(self.folders.cache + name))
            self.assertEqual(fetches.count(), 2)

    def test_titles_with_slash_stay_in_the_cache(self):
        s = open_list(self.session, 'Search', '', 'movies', 1,
                      searchtext='Face/Off')
        h.settle(s)
        s2 = open_list(self.session, 'Search', '', 'movies', 1,
                       searchtext='Escape')
        h.settle(s2)
        names = sorted(os.listdir(self.folders.cache))
        self.assertEqual(names, ['.._Escape..Plan (1991)_c.jpg',
                                 'Face_Off Again (1980)_c.jpg'])
        self.assertEqual(h.picture_path(s2),
                         self.folders.cache + names[0])
        self.assertEqual(sorted(os.listdir(self.folders.download)),
                         ['moviebrowser'])

    def test_late_loader_does_not_replace_current_picture(self):
        gate = threading.Event()
        first = {}

        def hold_the_first(url):
            if not first:
                first['url'] = url
                gate.wait(10)
        with h.CoverFetches(hold=hold_the_first):
            s = open_list(self.session)
            end = time.time() + 20
            while not first and time.time() < end:
                time.sleep(0.01)
            h.LOOP.advance(60)
            s['list'].index = 1
            # Only the second row's loader can finish now.
            end = time.time() + 20
            while not h.picture_path(s) and time.time() < end:
                h.LOOP.advance(60)
                time.sleep(0.01)
            second = h.picture_path(s)
            self.assertIn(s.naslov_sa_godinom, second)
            gate.set()
            h.settle(s)
            self.assertEqual(h.picture_path(s), second)
            self.assertNotEqual(first['url'], s.cover)


class TemporaryCoverTest(ListCase):
    caching = False

    def test_one_temporary_file_without_cache(self):
        s = open_list(self.session)
        h.settle(s)
        s['list'].index = 2
        h.settle(s)
        self.assertEqual(h.picture_path(s), self.folders.temp + 'thumb.jpg')
        self.assertEqual(os.listdir(self.folders.temp), ['thumb.jpg'])
        self.assertFalse(os.listdir(self.folders.cache))
        self.assertIn(s.naslov, s['video_plot'].getText())


class PromisedClient(object):
    """The catalogue client with only what the box promises of it (no
    download of its own); replace gives other answers for some calls."""

    def __init__(self, real, **replace):
        self._real = real
        self._replace = replace

    def __getattr__(self, name):
        if name == 'download':
            raise AttributeError(name)
        return self._replace.get(name) or getattr(self._real, name)


class CoverDownloadTest(ListCase):
    def test_a_client_without_a_download_of_its_own_still_gets_covers(self):
        client = PromisedClient(main.WRAPPER)
        with h.Patch('WRAPPER', client), h.CoverFetches() as fetches:
            s = open_list(self.session)
            h.settle(s)
        self.assertEqual(h.picture_path(s),
                         self.folders.cache + s.naslov_sa_godinom + '_c.jpg')
        self.assertEqual(s['pic'].instance.pixmap.size().width(), 330)
        # requests.get with the catalogue's headers and a time-out.
        self.assertEqual(fetches.urls, [s.cover])
        self.assertEqual(fetches.options[0]['headers'], client.headersHOST)
        self.assertTrue(fetches.options[0]['timeout'])

    def test_a_stalled_cover_server_frees_the_loader(self):
        stalled = h.servicectl.Catalogue('--mode', 'stall')
        self.addCleanup(stalled.stop)
        real = main.WRAPPER

        def movies(*args):
            return [row[:11] + (stalled.base + 'covers/%s.jpg' % row[1],) + row[12:]
                    for row in real._get_movies(*args)]
        started = time.time()
        with h.Patch('WRAPPER', PromisedClient(real, _get_movies=movies)):
            s = open_list(self.session)
            h.settle(s, timeout=60)
        self.assertLess(time.time() - started, 30)
        self.assertIsNone(h.picture_path(s))
        self.assertIn(s.naslov, s['video_plot'].getText())


class ErrorTextTest(ListCase):
    def test_error_notices_pass_through_the_translation(self):
        def translate(text):
            return 'T:' + text

        def no_summary(url):
            raise Exception('no summary today')
        s = open_list(self.session)
        h.settle(s)
        with h.Patch('_', translate), h.Patch(
                'WRAPPER', PromisedClient(main.WRAPPER,
                                          _get_movie_metadata_summary_trailer_id=no_summary)):
            s.get_sumary()
        self.assertEqual(h.notice(s)[:3], ('T:Error', 'T:no summary today', 'error'))
        s.cacheDialog.stop()


class MenuAndExitTest(ListCase):
    def test_menu_entries_and_exit_order(self):
        s = open_list(self.session)
        h.settle(s)
        keys = [k for _, k in s.menulist0]
        self.assertEqual(keys, ['play', 'info', 'trailer', 'imdbinfo',
                                'addtofav', 'reloadcover'])
        self.assertFalse(s['menulist'].visible)
        # Summary from the menu.
        self.session.press('menu')
        self.assertTrue(s['menulist'].visible)
        s['menulist'].index = 1
        self.session.press('ok')
        self.assertFalse(s['menulist'].visible)
        self.assertTrue(s['video_desc'].visible)
        self.assertTrue(s['video_desc'].getText().startswith(
            s.naslov_sa_godinom + '\n\n'))
        # Exit: notice first, then menu, then summary, then the screen.
        self.session.press('menu')
        s.cacheDialog.start(-1, 't', 'x', 'information')
        self.session.press('exit')
        self.assertFalse(s.cacheDialog.Shown)
        self.assertFalse(s['menulist'].visible)
        self.assertTrue(s['video_desc'].visible)
        self.session.press('exit')
        self.assertFalse(s['video_desc'].visible)
        self.assertFalse(s.closed)
        self.session.press('exit')
        self.assertTrue(s.closed)

    def test_menu_dispatch(self):
        s = open_list(self.session)
        ran = []
        methods = {'play': 'play', 'info': 'get_sumary',
                   'trailer': 'playTrailer', 'imdbinfo': 'IMDbInfo',
                   'addtofav': 'addToFAV', 'reloadcover': 'reloadCover'}
        for method in methods.values():
            setattr(s, method, lambda m=method: ran.append(m))
        for i, (_, key) in enumerate(s.menulist0):
            s.menuShowHide()
            s['menulist'].index = i
            s.ok()
            self.assertEqual(ran[-1], methods[key])
            self.assertFalse(s['menulist'].visible)
        self.assertEqual(len(ran), 6)
        h.settle(s)

    def test_no_menu_on_paging_row_and_stop_key(self):
        s = open_list(self.session)
        s['list'].index = 20
        self.session.press('menu')
        self.assertFalse(s['menulist'].visible)
        s.cacheDialog.start(-1, 't', 'x', 'information')
        self.session.press('stop')
        self.assertTrue(s.closed)
        self.assertTrue(s.cacheDialog.Shown)
        s.cacheDialog.stop()

    def test_translated_summary(self):
        h.config.plugins.ziruzududi.translatetolang.value = 'de'
        s = open_list(self.session)
        seen = []
        util = h.Counting(main.UTIL, gTranslate=lambda t, a, b: seen.append(
            (a, b)) or 'UEBERSETZT')
        with h.Patch('UTIL', util):
            s.get_sumary()
        self.assertEqual(seen, [('auto', 'de')])
        self.assertEqual(s['video_desc'].getText(),
                         s.naslov_sa_godinom + '\n\nUEBERSETZT')
        h.settle(s)


def tearDownModule():
    h.stop_service()


if __name__ == '__main__':
    unittest.main()
