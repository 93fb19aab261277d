"""The box's folders on this PC: the framework's python folder composed from
the stand-in's layers, the plugin folders staged into it, and a private
mount namespace that shows them at the box's fixed paths.

Used by the plugin test harness (testing/vestatest.py) and by the emulated
box alike:

  build_box(root, plugins, partitions)   lays out the box under root
  enter_box(root)                        shows it at /usr, /etc, /home,
                                         /media, /tmp and /proc/partitions
  enable_strict(plugins)                 holds the staged plugins to the
                                         framework's contract (strict.py)
  end_consoles()                         ends what the box's consoles still
                                         run, as the box ends
"""
import ctypes
import os
import shutil
import sys

import strict

HERE = os.path.dirname(os.path.abspath(__file__))
STANDINS = os.path.dirname(os.path.dirname(HERE))
# The box's python folder is composed of three layers (see
# standins/vesta2/README.md): the framework itself, stand-ins of outside
# screens and plugins, and stand-ins of the runtime's own libraries.
FRAMEWORK_LAYERS = (os.path.join(STANDINS, 'vesta2', 'framework'),
                    os.path.join(STANDINS, 'vesta2', 'outside'),
                    os.path.join(STANDINS, 'imaging', 'runtime'))
BOX_PYTHON = '/usr/lib/vesta2/python'
BOX_EXTENSIONS = BOX_PYTHON + '/Plugins/Extensions'

DEFAULT_PARTITIONS = ('major minor  #blocks  name\n\n'
                      ' 179        0    7634944 mmcblk0\n'
                      ' 179        1      65536 mmcblk0p1\n')

CLONE_NEWNS = 0x00020000
MS_BIND = 4096
MS_REC = 16384
MS_PRIVATE = 1 << 18


class BoxError(Exception):
    pass


class Plugin(object):
    """A plugin folder to stage: `files` are paths relative to `source`
    (files or whole folders), `built` maps names in the plugin folder to
    build outputs (files or folders), and everything in `siblings` (the
    box's own modules of that folder, or stand-ins of them) is staged
    beside them."""

    def __init__(self, folder, source, files=(), built=None, siblings=None):
        if not folder or '/' in folder or folder in ('.', '..'):
            raise ValueError('bad plugin folder name %r' % (folder,))
        self.folder = folder
        self.source = source
        self.files = list(files)
        self.built = dict(built or {})
        self.siblings = siblings

    def stage(self, extensions_dir):
        target = os.path.join(extensions_dir, self.folder)
        if not os.path.isdir(target):
            os.makedirs(target)
        items = []
        if self.siblings:
            items += [(os.path.join(self.siblings, f), f)
                      for f in sorted(os.listdir(self.siblings))
                      if not f.endswith('.pyc') and f not in ('tests', 'CMakeLists.txt')]
        items += [(os.path.join(self.source, f), f) for f in self.files]
        items += [(src, name) for name, src in sorted(self.built.items())]
        for src, name in items:
            if not os.path.exists(src):
                raise BoxError('plugin %s: %s does not exist' % (self.folder, src))
            dst = os.path.join(target, name)
            if not os.path.isdir(os.path.dirname(dst)):
                os.makedirs(os.path.dirname(dst))
            if os.path.isdir(src):
                shutil.copytree(src, dst, ignore=shutil.ignore_patterns('*.pyc', 'tests'))
            else:
                shutil.copy2(src, dst)
        return target


def _libc():
    libc = ctypes.CDLL(None, use_errno=True)
    libc.mount.argtypes = [ctypes.c_char_p, ctypes.c_char_p, ctypes.c_char_p, ctypes.c_ulong,
                           ctypes.c_char_p]
    libc.unshare.argtypes = [ctypes.c_int]
    return libc


def _mount(libc, source, target, fstype, flags, data):
    if libc.mount(source, target, fstype, flags, data) != 0:
        e = ctypes.get_errno()
        raise BoxError('mount %s on %s failed: %s' % (source or fstype, target,
                                                      os.strerror(e)))


def compose_framework(target):
    """Copies the layers of the stand-in into one python folder, as the
    box has it. A file may come from one layer only."""
    origin = {}
    for layer in FRAMEWORK_LAYERS:
        for folder, dirs, files in os.walk(layer):
            dirs.sort()
            rel = os.path.relpath(folder, layer)
            dest = os.path.normpath(os.path.join(target, rel))
            if not os.path.isdir(dest):
                os.makedirs(dest)
            for name in sorted(files):
                if name.endswith('.pyc'):
                    continue
                key = os.path.normpath(os.path.join(rel, name))
                if key in origin:
                    raise BoxError('%s is in both %s and %s' % (key, origin[key], layer))
                origin[key] = layer
                shutil.copy2(os.path.join(folder, name), os.path.join(dest, name))
    return target


def enable_strict(plugins, python=BOX_PYTHON, contract=None):
    """Strict mode for the staged plugins (call before the framework is
    imported); contract: another strict.Contract than the files'."""
    strict.enable(python, dict(('Plugins.Extensions.' + p.folder,
                                os.path.join(python, 'Plugins', 'Extensions', p.folder))
                               for p in plugins), FRAMEWORK_LAYERS[:2], contract)


def build_box(root, plugins, partitions):
    """Lays out the box folder under root (before it is mounted)."""
    for d in ('usr/lib/vesta2', 'usr/share/vesta2', 'etc/vesta2', 'home/root', 'media',
              'tmp', 'proc', '.work/usr', '.work/etc', '.work/home'):
        os.makedirs(os.path.join(root, d))
    os.chmod(os.path.join(root, 'tmp'), 0o1777)
    python = os.path.join(root, 'usr/lib/vesta2/python')
    compose_framework(python)
    for p in plugins:
        p.stage(os.path.join(python, 'Plugins', 'Extensions'))
    with open(os.path.join(root, 'proc/partitions'), 'w') as f:
        f.write(partitions)


def enter_box(root):
    """Moves this process into a private mount namespace showing the box
    at the fixed paths. Needs root; the process must be single-threaded."""
    libc = _libc()
    if libc.unshare(CLONE_NEWNS) != 0:
        raise BoxError('unshare of the mount namespace failed (%s); the harness needs root' %
                       os.strerror(ctypes.get_errno()))
    _mount(libc, None, '/', None, MS_REC | MS_PRIVATE, None)
    for top in ('usr', 'etc', 'home'):
        _mount(libc, 'overlay', '/' + top, 'overlay', 0,
               'lowerdir=/%s,upperdir=%s/%s,workdir=%s/.work/%s' % (top, root, top, root, top))
    _mount(libc, os.path.join(root, 'media'), '/media', None, MS_BIND, None)
    _mount(libc, os.path.join(root, 'proc/partitions'), '/proc/partitions', None, MS_BIND,
           None)
    # The box's /tmp is its own, but a checkout or build tree of this run
    # that lives under the real /tmp stays where it is.
    for name in _outer_tmp_entries(root):
        inside = os.path.join(root, 'tmp', name)
        os.mkdir(inside)
        _mount(libc, os.path.join('/tmp', name), inside, None, MS_BIND | MS_REC, None)
    # Last: the box folder itself lives under the real /tmp.
    _mount(libc, os.path.join(root, 'tmp'), '/tmp', None, MS_BIND | MS_REC, None)


def end_consoles():
    """Ends the commands that the box's consoles still run, with all they
    started (Screens/Console.py); called when the box ends."""
    console = sys.modules.get('Screens.Console')
    if console is not None:
        console.end_all()


def _outer_tmp_entries(root):
    """Names of the folders right under /tmp that hold this run's own
    files: the sources and the paths on sys.path or in the environment."""
    tmp = os.path.realpath('/tmp') + os.sep
    box = os.path.realpath(root) + os.sep
    names = set()
    paths = [HERE] + list(sys.path) + [v for v in os.environ.values() if v.startswith('/')]
    for path in paths:
        for part in path.split(os.pathsep):
            real = os.path.realpath(part) + os.sep if part.startswith('/') else ''
            if real.startswith(tmp) and not real.startswith(box) and os.path.exists(part):
                names.add(real[len(tmp):].split(os.sep)[0])
    return sorted(n for n in names if n and os.path.isdir(os.path.join(tmp, n)))
