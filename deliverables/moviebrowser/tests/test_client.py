"""Catalogue client, row builder, translation and trailer resolution
against the sample service."""
import socket
import threading
import time

import mbtest


class ClientTest(mbtest.TestCase):
    def setUp(self):
        mbtest.TestCase.setUp(self)
        self.main = self.load()
        self.wrapper = self.main.WRAPPER
        self.util = self.main.UTIL

    def test_rows_by_position(self):
        rows = self.wrapper._get_movies('movies', 1, '', '', '', '', 'face')
        self.assertEqual(len(rows), 1)
        row = rows[0]
        self.assertEqual(len(row), 18)
        self.assertEqual(row[0].path, self.main.unwatched_img)
        self.assertEqual(row[1:4], ('1000', 'Face/Off Again',
                                    'Face/Off Again (1980)'))
        self.assertTrue(row[4].startswith('tt'))
        self.assertEqual(row[8], self.catalogue.base + 'movie/m1')
        self.assertEqual(row[11], self.catalogue.base + 'covers/1000.jpg')
        self.assertEqual(row[16], 'lq')
        self.assertTrue(all(type(v) is str for v in row[1:]))
        self.assertEqual(self.wrapper._get_number_of_pages(), 1)

    def test_row_from_json_values(self):
        comedy = u'\u041a\u043e\u043c\u0435\u0434\u0438\u044f'
        record = {u'id': 7, u'title': u'Am\xe9lie', u'rating': 7.5,
                  u'genres': [u'Drama', comedy],
                  u'summary': None, u'year': True, u'extra': {u'x': 1}}
        row = self.util.movie_row(record, self.wrapper.to_bytes)
        self.assertEqual(len(row), 18)
        self.assertEqual(row[1:3], ('7', 'Am\xc3\xa9lie'))
        self.assertEqual(row[5:7], ('7.5', 'true'))
        self.assertEqual(row[12], '')
        self.assertEqual(row[13], 'Drama, \xd0\x9a\xd0\xbe\xd0\xbc\xd0\xb5'
                                  '\xd0\xb4\xd0\xb8\xd1\x8f')
        self.assertEqual(row[17], '')
        self.assertTrue(all(type(v) is str for v in row[1:]))

    def test_paging_and_filters(self):
        pages = [self.wrapper._get_movies('movies', p, None, None, None, None,
                                          '') for p in (1, 2, 3)]
        self.assertEqual([len(p) for p in pages], [20, 20, 15])
        self.assertEqual(self.wrapper._get_number_of_pages(), 3)
        rated = self.wrapper._get_movies('movies', 1, '', '', '',
                                         'imdb_rating-3', '')
        ratings = [float(r[5]) for r in rated]
        self.assertEqual(ratings, sorted(ratings, reverse=True))
        genre = self.wrapper._get_kategorije()[1]
        rows = self.wrapper._get_movies('movies', 1, genre[2], '', '', '', '')
        self.assertTrue(rows)
        self.assertTrue(all(genre[1] in r[13] for r in rows))
        self.assertEqual(self.wrapper._get_number_of_pages(), 1)
        years = self.wrapper._get_godine()
        rows = self.wrapper._get_movies('movies', 1, '', years[0][2], '', '',
                                        '')
        self.assertTrue(all(r[6] == years[0][2] for r in rows))
        episodes = [self.wrapper._get_new_episodes(p) for p in (1, 3, 4)]
        self.assertEqual([len(e) for e in episodes], [20, 10, 0])

    def test_similar_address_and_odd_page(self):
        url = self.main._TLD_API + 'movie_suggestions.json?movie_id=1003'
        rows = self.wrapper._get_movies('movies', 'Similar Movies', url, None,
                                        None, None, '')
        self.assertTrue(rows)
        self.assertNotIn('1003', [r[1] for r in rows])
        info, trailer, plot = \
            self.wrapper._get_movie_metadata_summary_trailer_id(rows[0][8])
        self.assertIn(rows[0][3], info)
        self.assertEqual(plot, rows[0][12])

    def test_errors_are_reported(self):
        error = self.wrapper.CatalogueError
        self.assertRaises(error, self.wrapper._get_movies, 'movies', 1, '', '',
                          '', 'bogus', '')
        self.assertRaises(error,
                          self.wrapper._get_movie_metadata_summary_trailer_id,
                          self.catalogue.base + 'movie/none')
        self.assertRaises(error, self.wrapper._get_movies, 'movies', 1,
                          'http://127.0.0.1:9/x', '', '', '', '')

    def test_dead_service_times_out(self):
        # A listener that never answers: the request gives up.
        listener = socket.socket()
        listener.bind(('127.0.0.1', 0))
        listener.listen(5)
        self.addCleanup(listener.close)
        self.wrapper.client.DEADLINE = 1.0
        url = 'http://127.0.0.1:%d/list' % listener.getsockname()[1]
        start = time.time()
        self.assertRaises(self.wrapper.CatalogueError,
                          self.wrapper._get_movies, 'movies', 1, url, '', '',
                          '', '')
        self.assertLess(time.time() - start, 5)

    def test_language_refresh_beside_list_requests(self):
        pages = []

        def refresh():
            for _ in range(5):
                self.wrapper._saveSublangToPy()
        threads = [threading.Thread(target=refresh) for _ in range(2)]
        for t in threads:
            t.start()
        for _ in range(5):
            self.wrapper._get_movies('movies', 1, '', '', '', '', '')
            pages.append(self.wrapper._get_number_of_pages())
        for t in threads:
            t.join()
        self.assertEqual(pages, [3] * 5)
        self.assertIn('de', self.wrapper.languages('translate'))

    def test_menu_and_paging_rows(self):
        row = self.util.buildListWithImage(self.main.unwatched_img, 'Genres',
                                           'id_genres_kategorija',
                                           'id_genres.png')
        self.assertEqual(row[1:4], ('Genres', 'id_genres_kategorija',
                                    'id_genres.png'))
        self.assertEqual(row[0].path, self.main.unwatched_img)
        for args in (('Next page...', '', 'id_next'),
                     ('Next page...', 'Next page...', '', 'id_next')):
            row = self.util.buildListWithImage(*args)
            self.assertEqual(len(row), 18)
            self.assertEqual(row[16], 'id_next')
            self.assertEqual(row[1:4], ('Next page...',) * 3)
            self.assertIsNone(row[0])
            self.assertEqual(row[8], '')

    def test_translation_and_trailers(self):
        self.assertEqual(self.util.gTranslate('A story', 'auto', 'de'),
                         '[de] A story')
        self.assertEqual(self.util.gTranslate('A story', 'auto',
                                              'donttranslate'), 'A story')
        yt = self.main.YUTUBE
        url = yt.getTrailerURL('yt1000')
        self.assertEqual(url, self.catalogue.base + 'trailers/yt1000.ts')
        self.assertIsNone(yt.getTrailerURL('yt1009'))
        self.assertIsNone(yt.getTrailerURL(''))


class NoServiceClientTest(mbtest.TestCase):
    service_args = None

    def test_translation_and_trailer_without_service(self):
        main = self.load()
        self.assertEqual(main.UTIL.gTranslate('Text', 'auto', 'de'), 'Text')
        self.assertIsNone(main.YUTUBE.getTrailerURL('yt1000'))
        main.WRAPPER._saveSublangToPy()
        self.assertIn('not refreshed', self.output())


if __name__ == '__main__':
    mbtest.vestatest.main()
