"""The sample catalogue service answers the queries the browser makes."""
import json
import os
import sys
import unittest
import urllib2

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import servicectl  # noqa: E402


def get(base, path):
    return json.load(urllib2.urlopen(base + path, timeout=10))


def status(base, path):
    try:
        urllib2.urlopen(base + path, timeout=10).read()
        return 200
    except urllib2.HTTPError as e:
        return e.code


class CatalogueTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.service = servicectl.Catalogue()
        cls.api = cls.service.api

    @classmethod
    def tearDownClass(cls):
        cls.service.stop()

    def titles(self, query):
        return [m['title'] for m in get(self.api, 'list_movies.json?' +
                                        query)['items']]

    def test_pages_of_twenty(self):
        pages = [get(self.api, 'list_movies.json?page=%d' % p)
                 for p in (1, 2, 3, 4)]
        self.assertEqual([len(p['items']) for p in pages], [20, 20, 15, 0])
        self.assertEqual(set(p['pages'] for p in pages), set([3]))
        ids = [m['id'] for p in pages for m in p['items']]
        self.assertEqual(len(ids), len(set(ids)))

    def test_filters(self):
        genres = get(self.api, 'genres.json')['genres']
        self.assertIn({'id': 'action', 'name': 'Action'}, genres)
        action = get(self.api, 'list_movies.json?genre=action&limit=50')
        self.assertTrue(action['items'])
        self.assertTrue(all('Action' in m['genres'] for m in action['items']))
        year = get(self.api, 'years.json')['years'][0]['id']
        items = get(self.api, 'list_movies.json?year=%s' % year)['items']
        self.assertTrue(items and all(m['year'] == year for m in items))
        good = get(self.api, 'list_movies.json?minimum_rating=8&limit=50')
        self.assertTrue(all(float(m['rating']) >= 8 for m in good['items']))
        self.assertEqual(self.titles('query_term=face%2Foff'),
                         ['Face/Off Again'])
        self.assertEqual(self.titles('query_term=no+such+title'), [])

    def test_orders(self):
        def key(order, field):
            items = get(self.api, 'list_movies.json?limit=50&sort=' +
                        order)['items']
            return [float(m[field]) for m in items]
        self.assertEqual(key('imdb_rating-3', 'rating'),
                         sorted(key('imdb_rating-3', 'rating'), reverse=True))
        self.assertEqual(key('imdb_rating-4', 'rating'),
                         sorted(key('imdb_rating-4', 'rating')))
        self.assertEqual(key('first_air_date-4', 'year'),
                         sorted(key('first_air_date-4', 'year')))
        self.assertEqual(status(self.api, 'list_movies.json?sort=bogus'), 400)
        self.assertEqual(status(self.api, 'list_movies.json?page=x'), 400)

    def test_suggestions_share_a_genre(self):
        movie = get(self.api, 'list_movies.json')['items'][0]
        similar = get(self.api, 'movie_suggestions.json?movie_id=' +
                      movie['id'])
        self.assertTrue(similar['items'])
        for m in similar['items']:
            self.assertNotEqual(m['id'], movie['id'])
            self.assertTrue(set(m['genres']) & set(movie['genres']))
        self.assertEqual(status(self.api,
                                'movie_suggestions.json?movie_id=1'), 404)

    def test_episodes_details_covers(self):
        pages = [get(self.api, 'latest_episodes.json?page=%d' % p)
                 for p in (1, 3, 4)]
        self.assertEqual([len(p['items']) for p in pages], [20, 10, 0])
        movie = get(self.api, 'list_movies.json')['items'][0]
        details = get(movie['url'], '')
        self.assertIn(movie['title_long'], details['info'])
        self.assertEqual(details['summary'], movie['summary'])
        cover = urllib2.urlopen(movie['cover'], timeout=10).read()
        self.assertTrue(cover.startswith('\x89PNG'))
        self.assertEqual(status(self.service.base, 'covers/77.png'), 404)
        self.assertEqual(status(self.service.base, 'movie/none'), 404)

    def test_trailers(self):
        movies = get(self.api, 'list_movies.json?limit=50&sort=imdb_rating-3')
        codes = [m['yt_trailer_code'] for m in movies['items']]
        playable = [c for c in codes if c and not c.endswith('9')]
        self.assertTrue(playable and '' in codes)
        url = get(self.api, 'trailer.json?code=' + playable[0])['url']
        self.assertTrue(url.startswith(self.service.base))
        self.assertEqual(status(self.api, 'trailer.json?code=yt1009'), 404)


class GarbageTest(unittest.TestCase):
    def test_garbage_mode_answers_no_json(self):
        service = servicectl.Catalogue('--mode', 'garbage')
        try:
            body = urllib2.urlopen(service.api + 'genres.json',
                                   timeout=10).read()
            self.assertRaises(ValueError, json.loads, body)
        finally:
            service.stop()


if __name__ == '__main__':
    unittest.main()
