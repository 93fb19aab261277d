#!/usr/bin/python2.7
# -*- coding: utf-8 -*-
"""Catalogue service with sample data for the movie browser.

Serves on 127.0.0.1, HTTP/1.1 with kept-alive connections. Every API answer
is a JSON envelope {"status": "ok", "status_message": text, "data": {...}};
a request the catalogue cannot serve gets status "error" and its message,
still with HTTP 200, as real catalogue APIs do. Numbers are JSON numbers;
texts are UTF-8 (titles and plots in several scripts besides ASCII). A
client that sends "Accept-Encoding: gzip" gets gzip-compressed JSON.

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
  /covers/<id>.jpg                         redirects (302) to the picture
  /media/covers/<n>.jpg                    a 600x900 JPEG cover
  /trailers/<code>.ts                      a few bytes standing for a stream
  /stats.json                              connections accepted, requests
                                           and bytes sent so far (plain JSON)

Every list answer carries page, pages and count.

Options: --port (0 picks a free one), --port-file (written once listening),
--titles (default 520), --episodes, --covers jpg|png (png: small PNG
pictures drawn in Python), --cover-dir (cache of the JPEG covers, each
made on its first request; default $CATALOGUE_COVER_DIR, else
build/catalogue-covers of the source tree).

Fault modes, for tests of the client (--mode, applied to the first
--faults requests, or to every request when --faults is 0):
  normal     no fault
  trickle    the whole answer, headers included, one byte every
             --trickle-ms milliseconds
  stall      the headers of a 200 answer, then nothing (the connection is
             held open)
  busy       429 with "Retry-After: <--retry-after seconds>"
  error      500 with an error envelope
  garbage    200 with a body that is not JSON
  truncated  200 announcing the full length, then half the body and the
             connection closed
"""
import argparse
import gzip
import io
import json
import os
import socket
import sys
import threading
import time
import urlparse
from BaseHTTPServer import BaseHTTPRequestHandler, HTTPServer
from SocketServer import ThreadingMixIn

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import coverjpeg  # noqa: E402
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

# Every sixth title (from the sixth on) is one of these, as real catalogues
# are not ASCII: (title, a line of its plot in the same script).
_WORLD_TITLES = [
    (u'Amélie à Montréal', u'Une histoire d’été, café crème et déjà-vu.'),
    (u'Ночной дозор', u'Город засыпает, а дозор выходит на улицы.'),
    (u'Η μεγάλη θάλασσα', u'Ένα ταξίδι στο Αιγαίο με τον παππού.'),
    (u'千と千尋の旅', u'少女は不思議な町で働くことになる。'),
    (u'Pizza Nights 🍕', u'Four friends, one oven and a lot of 🍕.'),
    (u'Smörgåsbord för två', u'Två kockar, en ö och för mycket dill.'),
    (u'春光乍洩', u'两个人在布宜诺斯艾利斯的故事。'),
    (u'Żółta łódź', u'Łódź płynie przez Wisłę o świcie.'),
]


def _movie(i, tld, covers):
    plot = u''
    if i < len(_SPECIAL_TITLES):
        title = _SPECIAL_TITLES[i]
    elif i % 6 == 5:
        title, plot = _WORLD_TITLES[(i // 6) % len(_WORLD_TITLES)]
        if i >= 6 * len(_WORLD_TITLES):
            title += u' %d' % (i // (6 * len(_WORLD_TITLES)) + 1)
    else:
        title = 'The %s %s' % (_ADJ[i % len(_ADJ)],
                               _NOUN[(i * 7 + i // len(_NOUN)) % len(_NOUN)])
        if i >= len(_ADJ):
            title += ' %d' % (i // len(_ADJ) + 1)
    year = 1980 + (i * 11) % 45
    rating = round(1.0 + (i * 37 % 89) / 10.0, 1)
    summary = u'A story about %s in %d. Part %d of the sample catalogue.' % (
        title.lower(), year, i + 1)
    if plot:
        summary = plot + u' ' + summary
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
        'id': movie_id,
        'title': title,
        'title_long': u'%s (%d)' % (title, year),
        'imdb_code': '' if i % 5 == 4 else 'tt%07d' % (110000 + i),
        'rating': rating,
        'year': year,
        'runtime': 80 + i % 70,
        'url': '%smovie/%s' % (tld, slug),
        'slug': slug,
        'yt_trailer_code': trailer,
        'detail_trailer': detail_trailer,
        'language': _LANG[i % len(_LANG)],
        'cover': '%scovers/%d.%s' % (tld, movie_id, covers),
        'summary': summary,
        'genres': genres,
        'title_original': title,
        'title_alternative': title.upper(),
        'quality': 'hd' if i % 3 else 'lq',
        'rating_percent': int(rating * 10),
        'added': i,
    }


def _episode(i, tld, covers):
    show = _SHOWS[i % len(_SHOWS)]
    season, number = 1 + i // 12, 1 + i % 12
    title = '%s S%02dE%02d' % (show, season, number)
    slug = 'e%d' % (i + 1)
    episode_id = 5000 + i
    return {
        'id': episode_id,
        'title': title,
        'title_long': '%s (%d)' % (title, 2020 + i % 6),
        'imdb_code': 'tt%07d' % (900000 + i),
        'rating': round(5.0 + (i % 40) / 10.0, 1),
        'year': 2020 + i % 6,
        'runtime': 45,
        'url': '%sepisode/%s' % (tld, slug),
        'slug': slug,
        'yt_trailer_code': '',
        'detail_trailer': '',
        'language': 'en',
        'cover': '%scovers/%d.%s' % (tld, episode_id, covers),
        'summary': 'Episode %d of season %d of %s.' % (number, season, show),
        'genres': ['Drama'],
        'title_original': title,
        'title_alternative': title,
        'quality': 'hd',
        'rating_percent': 50 + i % 40,
        'added': i,
    }


class Catalogue(object):
    """The sample data and the queries over it."""

    def __init__(self, titles, episodes, tld, covers='jpg'):
        self.movies = [_movie(i, tld, covers) for i in range(titles)]
        self.episodes = [_episode(i, tld, covers) for i in range(episodes)]
        self.by_slug = dict((m['slug'], m)
                            for m in self.movies + self.episodes)
        self.by_id = dict((str(m['id']), m)
                          for m in self.movies + self.episodes)

    def years(self):
        return sorted(set(m['year'] for m in self.movies), reverse=True)

    def movies_query(self, q):
        items = self.movies
        genre = q.get('genre', '')
        if genre:
            names = [name for gid, name in GENRES if gid == genre] or [genre]
            items = [m for m in items if names[0] in m['genres']]
        if q.get('year'):
            items = [m for m in items if str(m['year']) == q['year']]
        if q.get('minimum_rating'):
            try:
                low = float(q['minimum_rating'])
            except ValueError:
                raise ValueError('minimum_rating must be a number')
            items = [m for m in items if float(m['rating']) >= low]
        text = q.get('query_term', '').decode('utf-8', 'replace').strip() \
            .lower()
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
            items = sorted(items, key=lambda m: (-m['year'], m['added']))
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


# Distinct JPEG covers; titles share them by id.
JPEG_COVERS = 6


def envelope(data):
    return {'status': 'ok', 'status_message': 'Query was successful',
            'data': data}


def failure(message):
    return {'status': 'error', 'status_message': message}


def to_json(data):
    text = json.dumps(data, ensure_ascii=False, separators=(',', ':'))
    return text.encode('utf-8') if isinstance(text, unicode) else text


def gzipped(body):
    out = io.BytesIO()
    with gzip.GzipFile(fileobj=out, mode='wb', mtime=0) as f:
        f.write(body)
    return out.getvalue()


class Counter(object):
    """A file that counts the bytes written through it."""

    def __init__(self, f, stats):
        self.f = f
        self.stats = stats

    def write(self, data):
        self.stats.add('bytes_sent', len(data))
        self.f.write(data)

    def flush(self):
        self.f.flush()

    def close(self):
        self.f.close()

    @property
    def closed(self):
        return self.f.closed


class Stats(object):
    def __init__(self):
        self.lock = threading.Lock()
        self.values = {'connections': 0, 'requests': 0, 'bytes_sent': 0}

    def add(self, key, n=1):
        with self.lock:
            self.values[key] += n
            return self.values[key]

    def snapshot(self):
        with self.lock:
            return dict(self.values)


class Handler(BaseHTTPRequestHandler):
    server_version = 'catalogue/1'
    protocol_version = 'HTTP/1.1'
    # An idle kept-alive connection is closed after this many seconds.
    timeout = 60
    # A reply leaves in one piece (no small segments held back by Nagle's
    # algorithm on a kept-alive connection).
    wbufsize = 64 * 1024
    disable_nagle_algorithm = True

    def setup(self):
        BaseHTTPRequestHandler.setup(self)
        self.server.stats.add('connections')
        self.wfile = Counter(self.wfile, self.server.stats)

    def log_message(self, fmt, *args):
        if self.server.verbose:
            BaseHTTPRequestHandler.log_message(self, fmt, *args)

    def reply(self, code, body, kind='application/json', headers=()):
        compress = (kind == 'application/json' and 'gzip' in
                    self.headers.get('Accept-Encoding', ''))
        if compress:
            body = gzipped(body)
        self.send_response(code)
        self.send_header('Content-Type', kind)
        self.send_header('Content-Length', str(len(body)))
        if compress:
            self.send_header('Content-Encoding', 'gzip')
        if kind == 'application/json':
            self.send_header('Vary', 'Accept-Encoding')
        for name, value in headers:
            self.send_header(name, value)
        self.end_headers()
        if self.command != 'HEAD':
            self.wfile.write(body)

    def reply_json(self, data, code=200, headers=()):
        self.reply(code, to_json(data), headers=headers)

    def redirect(self, path):
        self.send_response(302)
        self.send_header('Location', path)
        self.send_header('Content-Length', '0')
        self.end_headers()

    def do_HEAD(self):
        self.do_GET()

    def do_GET(self):
        number = self.server.stats.add('requests')
        parts = urlparse.urlsplit(self.path)
        q = dict((k, v[-1]) for k, v in
                 urlparse.parse_qs(parts.query, keep_blank_values=True)
                 .items())
        if parts.path == '/stats.json':
            self.reply(200, json.dumps(self.server.stats.snapshot()))
            return
        faults = self.server.faults
        if self.server.mode != 'normal' and (not faults or number <= faults):
            getattr(self, 'fault_' + self.server.mode)()
            return
        try:
            self.route(parts.path, q)
        except ValueError as e:
            self.reply_json(failure(str(e)))
        except KeyError as e:
            if parts.path.startswith(('/api/', '/movie/', '/episode/')):
                self.reply_json(failure('not found: %s' % e))
            else:
                self.reply_json(failure('not found: %s' % e), 404)

    # Faults.

    def fault_trickle(self):
        body = to_json(envelope({'genres': []}))
        head = ('HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n'
                'Content-Length: %d\r\n\r\n' % len(body))
        pause = self.server.trickle_ms / 1000.0
        try:
            for byte in head + body:
                self.wfile.write(byte)
                self.wfile.flush()
                time.sleep(pause)
        except socket.error:
            pass
        self.close_connection = 1

    def fault_stall(self):
        self.send_response(200)
        self.send_header('Content-Type', 'application/json')
        self.send_header('Content-Length', '1000')
        self.end_headers()
        self.wfile.flush()
        # Held until the client gives up (or the service stops).
        try:
            while self.connection.recv(1024):
                pass
        except socket.error:
            pass
        self.close_connection = 1

    def fault_busy(self):
        self.reply_json(failure('too many requests'), 429,
                        [('Retry-After', str(self.server.retry_after))])

    def fault_error(self):
        self.reply_json(failure('internal error'), 500)

    def fault_garbage(self):
        self.reply(200, '<html>not a catalogue \x00\xff', 'text/html')

    def fault_truncated(self):
        body = to_json(envelope({'genres': [{'id': g, 'name': n}
                                            for g, n in GENRES]}))
        self.send_response(200)
        self.send_header('Content-Type', 'application/json')
        self.send_header('Content-Length', str(len(body)))
        self.end_headers()
        self.wfile.write(body[:len(body) // 2])
        self.close_connection = 1

    def route(self, path, q):
        cat = self.server.catalogue
        api = '/api/v2/'
        if path == api + 'genres.json':
            self.reply_json(envelope({'genres': [{'id': g, 'name': n}
                                                 for g, n in GENRES]}))
        elif path == api + 'years.json':
            self.reply_json(envelope({'years': [{'id': y, 'name': str(y)}
                                                for y in cat.years()]}))
        elif path == api + 'list_movies.json':
            what = q.get('what', 'movies')
            if what not in ('movies', 'tv'):
                raise ValueError('what must be movies or tv')
            self.reply_json(envelope(page_of(cat.movies_query(q), q)))
        elif path == api + 'movie_suggestions.json':
            self.reply_json(envelope(page_of(
                cat.suggestions(q.get('movie_id', '')), q)))
        elif path == api + 'latest_episodes.json':
            self.reply_json(envelope(page_of(cat.episodes, q)))
        elif path == api + 'languages.json':
            self.reply_json(envelope({
                'subtitles': ['en', 'de', 'hr', 'fr'],
                'translate': ['en', 'de', 'hr', 'fr', 'es']}))
        elif path == api + 'translate.json':
            target = q.get('target', '')
            if not target or target == 'auto':
                raise ValueError('target language missing')
            text = q.get('text', '').decode('utf-8', 'replace')
            self.reply_json(envelope({'text': u'[%s] %s' % (target, text),
                                      'source': q.get('source', 'auto')}))
        elif path == api + 'trailer.json':
            code = q.get('code', '')
            if not code.startswith('yt') or code.endswith('9'):
                raise KeyError(code)
            self.reply_json(envelope({'url': 'http://%s/trailers/%s.ts'
                                      % (self.headers.get('Host', ''),
                                         code)}))
        elif path.startswith('/movie/') or path.startswith('/episode/'):
            item = cat.by_slug[path.rsplit('/', 1)[1]]
            info = u'%s\nYear: %s\nRating: %s\nRuntime: %s min\nGenres: %s' % (
                item['title_long'], item['year'], item['rating'],
                item['runtime'], ', '.join(item['genres']))
            self.reply_json(envelope({'info': info,
                                      'trailer': item['detail_trailer'],
                                      'summary': item['summary']}))
        elif path.startswith('/covers/'):
            self.cover(path[len('/covers/'):])
        elif path.startswith('/media/covers/') and path.endswith('.jpg'):
            number = path[len('/media/covers/'):-len('.jpg')]
            if not number.isdigit() or int(number) >= JPEG_COVERS:
                raise KeyError(number)
            with self.server.cover_lock:
                path = coverjpeg.cached(self.server.cover_dir, int(number))
            with open(path, 'rb') as f:
                self.reply(200, f.read(), 'image/jpeg')
        elif path.startswith('/trailers/'):
            self.reply(200, 'G' * 188, 'video/mp2t')
        else:
            raise KeyError(path)

    def cover(self, name):
        item_id, _, kind = name.partition('.')
        if item_id not in self.server.catalogue.by_id:
            raise KeyError(item_id)
        if kind == 'png':
            self.reply(200, cover_png(item_id), 'image/png')
        elif kind == 'jpg':
            self.redirect('/media/covers/%d.jpg'
                          % (int(item_id) % JPEG_COVERS))
        else:
            raise KeyError(name)


class Server(ThreadingMixIn, HTTPServer):
    daemon_threads = True
    allow_reuse_address = True


def default_cover_dir():
    top = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..',
                       '..', '..')
    return os.environ.get('CATALOGUE_COVER_DIR') or os.path.normpath(
        os.path.join(top, 'build', 'catalogue-covers'))


def main(argv=None):
    ap = argparse.ArgumentParser(description='Sample catalogue service')
    ap.add_argument('--port', type=int, default=8750)
    ap.add_argument('--port-file')
    ap.add_argument('--titles', type=int, default=520)
    ap.add_argument('--episodes', type=int, default=50)
    ap.add_argument('--covers', choices=['jpg', 'png'], default='jpg')
    ap.add_argument('--cover-dir', default=default_cover_dir())
    ap.add_argument('--mode', default='normal',
                    choices=['normal', 'trickle', 'stall', 'busy', 'error',
                             'garbage', 'truncated'])
    ap.add_argument('--faults', type=int, default=0)
    ap.add_argument('--trickle-ms', type=int, default=300)
    ap.add_argument('--retry-after', type=int, default=1)
    ap.add_argument('--verbose', action='store_true')
    args = ap.parse_args(argv)
    server = Server(('127.0.0.1', args.port), Handler)
    port = server.server_address[1]
    tld = 'http://127.0.0.1:%d/' % port
    server.catalogue = Catalogue(args.titles, args.episodes, tld, args.covers)
    server.cover_dir = args.cover_dir
    server.cover_lock = threading.Lock()
    server.stats = Stats()
    server.mode = args.mode
    server.faults = args.faults
    server.trickle_ms = args.trickle_ms
    server.retry_after = args.retry_after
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
