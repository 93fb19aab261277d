"""The box VM's feed installer on the feeds of 'make image': what it hands
to dpkg (checked here with this machine's dpkg-deb) and what it refuses
before dpkg sees it; and what the VM's runner refuses before it boots."""
import hashlib
import imp
import os
import shutil
import subprocess
import tempfile
import sys
import unittest

sys.dont_write_bytecode = True
HERE = os.path.dirname(os.path.abspath(__file__))
EMU = os.path.dirname(HERE)
installer = imp.load_source('install_feed', os.path.join(EMU, 'vm', 'install-feed'))
FEEDS = [os.environ['BOX_FEED'], os.environ['BOX_STANDIN_FEED']]


def dpkg_deb(*args):
    return subprocess.check_output(('dpkg-deb',) + args)


class BridgeTest(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix='install-feed-')

    def tearDown(self):
        shutil.rmtree(self.dir)

    def copy_feed(self, feed):
        dest = os.path.join(self.dir, 'feed')
        shutil.copytree(feed, dest)
        return dest

    def test_every_package_becomes_an_arm64_package_with_its_data_unchanged(self):
        for feed in FEEDS:
            entries = installer.index(feed)
            self.assertTrue(entries, feed)
            for name, size, sha256 in entries:
                ipk = os.path.join(feed, name)
                deb = installer.bridge(ipk, name, size, sha256, self.dir)
                self.assertEqual(dpkg_deb('-f', deb, 'Architecture').strip(), 'arm64', name)
                # Every other control field as it was.
                fields = dpkg_deb('-f', ipk).replace('Architecture: aarch64',
                                                     'Architecture: arm64')
                self.assertEqual(dpkg_deb('-f', deb), fields, name)
                with open(ipk, 'rb') as f:
                    before = installer.read_ar(f.read(), name)
                with open(deb, 'rb') as f:
                    after = installer.read_ar(f.read(), name)
                self.assertEqual(after['data.tar.gz'], before['data.tar.gz'], name)
                self.assertEqual(after['debian-binary'], '2.0\n', name)
                # Maintainer scripts and conffiles as they were.
                for member in ('postinst', 'postrm', 'conffiles'):
                    old = subprocess.call(['dpkg-deb', '--info', ipk, member],
                                          stdout=open(os.devnull, 'w'), stderr=subprocess.STDOUT)
                    if old == 0:
                        self.assertEqual(dpkg_deb('--info', deb, member),
                                         dpkg_deb('--info', ipk, member), (name, member))

    def test_a_package_that_differs_from_the_index_is_refused(self):
        feed = self.copy_feed(FEEDS[0])
        name, size, sha256 = installer.index(feed)[0]
        path = os.path.join(feed, name)
        with open(path, 'r+b') as f:
            f.seek(size - 1)
            last = f.read(1)
            f.seek(size - 1)
            f.write(chr(ord(last) ^ 1))
        with self.assertRaisesRegexp(installer.FeedError, 'SHA-256 differs'):
            installer.bridge(path, name, size, sha256, self.dir)
        with open(path, 'ab') as f:
            f.write('x')
        with self.assertRaisesRegexp(installer.FeedError, 'the index says'):
            installer.bridge(path, name, size, sha256, self.dir)

    def test_an_archive_with_other_members_is_refused(self):
        data = '!<arch>\n' + installer.ar_member('debian-binary', '2.0\n') + \
            installer.ar_member('data.tar.xz', 'x')
        with self.assertRaisesRegexp(installer.FeedError, 'members'):
            installer.read_ar(data, 'odd.ipk')
        with self.assertRaisesRegexp(installer.FeedError, 'not an ar archive'):
            installer.read_ar('PK\x03\x04', 'odd.ipk')

    def test_a_feed_without_index_or_packages(self):
        empty = os.path.join(self.dir, 'empty')
        os.mkdir(empty)
        with self.assertRaisesRegexp(installer.FeedError, 'no Packages index'):
            installer.index(empty)
        open(os.path.join(empty, 'Packages'), 'w').close()
        with self.assertRaisesRegexp(installer.FeedError, 'lists no package'):
            installer.index(empty)
        # The command says so and fails.
        code = subprocess.call(['/usr/bin/python2.7', installer.__file__.rstrip('c'), empty],
                               stdout=open(os.devnull, 'w'))
        self.assertEqual(code, 1)


class RunnerTest(unittest.TestCase):
    """What the box VM's runner says before it starts a guest."""

    def run_box(self, *args):
        run = tempfile.mkdtemp(prefix='boxvm-run-')
        try:
            p = subprocess.Popen(['/usr/bin/python2.7', os.path.join(EMU, 'vestabox.py'),
                                  '--arch', 'arm64', '--run-dir', run] + list(args),
                                 stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
            return p.communicate()[0], p.returncode
        finally:
            shutil.rmtree(run)

    def test_a_missing_feed_is_named(self):
        empty = tempfile.mkdtemp(prefix='no-feed-')
        try:
            out, code = self.run_box('--serve', '--feed', empty)
            self.assertEqual(code, 1, out)
            self.assertIn("no deliverables' feed in %s (make image builds it)" % empty, out)
            out, code = self.run_box('--serve', '--feed', FEEDS[0], '--standin-feed', empty)
            self.assertEqual(code, 1, out)
            self.assertIn("no stand-ins' feed in %s" % empty, out)
        finally:
            shutil.rmtree(empty)

    def test_the_vm_serves_the_page_only(self):
        out, code = self.run_box()
        self.assertEqual(code, 2, out)
        self.assertIn('--arch arm64 runs the page only', out)


if __name__ == '__main__':
    unittest.main()
