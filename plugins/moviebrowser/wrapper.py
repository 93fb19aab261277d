"""Client of the catalogue service.

Every call is a blocking HTTP request with a time-out, so a dead service
costs the UI at most TIMEOUT seconds. Failures raise CatalogueError with a
text fit for the user. Returned rows are tuples of byte strings, laid out as
the list screens read them by position (see util.movie_row).
"""
import json
import threading

import requests

import settings
import util

# (connect, read) seconds.
TIMEOUT = (3.05, 10)
PAGE_LIMIT = 20

headersHOST = {
    'User-Agent': 'Mozilla/5.0 (vesta2; %s %s)' % (settings._PLUGIN_NAME,
                                                  settings._PLUGIN_VERSION),
    'Accept': '*/*',
    'Connection': 'close',
}

_lock = threading.Lock()
_state = {'pages': 1}
_languages = {'subtitles': [], 'translate': []}


class CatalogueError(Exception):
    pass


def to_bytes(value):
    """JSON values as byte strings (lists joined with ", ")."""
    if value is None:
        return ''
    if isinstance(value, unicode):
        return value.encode('utf-8')
    if isinstance(value, (list, tuple)):
        return ', '.join(to_bytes(v) for v in value)
    if isinstance(value, bool):
        return 'true' if value else ''
    return str(value)


def _get_json(url, params=None):
    try:
        reply = requests.get(url, params=params, headers=headersHOST,
                             timeout=TIMEOUT)
    except requests.RequestException as e:
        raise CatalogueError('Catalogue service not reachable (%s)'
                             % type(e).__name__)
    if reply.status_code != 200:
        raise CatalogueError('Catalogue service answered %d'
                             % reply.status_code)
    try:
        data = json.loads(reply.content)
    except ValueError:
        raise CatalogueError('Catalogue service sent an invalid answer')
    if not isinstance(data, dict):
        raise CatalogueError('Catalogue service sent an invalid answer')
    return data


def _field(data, key, kind):
    value = data.get(key)
    if not isinstance(value, kind):
        raise CatalogueError('Catalogue service sent an invalid answer')
    return value


def _paged_rows(url, params):
    data = _get_json(url, params)
    items = _field(data, 'items', list)
    try:
        pages = max(1, int(data.get('pages', 1)))
    except (TypeError, ValueError):
        raise CatalogueError('Catalogue service sent an invalid answer')
    rows = []
    for item in items:
        if isinstance(item, dict):
            rows.append(util.movie_row(dict(
                (to_bytes(k), to_bytes(v)) for k, v in item.items())))
    with _lock:
        _state['pages'] = pages
    return rows


def _page_number(page):
    try:
        return max(1, int(page))
    except (TypeError, ValueError):
        return 1


def _get_number_of_pages():
    with _lock:
        return _state['pages']


def _get_kategorije():
    data = _get_json(settings.api_base() + 'genres.json')
    return [util.buildListWithImage(settings.unwatched_image(),
                                    to_bytes(g.get('name')),
                                    to_bytes(g.get('id')), 'id_genres.png')
            for g in _field(data, 'genres', list) if isinstance(g, dict)]


def _get_godine():
    data = _get_json(settings.api_base() + 'years.json')
    return [util.buildListWithImage(settings.unwatched_image(),
                                    to_bytes(y.get('name')),
                                    to_bytes(y.get('id')), 'id_genres.png')
            for y in _field(data, 'years', list) if isinstance(y, dict)]


def _get_movies(what, page=1, genre=None, publish_year=None,
                minimal_rating=None, order=None, searchtext=''):
    """One page of titles. A genre that is a full request address (the
    similar-movies list) is fetched as it stands, with the page added."""
    page = _page_number(page)
    if genre and str(genre).startswith(('http://', 'https://')):
        return _paged_rows(str(genre), {'page': page, 'limit': PAGE_LIMIT})
    params = {'what': what or 'movies', 'page': page, 'limit': PAGE_LIMIT}
    for key, value in (('genre', genre), ('year', publish_year),
                       ('minimum_rating', minimal_rating), ('sort', order),
                       ('query_term', searchtext)):
        if value:
            params[key] = value
    return _paged_rows(settings.api_base() + 'list_movies.json', params)


def _get_new_episodes(page):
    return _paged_rows(settings.api_base() + 'latest_episodes.json',
                       {'page': _page_number(page), 'limit': PAGE_LIMIT})


def _get_movie_metadata_summary_trailer_id(url):
    """(information text, trailer video id, plot text) of a title page."""
    data = _get_json(url)
    return (to_bytes(data.get('info')), to_bytes(data.get('trailer')),
            to_bytes(data.get('summary')))


def _saveSublangToPy():
    """Refreshes the language tables. Runs on a background thread while list
    requests may run; it touches only the language tables, under the lock,
    and never raises."""
    try:
        data = _get_json(settings.api_base() + 'languages.json')
        tables = dict((key, [to_bytes(v) for v in data.get(key) or []
                             if isinstance(v, basestring)])
                      for key in ('subtitles', 'translate'))
    except Exception as e:
        print '%s language tables not refreshed: %s' % (
            settings._PLUGIN_NAME, e)
        return
    with _lock:
        _languages.update(tables)


def languages(kind):
    with _lock:
        return list(_languages.get(kind, []))
