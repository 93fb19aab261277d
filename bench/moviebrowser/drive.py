"""Runs one movie-list workload for bench/moviebrowser/run:

  drive.py MODE N

Every mode loads main.so, starts the catalogue service and opens one list
of 20 titles whose first cover is loaded. Then:
  base / open        (cache on)  nothing more / open the list N more times
  dlbase / select    (no cache)  nothing more / N selection changes, each
                                 downloading, scaling and showing a cover
  nsbase / noscale   as dlbase / select with the picture scaler
                     (UTIL.resizePic, pure Python in this runtime) left out
  cachebase / cached (cache on)  N covers put in the cache / then N
                                 selection changes over them
A mode's instructions minus those of its base, divided by N, give the cost
of one operation. Loader threads are joined, not polled, so the counts
repeat.
"""
import os
import sys
import threading

sys.path.insert(0, os.path.join(os.environ['MB_SOURCE_DIR'], 'tests'))
import listharness as h  # noqa: E402


def settle():
    h.LOOP.advance(60)
    for t in threading.enumerate():
        if t is not threading.current_thread() and t.daemon:
            t.join()
    h.LOOP.advance(60)
    h.LOOP.advance(60)


def open_list(session):
    s = session.open(h.main.QTVmain, 'Latest TV Shows', '', 'movies', 1,
                     genre='', publish_year='', minimal_rating='', order='',
                     searchtext='')
    settle()
    return s


def walk(s, n):
    for i in range(1, n + 1):
        s['list'].index = i % 20
        settle()


def main():
    mode, n = sys.argv[1], int(sys.argv[2])
    h.Folders(caching=mode in ('base', 'open', 'cachebase', 'cached'))
    if mode in ('nsbase', 'noscale'):
        h.main.UTIL = h.Counting(h.main.UTIL, resizePic=lambda p, w: p)
    session = h.new_session()
    s = open_list(session)
    if mode in ('cachebase', 'cached'):
        walk(s, n)
        s['list'].index = 0
        settle()
    if mode == 'open':
        for _ in range(n):
            open_list(session).close()
    elif mode in ('select', 'noscale', 'cached'):
        walk(s, n)
    h.stop_service()
    assert not h.LOOP.errors, h.LOOP.errors


if __name__ == '__main__':
    main()
