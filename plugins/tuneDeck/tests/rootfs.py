"""Runs a test file of the panel inside a private mount namespace whose fixed
paths come from a fresh folder of the test's own.

    unshare -m --propagation private python2.7 rootfs.py test_x.py [unittest args]

In the namespace:
  /usr  and /etc   writable overlays over the machine's (changes stay in the
                   test folder, the machine's files are never touched)
  /usr/lib/vesta2/python   the framework stand-in with the plugin installed
                   in Plugins/Extensions/tuneDeck as in the image
  /usr/script/cam, /usr/share/vesta2/   empty folders
  /proc/partitions a file of the test folder (see write_partitions)
The plugin's code sees the ordinary paths and knows nothing of this.

Environment: TUNEDECK_SO (plugin.so), TUNEDECK_SRC (plugin source folder),
TUNEDECK_MO (folder holding locale/), VESTA_PY (framework stand-in).
"""
import os
import shutil
import subprocess
import sys
import tempfile

PYTHON_DIR = '/usr/lib/vesta2/python'
PLUGIN_DIR = PYTHON_DIR + '/Plugins/Extensions/tuneDeck'
EXTENSIONS = PYTHON_DIR + '/Plugins/Extensions/'
SKINS = '/usr/share/vesta2/'
CAM_DIR = '/usr/script/cam'
CLIST = '/etc/clist.list'

_partitions = None


def _mount(*args):
    subprocess.check_call(('mount',) + args)


def _overlay(target, base):
    upper, work = os.path.join(base, 'upper'), os.path.join(base, 'work')
    os.makedirs(upper)
    os.makedirs(work)
    _mount('-t', 'overlay', 'overlay', '-o',
           'lowerdir=%s,upperdir=%s,workdir=%s' % (target, upper, work), target)


def install_plugin(dest):
    """Lays out the plugin folder as the build's install rules do."""
    src = os.environ['TUNEDECK_SRC']
    os.makedirs(dest)
    shutil.copy(os.environ['TUNEDECK_SO'], os.path.join(dest, 'plugin.so'))
    for name in ('__init__.py', 'imports.py'):
        shutil.copy(os.path.join(src, name), dest)
    for folder in ('skins', 'pics', 'script'):
        shutil.copytree(os.path.join(src, folder), os.path.join(dest, folder))
    shutil.copytree(os.path.join(os.environ['TUNEDECK_MO'], 'locale'),
                    os.path.join(dest, 'locale'))


def setup_root():
    global _partitions
    root = tempfile.mkdtemp(prefix='tunedeck-root-')
    _mount('--make-rprivate', '/')
    _overlay('/usr', os.path.join(root, 'usr'))
    _overlay('/etc', os.path.join(root, 'etc'))
    framework = os.path.join(root, 'python')
    shutil.copytree(os.environ['VESTA_PY'], framework,
                    ignore=shutil.ignore_patterns('*.pyc', '*.pyo'))
    install_plugin(os.path.join(framework, 'Plugins', 'Extensions', 'tuneDeck'))
    if not os.path.isdir(PYTHON_DIR):
        os.makedirs(PYTHON_DIR)
    _mount('--bind', framework, PYTHON_DIR)
    for d in (CAM_DIR, SKINS):
        if os.path.isdir(d):
            shutil.rmtree(d)
        os.makedirs(d)
    if os.path.exists(CLIST):
        os.remove(CLIST)
    _partitions = os.path.join(root, 'partitions')
    write_partitions('major minor  #blocks  name\n\n 179  0  7634944 mmcblk0\n')
    _mount('--bind', _partitions, '/proc/partitions')
    return root


def write_partitions(text):
    """New content of /proc/partitions (the bind mount shows it at once)."""
    with open(_partitions, 'w') as f:
        f.write(text)


def main():
    if os.environ.get('TUNEDECK_IN_ROOT') != '1':
        os.environ['TUNEDECK_IN_ROOT'] = '1'
        os.execvp('unshare', ['unshare', '-m', '--propagation', 'private',
                              sys.executable, os.path.abspath(__file__)] + sys.argv[1:])
    test_file = os.path.abspath(sys.argv[1])
    here = os.path.dirname(os.path.abspath(__file__))
    root = setup_root()
    try:
        # As in the framework: only its python folder (and the tests' own
        # helpers) on the path.
        sys.path[:] = [PYTHON_DIR, here] + [p for p in sys.path if p.startswith('/usr/lib/python')]
        sys.modules['rootfs'] = sys.modules['__main__']
        import unittest
        name = os.path.splitext(os.path.basename(test_file))[0]
        module = __import__(name)
        program = unittest.main(module=module, argv=[test_file] + sys.argv[2:], exit=False)
        code = 0 if program.result.wasSuccessful() else 1
    finally:
        for target in ('/proc/partitions', PYTHON_DIR, '/etc', '/usr'):
            subprocess.call(['umount', '-l', target])
        shutil.rmtree(root, ignore_errors=True)
    sys.stdout.flush()
    os._exit(code)


if __name__ == '__main__':
    main()
