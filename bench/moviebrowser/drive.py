"""Runs one movie-list workload for bench/moviebrowser/run:

  drive.py MODE N

Every mode loads main.so, starts the catalogue service and opens one list
of 20 titles whose first cover is loaded. Then:
  base / open        (cache on)  nothing more / open the list N more times
  dlbase / select    (no cache)  nothing more / N selection changes, each
                                 downloading, scaling and showing a cover
  nsbase / noscale   as dlbase / select with the picture scaler
                     (UTIL.resizePic) left out
  cachebase / cached (cache on)  N covers put in the cache / then N
                                 selection changes over them
  scalebase / scale  N copies of the cover BENCH_COVER (a 600x900 JPEG) /
                     each also scaled to 330 wide by UTIL.resizePic
  httpbase / http    nothing more / N requests of the page's catalogue
                     answer through the plugin's HTTP client
  jsonbase / json    nothing more / N decodings of that answer's JSON
A mode's instructions minus those of its base, divided by N, give the cost
of one operation. Loader threads are joined, not polled, so the counts
repeat.

  drive.py cover DIR   DIR/cover.jpg, the sample catalogue's first cover
                       (600x900), and the same picture as DIR/cover.png
  drive.py oldbase|old N DIR   as scalebase / scale for DIR/cover.png with
                       the former pure-Python picture module DIR/Image.py
"""
import os
import shutil
import sys
import threading

# The modes that do not drive the plugin need no staged plugin and service.
if sys.argv[1] in ('cover', 'oldbase', 'old'):
    h = None
else:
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


def write_cover(folder):
    """The sample catalogue's first cover as DIR/cover.jpg, and the same
    picture as DIR/cover.png."""
    sys.path.insert(0, os.environ['VESTA_RUNTIME_DIR'])
    sys.path.insert(0, os.path.join(os.environ['MB_SOURCE_DIR'], '..', '..', 'standins',
                                    'catalogue'))
    import coverjpeg
    import Image
    jpeg = os.path.join(folder, 'cover.jpg')
    with open(jpeg, 'wb') as f:
        f.write(coverjpeg.encode(1))
    Image.open(jpeg).save(os.path.join(folder, 'cover.png'))


def scale_covers(n, scale):
    with open(os.environ['BENCH_COVER'], 'rb') as f:
        data = f.read()
    path = os.path.join(h.Folders().root, 'thumb.jpg')
    for _ in range(n):
        with open(path, 'wb') as f:
            f.write(data)
        if scale:
            h.main.UTIL.resizePic(path, 330)


def old_scaler(n, folder, scale):
    """The former cover scaling: the pure-Python PNG module's open, resize
    and save."""
    import imp
    Image = imp.load_source('OldImage', os.path.join(folder, 'Image.py'))
    path = os.path.join(folder, 'thumb.png')
    for _ in range(n):
        shutil.copyfile(os.path.join(folder, 'cover.png'), path)
        if scale:
            picture = Image.open(path)
            picture = picture.resize((330, 495), Image.ANTIALIAS)
            picture.save(path + '.part', 'PNG')
            os.rename(path + '.part', path)


def page_parts(n, part):
    """The two library calls of a page open: the catalogue request
    (requests, on the kept-alive session) and decoding its JSON answer."""
    import json
    client = h.main.WRAPPER.client
    url = h.settings.api_base() + 'list_movies.json'
    params = {'what': 'movies', 'page': 1, 'limit': 20}
    body = client.get(url, params)
    for _ in range(n):
        if part == 'http':
            client.get(url, params)
        else:
            json.loads(body)


def main():
    if sys.argv[1] == 'cover':
        return write_cover(sys.argv[2])
    mode, n = sys.argv[1], int(sys.argv[2])
    if mode in ('oldbase', 'old'):
        return old_scaler(n, sys.argv[3], mode == 'old')
    if mode in ('scalebase', 'scale'):
        scale_covers(n, mode == 'scale')
        h.stop_service()
        return
    if mode in ('httpbase', 'http', 'jsonbase', 'json'):
        page_parts(n if mode in ('http', 'json') else 0, mode[:4])
        h.stop_service()
        return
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
