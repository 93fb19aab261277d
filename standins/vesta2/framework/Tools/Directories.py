"""Framework folders and file tests."""
import os

# The framework's python folder is two levels above this file; on the box
# (and in tests) that is /usr/lib/vesta2/python.
PYTHON_DIR = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

SCOPE_PLUGINS = 0
SCOPE_SKIN = 1
SCOPE_CURRENT_SKIN = 2
SCOPE_CONFIG = 3
SCOPE_LANGUAGE = 4
SCOPE_MEDIA = 5
SCOPE_HDD = 6
SCOPE_SYSETC = 7
SCOPE_CURRENT_PLUGIN = 8
SCOPE_FONTS = 9

_SCOPES = {
    SCOPE_PLUGINS: os.path.join(PYTHON_DIR, 'Plugins') + '/',
    SCOPE_CURRENT_PLUGIN: os.path.join(PYTHON_DIR, 'Plugins') + '/',
    SCOPE_SKIN: '/usr/share/vesta2/',
    SCOPE_CURRENT_SKIN: '/usr/share/vesta2/',
    SCOPE_FONTS: '/usr/share/fonts/',
    SCOPE_CONFIG: '/etc/vesta2/',
    SCOPE_LANGUAGE: '/usr/share/vesta2/po/',
    SCOPE_MEDIA: '/media/',
    SCOPE_HDD: '/media/hdd/movie/',
    SCOPE_SYSETC: '/etc/',
}


def resolveFilename(scope, base='', path_prefix=None):
    """The folder of a scope (ending in "/"), joined with base."""
    try:
        root = _SCOPES[scope]
    except KeyError:
        raise ValueError('unknown scope %r' % (scope,))
    if base.startswith('/'):
        return base
    return root + base


def fileExists(f, mode='r'):
    if mode == 'r':
        return os.access(f, os.R_OK)
    if mode == 'w':
        return os.access(f, os.W_OK)
    return os.access(f, os.F_OK)


def pathExists(path):
    return os.path.exists(path)


def isMount(path):
    return os.path.ismount(path)


def createDir(path, makeParents=False):
    try:
        if makeParents:
            os.makedirs(path)
        else:
            os.mkdir(path)
        return 1
    except OSError:
        return 0


def removeDir(path):
    try:
        os.rmdir(path)
        return 1
    except OSError:
        return 0
