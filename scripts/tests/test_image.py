"""The staged box image (build/image) and its opkg feed (build/feed), as
'make image' leaves them: what the box would get; and the stand-ins of the
box's own parts (build/image-standins, build/feed-standins), which must stay
apart from it."""
import hashlib
import os
import re
import shutil
import subprocess
import sys
import tarfile
import tempfile
import unittest

IMAGE = os.environ['BOX_IMAGE']
FEED = os.environ['BOX_FEED']
STANDIN_IMAGE = os.environ['BOX_STANDIN_IMAGE']
STANDIN_FEED = os.environ['BOX_STANDIN_FEED']
RUN_ARM64 = os.environ['RUN_ARM64']
sys.path.insert(0, os.environ['VESTA_TESTING'])
import vestatest  # noqa: E402
EXTENSIONS = 'usr/lib/vesta2/python/Plugins/Extensions'
NEWEST_GLIBC = (2, 31)


def image_files(image=IMAGE):
    found = set()
    for folder, _, names in os.walk(image):
        for name in names:
            found.add(os.path.relpath(os.path.join(folder, name), image))
    return found


def is_elf(path):
    with open(path, 'rb') as f:
        return f.read(4) == '\x7fELF'


def readelf(*args):
    return subprocess.check_output(['readelf', '-W'] + list(args))


def read_ar(path):
    """The members of an ar archive as (name, bytes), in archive order."""
    with open(path, 'rb') as f:
        data = f.read()
    if not data.startswith('!<arch>\n'):
        raise ValueError('%s is not an ar archive' % path)
    members = []
    pos = 8
    while pos < len(data):
        header = data[pos:pos + 60]
        if len(header) < 60 or header[58:60] != '`\n':
            raise ValueError('%s: bad member header at %d' % (path, pos))
        name = header[:16].rstrip(' ').rstrip('/')
        size = int(header[48:58])
        members.append((name, data[pos + 60:pos + 60 + size]))
        pos += 60 + size + (size % 2)
    return members


def tar_members(blob):
    path = tempfile.mktemp()
    with open(path, 'wb') as f:
        f.write(blob)
    try:
        with tarfile.open(path, 'r:gz') as t:
            return dict((m.name[2:] if m.name.startswith('./') else m.name,
                         t.extractfile(m).read() if m.isfile() else None)
                        for m in t.getmembers() if m.name not in ('.', './'))
    finally:
        os.remove(path)


def feed_packages(feed=FEED):
    """The Packages index as a list of field dicts."""
    with open(os.path.join(feed, 'Packages')) as f:
        text = f.read()
    result = []
    for stanza in text.strip().split('\n\n'):
        fields = {}
        for line in stanza.splitlines():
            key, _, value = line.partition(': ')
            fields[key] = value
        result.append(fields)
    return result


class BinariesTest(unittest.TestCase):
    def elves(self):
        found = [f for f in sorted(image_files()) if is_elf(os.path.join(IMAGE, f))]
        self.assertEqual(len(found), 4, found)
        return found

    def test_every_elf_file_is_aarch64(self):
        for f in self.elves():
            header = readelf('-h', os.path.join(IMAGE, f))
            self.assertIn('AArch64', re.search(r'Machine:\s*(.*)', header).group(1), f)
            self.assertIn('ELF64', header, f)

    def test_user_space_binaries_fit_the_box_userland(self):
        for f in self.elves():
            if f.endswith('.ko'):
                continue
            path = os.path.join(IMAGE, f)
            versions = set(tuple(int(n) for n in v.split('.'))
                           for v in re.findall(r'GLIBC_([0-9.]+)', readelf('-V', path)))
            self.assertTrue(versions, f)
            self.assertLessEqual(max(versions), NEWEST_GLIBC, f)
            needed = re.findall(r'\(NEEDED\)\s+Shared library: \[(.*)\]', readelf('-d', path))
            for lib in needed:
                self.assertFalse(lib.startswith(('libstdc++', 'libgcc_s')),
                                 '%s needs %s' % (f, lib))

    def test_only_the_entry_point_is_exported(self):
        for f in self.elves():
            if f.endswith('.ko'):
                continue
            out = subprocess.check_output(['nm', '-D', '--defined-only',
                                           os.path.join(IMAGE, f)])
            exported = sorted(line.split()[-1] for line in out.splitlines() if line.strip())
            if f.endswith('.so'):
                expected = ['init' + os.path.basename(f)[:-3]]
            else:
                expected = []
            self.assertEqual(exported, expected, f)

    def test_kernel_modules_are_built_for_the_arm64_kernel(self):
        modules = [f for f in self.elves() if f.endswith('.ko')]
        self.assertEqual([os.path.basename(m) for m in modules], ['panelmcu.ko'])
        for m in modules:
            kver = m.split('/')[2]
            self.assertEqual(m, 'lib/modules/%s/extra/%s' % (kver, os.path.basename(m)))

            def field(name):
                return subprocess.check_output(['modinfo', '-F', name,
                                                os.path.join(IMAGE, m)]).strip()
            self.assertEqual(field('name'), os.path.basename(m)[:-3])
            self.assertTrue(field('vermagic').startswith(kver + ' '), field('vermagic'))
            self.assertIn('aarch64', field('vermagic'))
            self.assertEqual(field('license'), 'GPL')
        panel = [m for m in modules if m.endswith('panelmcu.ko')][0]
        self.assertEqual(subprocess.check_output(
            ['modinfo', '-F', 'depends', os.path.join(IMAGE, panel)]).strip(), 'basemod')


def packages(feed=FEED):
    """name -> (control fields, control members, data members)."""
    result = {}
    for name in sorted(os.listdir(feed)):
        if not name.endswith('.ipk'):
            continue
        members = read_ar(os.path.join(feed, name))
        if [m[0] for m in members] != ['debian-binary', 'control.tar.gz', 'data.tar.gz']:
            raise ValueError('%s: members %s' % (name, [m[0] for m in members]))
        if members[0][1] != '2.0\n':
            raise ValueError('%s: debian-binary is %r' % (name, members[0][1]))
        control = tar_members(members[1][1])
        data = tar_members(members[2][1])
        fields = dict(line.split(': ', 1) for line in control['control'].splitlines())
        result[name] = (fields, control, data)
    return result


class FeedTest(unittest.TestCase):
    def packages(self):
        return packages(FEED)

    def test_each_package_holds_exactly_its_staged_files(self):
        packages = self.packages()
        self.assertEqual(len(packages), 4)
        owner = {}
        for name, (_, _, data) in packages.items():
            for path, content in data.items():
                if content is None:
                    continue
                self.assertNotIn(path, owner, '%s is in %s and %s' % (path, owner.get(path),
                                                                      name))
                owner[path] = name
                with open(os.path.join(IMAGE, path), 'rb') as f:
                    self.assertEqual(content, f.read(), '%s differs in %s' % (path, name))
        self.assertEqual(set(owner), image_files())

    def test_control_fields(self):
        for name, (fields, control, data) in self.packages().items():
            for key in ('Package', 'Version', 'Architecture', 'Maintainer', 'Depends',
                        'Description'):
                self.assertTrue(fields.get(key), '%s: no %s' % (name, key))
            self.assertEqual(fields['Architecture'], 'aarch64')
            self.assertEqual(name, '%s_%s_aarch64.ipk' % (fields['Package'], fields['Version']))
            modules = [p for p in data if p.endswith('.ko')]
            if modules:
                kver = modules[0].split('/')[2]
                self.assertRegexpMatches(control['postinst'], r'\bdepmod -a %s\b' % kver)
            else:
                self.assertNotIn('postinst', control)
            etc = sorted('/' + p for p, c in data.items() if p.startswith('etc/') and c is not None)
            if etc:
                self.assertEqual(control['conffiles'].split(), etc)
        filegate = [v for k, v in self.packages().items() if k.startswith('filegate_')][0]
        self.assertEqual(filegate[1]['conffiles'],
                         '/etc/lighttpd/conf-available/50-filegate.conf\n')
        self.assertIn('usr/bin/filegate', filegate[2])

    def test_index_describes_every_package(self):
        index = feed_packages()
        files = sorted(f for f in os.listdir(FEED) if f.endswith('.ipk'))
        self.assertEqual(sorted(p['Filename'] for p in index), files)
        packages = self.packages()
        for entry in index:
            path = os.path.join(FEED, entry['Filename'])
            with open(path, 'rb') as f:
                blob = f.read()
            self.assertEqual(int(entry['Size']), len(blob))
            self.assertEqual(entry['MD5Sum'], hashlib.md5(blob).hexdigest())
            self.assertEqual(entry['SHA256sum'], hashlib.sha256(blob).hexdigest())
            fields = packages[entry['Filename']][0]
            for key, value in fields.items():
                self.assertEqual(entry[key], value)


def relation_names(field):
    """Package names of a Depends or Provides field (versions dropped)."""
    return set(part.split()[0] for alt in field.split(',') for part in alt.split('|')
               if part.strip())


class StandinFeedTest(unittest.TestCase):
    """The stand-ins of the box's own parts: packages of their own, named
    as stand-ins, never mixed into the deliverables' feed."""

    def test_no_package_of_the_deliverables_holds_a_file_of_a_standin(self):
        standin_files = image_files(STANDIN_IMAGE)
        self.assertTrue(standin_files)
        # The box's own modules beside the plugins, by name, wherever they
        # might be packed.
        siblings = set(['imports.py', '__init__.py', 'settings.py', 'wrapper.py', 'util.py',
                        'meta.py', 'QTVMessage.py', 'pinit.py', 'plugin.py', 'client.py'])
        for name, (fields, _, data) in packages(FEED).items():
            files = set(p for p, c in data.items() if c is not None)
            self.assertEqual(files & standin_files, set(), name)
            for path in files:
                self.assertNotIn(os.path.basename(path), siblings, (name, path))
                self.assertFalse(path.endswith(('.py', '.pyc')), (name, path))
                self.assertNotIn('/standin', path, (name, path))
            self.assertFalse(fields['Package'].startswith('standin'), name)
        for path in image_files(IMAGE):
            self.assertNotIn(path, standin_files)
            self.assertNotIn(os.path.basename(path), ('basemod.ko', 'fpsim.ko'))

    def test_standins_are_named_so_and_provide_what_the_deliverables_need(self):
        standins = packages(STANDIN_FEED)
        self.assertTrue(standins)
        provided = set()
        names = set()
        for name, (fields, _, data) in standins.items():
            self.assertTrue(fields['Package'].startswith('standin-'), name)
            self.assertTrue(fields['Description'].startswith('STAND-IN '), name)
            self.assertEqual(fields['Architecture'], 'aarch64')
            names.add(fields['Package'])
            provided |= relation_names(fields.get('Provides', ''))
        # What the deliverables depend on and the box owns: each provided by
        # a stand-in; the rest (kmod, lighttpd, Python's requests, ...) is
        # the Debian userland's.
        box_parts = set(['basemod', 'vesta2', 'vesta2-tunedeck-base',
                         'vesta2-moviebrowser-base'])
        needed = set()
        for name, (fields, _, _) in packages(FEED).items():
            needed |= relation_names(fields['Depends'])
        self.assertTrue(box_parts <= needed, needed)
        self.assertTrue(box_parts <= provided, provided)
        self.assertEqual(needed & names, set())
        # Every file of the staged stand-ins is in exactly one package.
        owner = {}
        for name, (_, _, data) in standins.items():
            for path, content in data.items():
                if content is not None:
                    self.assertNotIn(path, owner, (path, owner.get(path), name))
                    owner[path] = name
        self.assertEqual(set(owner), image_files(STANDIN_IMAGE))
        self.assertEqual(sorted(p['Filename'] for p in feed_packages(STANDIN_FEED)),
                         sorted(standins))


class BoxPythonTest(unittest.TestCase):
    def test_box_python_imports_the_staged_plugins(self):
        # The framework's python folder with the image's plugin folders in
        # it, as the box lays it out.
        tree = tempfile.mkdtemp(prefix='boxtree-')
        try:
            python = os.path.join(tree, 'python')
            vestatest.compose_framework(python)
            for folder in ('tuneDeck', 'moviebrowser'):
                dst = os.path.join(python, 'Plugins', 'Extensions', folder)
                if os.path.isdir(dst):
                    shutil.rmtree(dst)
                # The plugin folder as both feeds fill it on the box.
                shutil.copytree(os.path.join(IMAGE, EXTENSIONS, folder), dst)
                standin = os.path.join(STANDIN_IMAGE, EXTENSIONS, folder)
                for name in os.listdir(standin):
                    src = os.path.join(standin, name)
                    if os.path.isdir(src):
                        shutil.copytree(src, os.path.join(dst, name))
                    else:
                        shutil.copy(src, dst)
            code = ('import sys, platform\n'
                    'sys.path[:] = ["."] + [p for p in sys.path if p]\n'
                    'import Plugins.Extensions.tuneDeck.plugin as p\n'
                    'print platform.machine(), p.__file__\n')
            out = subprocess.check_output([RUN_ARM64, 'python2.7', '-c', code], cwd=python,
                                          stderr=subprocess.STDOUT)
            self.assertEqual(out.split(), ['aarch64', './Plugins/Extensions/tuneDeck/plugin.so'])
        finally:
            shutil.rmtree(tree)


if __name__ == '__main__':
    unittest.main()
