"""Contract double of wrapper: the catalogue operations and headersHOST,
nothing more, answered from fixed data without a request.

The fixed data are the sample catalogue's first 55 titles and 50 episodes
(its data module, found through MB_CATALOGUE_DIR; the tests' service holds
the same), laid out in the rows the list screens read by position. Their
cover, detail and trailer addresses point at the "server" setting, where a
test may run the sample service for the pictures; the double itself never
connects anywhere.
"""
import os
import sys
import threading
import urlparse

from Tools.LoadPixmap import LoadPixmap

import recorder
import settings
import util

PAGE_LIMIT = 20
TITLES = 55
EPISODES = 50
FIELDS = ('id', 'title', 'title_long', 'imdb_code', 'rating', 'year',
          'runtime', 'url', 'yt_trailer_code', 'language', 'cover',
          'summary', 'genres', 'title_original', 'title_alternative',
          'quality', 'rating_percent')

headersHOST = {'User-Agent': 'moviebrowser contract double'}

_lock = threading.Lock()
_state = {'pages': 1, 'data': None, 'base': None}


def _sample():
    """The sample data for the current server address."""
    base = settings.server_base()
    with _lock:
        if _state['base'] != base:
            folder = os.environ.get('MB_CATALOGUE_DIR')
            if folder and folder not in sys.path:
                sys.path.insert(0, folder)
            import catalogue
            _state['data'] = catalogue.Catalogue(TITLES, EPISODES, base)
            _state['module'] = catalogue
            _state['base'] = base
        return _state['module'], _state['data']


def _text(value):
    if value is None:
        return ''
    if isinstance(value, unicode):
        return value.encode('utf-8')
    if isinstance(value, (list, tuple)):
        return ', '.join(_text(v) for v in value)
    if isinstance(value, bool):
        return 'true' if value else ''
    if isinstance(value, float):
        return repr(value)
    return str(value)


def _picture():
    path = settings._PLUGIN_PATH + 'skin/images/unwatched.png'
    if os.path.isfile(path):
        return LoadPixmap(path=path, cached=True)
    return None


def _page(items, page):
    try:
        page = max(1, int(page))
    except (TypeError, ValueError):
        page = 1
    pages = max(1, (len(items) + PAGE_LIMIT - 1) // PAGE_LIMIT)
    with _lock:
        _state['pages'] = pages
    pic = _picture()
    return [tuple([pic] + [_text(item.get(f)) for f in FIELDS])
            for item in items[(page - 1) * PAGE_LIMIT:page * PAGE_LIMIT]]


def _entries(pairs):
    image = settings._PLUGIN_PATH + 'skin/images/unwatched.png'
    return [util.buildListWithImage(image, _text(name), _text(ident),
                                    'id_genres.png')
            for ident, name in pairs]


def _get_kategorije():
    recorder.record('wrapper._get_kategorije')
    catalogue, _data = _sample()
    return _entries(catalogue.GENRES)


def _get_godine():
    recorder.record('wrapper._get_godine')
    _catalogue, data = _sample()
    return _entries((y, y) for y in data.years())


def _get_movies(what, page=1, genre=None, publish_year=None,
                minimal_rating=None, order=None, searchtext=''):
    recorder.record('wrapper._get_movies', what, page, genre, publish_year,
                    minimal_rating, order, searchtext)
    _catalogue, data = _sample()
    genre = util._utf8(genre) or ''
    if genre.startswith(('http://', 'https://')):
        query = urlparse.parse_qs(urlparse.urlparse(genre).query)
        movie_id = (query.get('movie_id') or [''])[0]
        try:
            return _page(data.suggestions(movie_id), page)
        except KeyError:
            raise LookupError('no title %s' % movie_id)
    if what not in ('movies', 'tv'):
        raise ValueError('what must be movies or tv')
    q = {}
    for key, value in (('genre', genre), ('year', publish_year),
                       ('minimum_rating', minimal_rating), ('sort', order),
                       ('query_term', searchtext)):
        if value:
            q[key] = util._utf8(str(value) if isinstance(value, int)
                                else value)
    return _page(data.movies_query(q), page)


def _get_new_episodes(page):
    recorder.record('wrapper._get_new_episodes', page)
    _catalogue, data = _sample()
    return _page(data.episodes, page)


def _get_number_of_pages():
    recorder.record('wrapper._get_number_of_pages')
    with _lock:
        return _state['pages']


def _get_movie_metadata_summary_trailer_id(url):
    recorder.record('wrapper._get_movie_metadata_summary_trailer_id', url)
    _catalogue, data = _sample()
    item = data.by_slug.get(util._utf8(url or '').rsplit('/', 1)[-1])
    if item is None:
        raise LookupError('title not found')
    info = u'%s\nYear: %s\nRating: %s\nRuntime: %s min\nGenres: %s' % (
        item['title_long'], item['year'], item['rating'], item['runtime'],
        ', '.join(item['genres']))
    return (_text(info), _text(item['detail_trailer']),
            _text(item['summary']))


def _saveSublangToPy():
    recorder.record('wrapper._saveSublangToPy')
