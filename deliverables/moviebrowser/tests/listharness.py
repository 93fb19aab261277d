"""Test bed for the movie list and episodes screens.

Lays out a per-process image root with the framework stand-in and the
plugin folder (main.so beside its sibling modules), starts the sample
catalogue service on a free loopback port, and points the plugin's
settings at per-test folders. The UI loop runs in virtual time; cover
loader threads are real, so `settle` waits for them and drains their
results on the UI loop.
"""
import os
import shutil
import sys
import tempfile
import threading
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.environ.get('MB_SOURCE_DIR', os.path.dirname(HERE))
TOP = os.path.join(os.path.dirname(HERE), '..', '..')
SIBLINGS = os.environ.get('MB_SIBLINGS_DIR',
                          os.path.join(TOP, 'standins', 'siblings', 'moviebrowser'))
HOST_TESTING = os.environ.get('VESTA_TESTING',
                              os.path.join(TOP, 'standins', 'vesta2', 'testing'))
SKIP = ('tests', 'tools', 'CMakeLists.txt')
# The sibling modules are the contract double (tests/double): only what the
# box promises of them, answering from fixed data.
DOUBLE = os.environ.get('MB_CONTRACT_DOUBLE') == '1'
os.environ.setdefault('MB_CATALOGUE_DIR', os.path.join(TOP, 'standins', 'catalogue'))

sys.path.insert(0, HERE)
if os.environ.get('VESTA_PY2_SITE'):
    sys.path.insert(0, os.environ['VESTA_PY2_SITE'])

import servicectl  # noqa: E402

sys.path.insert(0, os.path.abspath(HOST_TESTING))
import vestatest  # noqa: E402
sys.path.remove(os.path.abspath(HOST_TESTING))

_root = tempfile.mkdtemp(prefix='mb-list-')
PYDIR = os.path.join(_root, 'usr', 'lib', 'vesta2', 'python')
vestatest.compose_framework(PYDIR)
PLUGIN_DIR = os.path.join(PYDIR, 'Plugins', 'Extensions', 'moviebrowser')
os.makedirs(PLUGIN_DIR)
for _folder in (SIBLINGS, SOURCE):
    for _item in os.listdir(_folder):
        if _item not in SKIP and not _item.endswith(('.cpp', '.hpp', '.pyc')):
            os.symlink(os.path.abspath(os.path.join(_folder, _item)),
                       os.path.join(PLUGIN_DIR, _item))
os.symlink(os.environ['MB_MAIN_SO'], os.path.join(PLUGIN_DIR, 'main.so'))
sys.path.insert(0, PYDIR)
strict = vestatest.strict
# The benchmarks count the instructions of the box, which has no contract
# checks (their profile hook runs on every call): MB_NO_STRICT=1 leaves
# them off.
if os.environ.get('MB_NO_STRICT') != '1':
    strict.enable(PYDIR, {'Plugins.Extensions.moviebrowser': PLUGIN_DIR},
                  vestatest.FRAMEWORK_LAYERS[:2])

import vesta  # noqa: E402
from Session import Session  # noqa: E402

LOOP = vesta.getLoop()
# Uses outside the framework contract fail a test like UI loop errors.
strict.report_to(LOOP.errors)
SERVICE = servicectl.Catalogue()
from Components.config import config  # noqa: E402
import Plugins.Extensions.moviebrowser.settings as settings  # noqa: E402
config.plugins.ziruzududi.server.value = SERVICE.base
import Plugins.Extensions.moviebrowser.main as main  # noqa: E402


def stop_service():
    SERVICE.stop()
    shutil.rmtree(_root, ignore_errors=True)


class Folders(object):
    """Per-test folders for the settings the list screens read."""

    def __init__(self, caching=True, lang='donttranslate'):
        self.root = tempfile.mkdtemp(prefix='mb-case-', dir=_root)
        self.temp = os.path.join(self.root, 'tmp') + '/'
        self.download = os.path.join(self.root, 'dl') + '/'
        self.favdir = os.path.join(self.root, 'etc') + '/'
        os.makedirs(self.favdir)
        z = config.plugins.ziruzududi
        z.TempPath.value = self.temp
        z.downloadpath.value = self.download
        z.FavoritePath.value = self.favdir
        z.caching.value = caching
        z.translatetolang.value = lang
        z.server.value = SERVICE.base
        self.cache = self.download + main._FOLDER_NAME.lower() + '/media/'
        self.favorites = self.favdir + main._FAV_FILE


class Counting(object):
    """Stands in for a module, counting (and optionally replacing) calls of
    some of its functions; everything else goes to the module."""

    def __init__(self, module, **replace):
        self._module = module
        self._replace = replace
        self.calls = []

    def __getattr__(self, name):
        real = self._replace.get(name) or getattr(self._module, name)
        if not callable(real):
            return real

        def call(*args, **kwargs):
            self.calls.append((name, args, kwargs))
            return real(*args, **kwargs)
        return call

    def count(self, name):
        return len([c for c in self.calls if c[0] == name])


class Patch(object):
    """Sets main.<name> for the length of a with-block."""

    def __init__(self, name, value):
        self.name, self.value = name, value

    def __enter__(self):
        self.old = getattr(main, self.name)
        setattr(main, self.name, self.value)
        return self.value

    def __exit__(self, *exc):
        setattr(main, self.name, self.old)


# For a case that needs the catalogue client to reach a service (a failing
# one, or one with other data).
needs_the_client = unittest.skipIf(DOUBLE, 'the contract double answers from fixed data')


class CoverFetches(object):
    """Counts, and may hold up (hold(url) runs first), the cover downloads
    of the list screens whichever way they go: the catalogue client's own
    download where it offers one, else requests.get."""

    def __init__(self, hold=None):
        self.urls = []
        self.options = []
        self._hold = hold

    def _fetch(self, real):
        def fetch(url, *args, **kwargs):
            self.urls.append(url)
            self.options.append(kwargs)
            if self._hold:
                self._hold(url)
            return real(url, *args, **kwargs)
        return fetch

    def __enter__(self):
        replace = {}
        if hasattr(main.WRAPPER, 'download'):
            replace['download'] = self._fetch(main.WRAPPER.download)
        self._patches = [Patch('WRAPPER', Counting(main.WRAPPER, **replace)),
                         Patch('requests', Counting(main.requests,
                                                    get=self._fetch(main.requests.get)))]
        for patch in self._patches:
            patch.__enter__()
        return self

    def __exit__(self, *exc):
        for patch in reversed(self._patches):
            patch.__exit__(*exc)

    def count(self):
        return len(self.urls)


def new_session():
    del LOOP.errors[:]
    return Session(LOOP)


def settle(screen, timeout=15.0):
    """Runs due timers, waits for the screen's cover loaders and applies
    their results on the UI loop."""
    end = time.time() + timeout
    while True:
        LOOP.advance(60)
        with screen._coverLock:
            # A closed screen no longer drains results; its loaders end.
            busy = screen._coverPending > 0 or (
                screen._coverResults and
                not getattr(screen, '_listClosed', False))
        if not busy:
            LOOP.advance(60)
            return
        if time.time() > end:
            raise AssertionError('cover loaders did not finish')
        time.sleep(0.01)


def notice(screen):
    """(title, text, kind, flag) of the notice shown, or None."""
    d = screen.cacheDialog
    if not d.Shown:
        return None
    return (d['message_title'].getText(), d['message_text'].getText(),
            d.kind, d.flag)


def picture_path(screen, widget='pic'):
    pixmap = screen[widget].instance.pixmap
    return None if pixmap is None else pixmap.path


def threads_alive():
    return [t for t in threading.enumerate() if t.daemon and t.is_alive()]


def small_png(width=12, height=18):
    sys.path.insert(0, os.path.join(TOP, 'standins', 'catalogue'))
    import pngdraw
    return pngdraw.encode(width, height,
                          [pngdraw.pixel((200, 40, 40)) * width] * height)


def servicectl_titles(url):
    """Titles with year of a list answer of the service, as the rows show
    them (position 3)."""
    import json
    import urllib2
    sep = '&' if '?' in url else '?'
    data = json.load(urllib2.urlopen(url + sep + 'limit=20', timeout=10))
    return [item['title_long'].encode('utf-8')
            for item in data['data']['items']]
