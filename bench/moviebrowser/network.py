"""Network use of the movie browser, for bench/moviebrowser/run:

  network.py

On the real main.so against the sample catalogue (520 titles, JPEG covers):
opens the categories screen, a genre, three pages of it and two more covers,
and reports the TCP connections the service accepted and the requests it
served (the goal: one connection for the whole walk). Then the bytes the
service sends for one page of 20 titles, with and without gzip, side by
side.
"""
import os
import sys
import threading

sys.path.insert(0, os.path.join(os.environ['MB_SOURCE_DIR'], 'tests'))
import servicectl  # noqa: E402

servicectl.Catalogue.DEFAULTS = (('--titles', '520'),)
import listharness as h  # noqa: E402


def settle(screen=None):
    h.LOOP.advance(60)
    for t in threading.enumerate():
        if t is not threading.current_thread() and t.daemon:
            t.join()
    if screen is not None:
        h.settle(screen)
    h.LOOP.advance(60)


def walk():
    """Categories, a genre, three pages, two covers: (connections,
    requests)."""
    h.Folders(caching=False)
    session = h.new_session()
    before = h.SERVICE.stats()
    categories = session.open(h.main.QTVcategories)
    settle()
    categories['list'].index = 6
    session.press('ok')
    settle()
    categories['list'].index = 2
    session.press('ok')
    settle()
    movies = session.current_dialog
    settle(movies)
    for _ in range(2):
        movies.keyRight()
        settle(movies)
    for index in (1, 2):
        movies['list'].index = index
        settle(movies)
    after = h.SERVICE.stats()
    assert not h.LOOP.errors, h.LOOP.errors
    # Less the second stats request, which the walk did not make.
    return (after['connections'] - before['connections'] - 1,
            after['requests'] - before['requests'] - 1)


def page_bytes(coding):
    url = h.SERVICE.api + 'list_movies.json?page=1&limit=20'
    start = h.SERVICE.stats()['bytes_sent']
    reply = h.main.WRAPPER.client.session().get(
        url, headers={'Accept-Encoding': coding})
    assert reply.json()['status'] == 'ok'
    return h.SERVICE.stats()['bytes_sent'] - start


def main():
    connections, requests = walk()
    gzip, plain = page_bytes('gzip'), page_bytes('identity')
    h.stop_service()
    print('categories, a genre, 3 pages, 2 covers: %d TCP connections for '
          '%d requests (goal 1)' % (connections, requests))
    print('a page of 20 titles: %d bytes with gzip, %d without '
          '(%.2f of plain)' % (gzip, plain, gzip / float(plain)))


if __name__ == '__main__':
    main()
