#!/usr/bin/python2.7
"""Catalogue service with sample data for the movie browser.

Serves on 127.0.0.1 (JSON unless noted):

  /api/v2/genres.json                      genres: [{id, name}]
  /api/v2/years.json                       years: [{id, name}]
  /api/v2/list_movies.json                 paged movies; parameters page,
        limit, what (movies|tv), genre, year, minimum_rating, sort
        (first_air_date-4 | imdb_rating-3 | imdb_rating-4), query_term
  /api/v2/movie_suggestions.json?movie_id= paged titles sharing a genre
  /api/v2/latest_episodes.json?page=       paged latest episodes
  /api/v2/languages.json                   subtitle and description languages
  /api/v2/trailer.json?code=               stream address of a trailer
  /api/v2/translate.json?text=&source=&target=  a marked "translation"
  /movie/<slug>, /episode/<slug>           details: info, trailer, summary
  /covers/<id>.png                         cover picture (PNG)
  /trailers/<code>.ts                      a few bytes standing for a stream

Every list answer carries page, pages and count. Options: --port (0 picks a
free one), --port-file (written once listening), --titles, --episodes and
--mode garbage (every answer is non-JSON text, for failure tests).
"""
import argparse
import json
import os
import sys
import urlparse
from BaseHTTPServer import BaseHTTPRequestHandler, HTTPServer
from SocketServer import ThreadingMixIn

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import pngdraw  # noqa: E402

PAGE_LIMIT = 20

GENRES = [('action', 'Action'), ('comedy', 'Comedy'), ('drama', 'Drama'),
          ('thriller', 'Thriller'), ('sci-fi', 'Sci-Fi'),
          ('animation', 'Animation'), ('documentary', 'Documentary'),
          ('romance', 'Romance')]

_ADJ = ['Silent', 'Crimson', 'Hidden', 'Last', 'Frozen', 'Golden', 'Broken',
        'Distant', 'Electric', 'Quiet', 'Savage', 'Northern', 'Lonely']
_NOUN = ['Harbor', 'Signal', 'Garden', 'River', 'Empire', 'Orbit', 'Winter',
         'Station', 'Letter', 'Machine', 'Valley', 'Crown', 'Tide']
_LANG = ['en', 'de', 'fr', 'hr', 'es']
_SHOWS = ['Harbor Lights', 'The Orbit Crew', 'Northern Code', 'Valley Farm',
          'Quiet Station', 'Crown Court']

# Titles that exercise unusual characters in file names.
_SPECIAL_TITLES = ['Face/Off Again', '../Escape..Plan', 'Cafe "Noir"']


def _movie(i, tld):
    if i < len(_SPECIAL_TITLES):
        title = _SPECIAL_TITLES[i]
    else:
        title = 'The %s %s' % (_ADJ[i % len(_ADJ)],
                               _NOUN[(i * 7 + i // len(_NOUN)) % len(_NOUN)])
        if i >= len(_ADJ):
            title += ' %d' % (i // len(_ADJ) + 1)
    year = 1980 + (i * 11) % 45
    rating = round(1.0 + (i * 37 % 89) / 10.0, 1)
    genres = [GENRES[i % len(GENRES)][1], GENRES[(i * 3 + 1) % len(GENRES)][1]]
    slug = 'm%d' % (i + 1)
    movie_id = 1000 + i
    # Every fourth title has no trailer id in the list; of those, every
    # second one has one in its details. Every ninth one cannot be played.
    trailer = 'yt%04d' % movie_id
    detail_trailer = trailer
    if i % 4 == 3:
        trailer = ''
        detail_trailer = '' if i % 8 == 7 else 'yt%04d' % movie_id
    return {
        'id': str(movie_id),
        'title': title,
        'title_long': '%s (%d)' % (title, year),
        'imdb_code': '' if i % 5 == 4 else 'tt%07d' % (110000 + i),
        'rating': str(rating),
        'year': str(year),
        'runtime': str(80 + i % 70),
        'url': '%smovie/%s' % (tld, slug),
        'slug': slug,
        'yt_trailer_code': trailer,
        'detail_trailer': detail_trailer,
        'language': _LANG[i % len(_LANG)],
        'cover': '%scovers/%d.png' % (tld, movie_id),
        'summary': 'A story about %s in %d. Part %d of the sample catalogue.'
                   % (title.lower(), year, i + 1),
        'genres': genres,
        'title_original': title,
        'title_alternative': title.upper(),
        'quality': 'hd' if i % 3 else 'lq',
        'rating_percent': str(int(rating * 10)),
        'added': i,
    }


def _episode(i, tld):
    show = _SHOWS[i % len(_SHOWS)]
    season, number = 1 + i // 12, 1 + i % 12
    title = '%s S%02dE%02d' % (show, season, number)
    slug = 'e%d' % (i + 1)
    episode_id = 5000 + i
    return {
        'id': str(episode_id),
        'title': title,
        'title_long': '%s (%d)' % (title, 2020 + i % 6),
        'imdb_code': 'tt%07d' % (900000 + i),
        'rating': str(round(5.0 + (i % 40) / 10.0, 1)),
        'year': str(2020 + i % 6),
        'runtime': '45',
        'url': '%sepisode/%s' % (tld, slug),
        'slug': slug,
        'yt_trailer_code': '',
        'detail_trailer': '',
        'language': 'en',
        'cover': '%scovers/%d.png' % (tld, episode_id),
        'summary': 'Episode %d of season %d of %s.' % (number, season, show),
        'genres': ['Drama'],
        'title_original': title,
        'title_alternative': title,
        'quality': 'hd',
        'rating_percent': str(50 + i % 40),
        'added': i,
    }


class Catalogue(object):
    """The sample data and the queries over it."""

    def __init__(self, titles, episodes, tld):
        self.movies = [_movie(i, tld) for i in range(titles)]
        self.episodes = [_episode(i, tld) for i in range(episodes)]
        self.by_slug = dict((m['slug'], m)
                            for m in self.movies + self.episodes)
        self.by_id = dict((m['id'], m) for m in self.movies + self.episodes)

    def years(self):
        return sorted(set(m['year'] for m in self.movies), reverse=True)

    def movies_query(self, q):
        items = self.movies
        genre = q.get('genre', '')
        if genre:
            names = [name for gid, name in GENRES if gid == genre] or [genre]
            items = [m for m in items if names[0] in m['genres']]
        if q.get('year'):
            items = [m for m in items if m['year'] == q['year']]
        if q.get('minimum_rating'):
            try:
                low = float(q['minimum_rating'])
            except ValueError:
                raise ValueError('minimum_rating must be a number')
            items = [m for m in items if float(m['rating']) >= low]
        text = q.get('query_term', '').strip().lower()
        if text:
            items = [m for m in items if text in m['title'].lower()]
        order = q.get('sort', '')
        if order == 'first_air_date-4':
            items = sorted(items, key=lambda m: (m['year'], m['added']))
        elif order == 'imdb_rating-3':
            items = sorted(items, key=lambda m: -float(m['rating']))
        elif order == 'imdb_rating-4':
            items = sorted(items, key=lambda m: float(m['rating']))
        elif order:
            raise ValueError('unknown sort order')
        else:
            items = sorted(items, key=lambda m: (-int(m['year']), m['added']))
        return items

    def suggestions(self, movie_id):
        movie = self.by_id.get(movie_id)
        if movie is None:
            raise KeyError(movie_id)
        return [m for m in self.movies
                if m is not movie and set(m['genres']) & set(movie['genres'])]


def page_of(items, q):
    try:
        page = max(1, int(q.get('page', '1')))
        limit = min(50, max(1, int(q.get('limit', str(PAGE_LIMIT)))))
    except ValueError:
        raise ValueError('page and limit must be numbers')
    pages = max(1, (len(items) + limit - 1) // limit)
    chunk = items[(page - 1) * limit:page * limit]
    return {'page': page, 'pages': pages, 'count': len(items),
            'items': [public(m) for m in chunk]}


def public(m):
    return dict((k, v) for k, v in m.items()
                if k not in ('detail_trailer', 'added'))


def cover_png(item_id):
    seed = int(item_id)
    width, height = 400, 600
    base = ((seed * 53) % 200 + 30, (seed * 97) % 200 + 30,
            (seed * 31) % 200 + 30)
    stripe = tuple(255 - c for c in base)
    return pngdraw.banded(width, height, [
        (60, pngdraw.pixel(base) * width),
        (40, pngdraw.pixel(stripe) * width),
        (500, pngdraw.pixel(base) * width)])


class Handler(BaseHTTPRequestHandler):
    server_version = 'catalogue/1'
    protocol_version = 'HTTP/1.0'

    def log_message(self, fmt, *args):
        if self.server.verbose:
            BaseHTTPRequestHandler.log_message(self, fmt, *args)

    def reply(self, code, body, kind='application/json'):
        self.send_response(code)
        self.send_header('Content-Type', kind)
        self.send_header('Content-Length', str(len(body)))
        self.end_headers()
        if self.command != 'HEAD':
            self.wfile.write(body)

    def reply_json(self, data, code=200):
        self.reply(code, json.dumps(data))

    def do_HEAD(self):
        self.do_GET()

    def do_GET(self):
        parts = urlparse.urlsplit(self.path)
        q = dict((k, v[-1]) for k, v in
                 urlparse.parse_qs(parts.query, keep_blank_values=True)
                 .items())
        if self.server.mode == 'garbage':
            self.reply(200, '<html>not a catalogue \x00\xff', 'text/html')
            return
        try:
            self.route(parts.path, q)
        except ValueError as e:
            self.reply_json({'status': 'error', 'message': str(e)}, 400)
        except KeyError as e:
            self.reply_json({'status': 'error',
                             'message': 'not found: %s' % e}, 404)

    def route(self, path, q):
        cat = self.server.catalogue
        api = '/api/v2/'
        if path == api + 'genres.json':
            self.reply_json({'genres': [{'id': g, 'name': n}
                                        for g, n in GENRES]})
        elif path == api + 'years.json':
            self.reply_json({'years': [{'id': y, 'name': y}
                                       for y in cat.years()]})
        elif path == api + 'list_movies.json':
            what = q.get('what', 'movies')
            if what not in ('movies', 'tv'):
                raise ValueError('what must be movies or tv')
            self.reply_json(page_of(cat.movies_query(q), q))
        elif path == api + 'movie_suggestions.json':
            self.reply_json(page_of(cat.suggestions(q.get('movie_id', '')),
                                    q))
        elif path == api + 'latest_episodes.json':
            self.reply_json(page_of(cat.episodes, q))
        elif path == api + 'languages.json':
            self.reply_json({'subtitles': ['en', 'de', 'hr', 'fr'],
                             'translate': ['en', 'de', 'hr', 'fr', 'es']})
        elif path == api + 'translate.json':
            target = q.get('target', '')
            if not target or target == 'auto':
                raise ValueError('target language missing')
            self.reply_json({'text': '[%s] %s' % (target, q.get('text', '')),
                             'source': q.get('source', 'auto')})
        elif path == api + 'trailer.json':
            code = q.get('code', '')
            if not code.startswith('yt') or code.endswith('9'):
                raise KeyError(code)
            self.reply_json({'url': 'http://%s/trailers/%s.ts'
                             % (self.headers.get('Host', ''), code)})
        elif path.startswith('/movie/') or path.startswith('/episode/'):
            item = cat.by_slug[path.rsplit('/', 1)[1]]
            info = '%s\nYear: %s\nRating: %s\nRuntime: %s min\nGenres: %s' % (
                item['title_long'], item['year'], item['rating'],
                item['runtime'], ', '.join(item['genres']))
            self.reply_json({'info': info, 'trailer': item['detail_trailer'],
                             'summary': item['summary']})
        elif path.startswith('/covers/') and path.endswith('.png'):
            item_id = path[len('/covers/'):-len('.png')]
            if item_id not in cat.by_id:
                raise KeyError(item_id)
            self.reply(200, cover_png(item_id), 'image/png')
        elif path.startswith('/trailers/'):
            self.reply(200, 'G' * 188, 'video/mp2t')
        else:
            raise KeyError(path)


class Server(ThreadingMixIn, HTTPServer):
    daemon_threads = True
    allow_reuse_address = True


def main(argv=None):
    ap = argparse.ArgumentParser(description='Sample catalogue service')
    ap.add_argument('--port', type=int, default=8750)
    ap.add_argument('--port-file')
    ap.add_argument('--titles', type=int, default=55)
    ap.add_argument('--episodes', type=int, default=50)
    ap.add_argument('--mode', choices=['normal', 'garbage'], default='normal')
    ap.add_argument('--verbose', action='store_true')
    args = ap.parse_args(argv)
    server = Server(('127.0.0.1', args.port), Handler)
    port = server.server_address[1]
    tld = 'http://127.0.0.1:%d/' % port
    server.catalogue = Catalogue(args.titles, args.episodes, tld)
    server.mode = args.mode
    server.verbose = args.verbose
    if args.port_file:
        tmp = args.port_file + '.tmp'
        with open(tmp, 'w') as f:
            f.write('%d\n' % port)
        os.rename(tmp, args.port_file)
    sys.stdout.write('catalogue listening on %s\n' % tld)
    sys.stdout.flush()
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass
    finally:
        server.server_close()


if __name__ == '__main__':
    main()
