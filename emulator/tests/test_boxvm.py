"""The whole box in the arm64 virtual machine, from its feeds to its
power-off, seen as a person and an integrator would: dpkg's verdicts, the
page in headless Chromium with both plugins drawn by the arm64 build, a
download through the guest's lighttpd and filegate, and the front panel's
power key through the microcontroller and the real driver to the shut-down
question."""
import gzip
import io
import os
import re
import subprocess
import sys
import tarfile
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
EMU = os.path.dirname(HERE)
sys.path.insert(0, EMU)
import browser  # noqa: E402

FEED = os.environ['BOX_FEED']
STANDIN_FEED = os.environ['BOX_STANDIN_FEED']
IMAGE = os.environ['BOX_IMAGE']
WORK = os.environ['BOX_WORK_DIR']
RUN = os.path.join(WORK, 'run-arm64')
DESKTOP = (1920, 1080)
PLUGIN_SO = 'usr/lib/vesta2/python/Plugins/Extensions/tuneDeck/plugin.so'

SCREEN = "return document.querySelector('#tv .screen[data-name=\"%s\"]') !== null"
TV_TEXT = "return document.getElementById('tv').innerText"
CURSOR = "return document.querySelector('#tv .list .row.cursor').innerText.trim()"
CURSORS = ("return Array.from(document.querySelectorAll('#tv .list .row.cursor'))"
           ".map(r => r.innerText.trim())")
PICTURE = """const e = document.querySelector(arguments[0]);
const img = e && (e.tagName === 'IMG' ? e : e.querySelector('img'));
if (!img || !(img.complete && img.naturalWidth > 0)) return null;
const r = img.getBoundingClientRect();
return [Math.round(r.left), Math.round(r.top), Math.round(r.width), Math.round(r.height)];"""


def ar_member(name, data):
    header = '%-16s%-12d%-6d%-6d%-8o%-10d`\n' % (name + '/', 0, 0, 0, 0o100644, len(data))
    return header.encode() + data + (b'\n' if len(data) % 2 else b'')


def targz(files):
    out = io.BytesIO()
    with gzip.GzipFile(fileobj=out, mode='wb', mtime=0) as gz:
        with tarfile.open(fileobj=gz, mode='w') as tar:
            for name, data in files.items():
                info = tarfile.TarInfo('./' + name)
                info.size = len(data)
                info.mode = 0o755
                tar.addfile(info, io.BytesIO(data))
    return out.getvalue()


def clash_feed(folder):
    """A feed of one package that claims filegate's program."""
    os.makedirs(folder, exist_ok=True)
    control = ('Package: clash-probe\nVersion: 1\nArchitecture: aarch64\n'
               'Maintainer: test <test@vesta.invalid>\nDescription: claims /usr/bin/filegate\n')
    ipk = b'!<arch>\n' + ar_member('debian-binary', b'2.0\n') + \
        ar_member('control.tar.gz', targz({'control': control.encode()})) + \
        ar_member('data.tar.gz', targz({'usr/bin/filegate': b'#!/bin/sh\n'}))
    name = 'clash-probe_1_aarch64.ipk'
    with open(os.path.join(folder, name), 'wb') as f:
        f.write(ipk)
    import hashlib
    with open(os.path.join(folder, 'Packages'), 'w') as f:
        f.write('%sFilename: %s\nSize: %d\nSHA256sum: %s\n\n' % (
            control, name, len(ipk), hashlib.sha256(ipk).hexdigest()))
    return folder


def feed_names(feed):
    with open(os.path.join(feed, 'Packages')) as f:
        return re.findall(r'^Package: (\S+)$', f.read(), re.M)


class BoxVMTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        os.makedirs(WORK, exist_ok=True)
        cls.started = time.time()
        cls.box = browser.ServedBox(
            ['/usr/bin/python2.7', os.path.join(EMU, 'vestabox.py'), '--arch', 'arm64',
             '--serve', '--feed', FEED, '--standin-feed', STANDIN_FEED,
             '--clash-feed', clash_feed(os.path.join(WORK, 'clash-feed')),
             '--run-dir', RUN],
            os.path.join(WORK, 'boxvm.log'), seconds=900)
        cls.page_seconds = time.time() - cls.started
        try:
            cls.browser = browser.Browser(DESKTOP[0] + 290, DESKTOP[1],
                                          os.path.join(WORK, 'chromedriver-vm.log'))
        except Exception:
            cls.box.stop()
            raise

    @classmethod
    def tearDownClass(cls):
        cls.browser.stop()
        cls.box.stop()

    def console(self):
        with open(os.path.join(RUN, 'console.log'), 'rb') as f:
            return f.read().decode('utf-8', 'replace').replace('\r', '')

    def press(self, *keys):
        for key in keys:
            self.browser.click('#remote button[data-key="%s"]' % key)

    def wait_text(self, text, seconds=60):
        script = TV_TEXT + ".indexOf(arguments[0]) >= 0 ? true : false"
        try:
            self.browser.wait(script, seconds, text)
        except browser.BrowserError:
            self.fail('%r not on the TV; it shows:\n%s' % (text, self.browser.run(TV_TEXT)))

    def drawn(self, css):
        """The picture at css was decoded and drawn in more than one colour."""
        rect = self.browser.wait("return (function () {%s})()" % PICTURE.replace(
            'arguments[0]', repr(css)), 60)
        x, y, w, h = rect
        shot = browser.pixels(self.browser.screenshot())
        self.assertGreater(len(set(shot.crop((x, y, x + w, y + h)).getdata())), 1, css)

    def test_box(self):
        b = self.browser
        console = self.console()

        # Both feeds installed by dpkg, every package fully; the package
        # that claims filegate's file was refused.
        for name in feed_names(STANDIN_FEED) + feed_names(FEED):
            self.assertRegex(console, r'box: package %s \S+ arm64 ii \n' % re.escape(name))
        self.assertRegex(console, r"box: clash: refused: clash-probe: .*trying to overwrite "
                                  r"'/usr/bin/filegate', which is also in package filegate")
        self.assertIn('box: front panel bound', console)

        # The page, served by the guest: the main menu of the arm64 UI, the
        # LED and the clock from /proc/fp.
        b.go(self.box.url)
        b.wait(SCREEN % 'MainMenu', 60)
        self.wait_text('tuneDeck')
        clock = b.wait("const t = document.getElementById('clock').textContent;"
                       "return /^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d$/.test(t) ? t : null",
                       60)
        self.assertTrue(clock.startswith('20'), clock)
        b.wait("return document.getElementById('led').style.background !== ''", 30)

        # tuneDeck with its pictures.
        self.press('ok')
        b.wait(SCREEN % 'tuneDeck', 60)
        self.wait_text('Cam Manager')
        self.drawn('#tv .list .row.cursor .pic img')
        # Its speed test downloads from the guest's own web server.
        self.press(*['down'] * 6)
        b.wait(CURSORS + ".indexOf('Network') >= 0", 60)
        self.press('right', *['down'] * 7)
        b.wait(CURSORS + ".indexOf('Speed Test') >= 0", 60)
        self.press('ok')
        b.wait(SCREEN % 'myConsole', 60)
        self.wait_text('Downloading http://127.0.0.1/speedtest.bin')
        self.wait_text('Download speed:', 120)
        self.assertIn('Received 1048576 bytes', b.run(TV_TEXT))
        self.press('exit')
        b.wait(SCREEN % 'tuneDeck', 60)
        self.press('exit')
        b.wait(SCREEN % 'MainMenu', 60)

        # The movie browser down to a genre list with its cover.
        self.press('down', 'ok')
        b.wait(SCREEN % 'QTVcategories', 60)
        self.press(*['down'] * 6)
        b.wait(CURSOR + " === 'Genres'", 60)
        self.press('ok')
        self.wait_text('Documentary')
        self.press('ok')
        b.wait(SCREEN % 'QTVmain', 120)
        self.wait_text('1 / 3', 120)
        self.drawn('#tv .pic[data-name="pic"] img')

        # A download through the guest's lighttpd and the arm64 filegate.
        web = [line for line in self.box.lines if line.startswith('downloads: ')]
        self.assertTrue(web, self.box.lines)
        port = re.search(r'127\.0\.0\.1:(\d+)/', web[0]).group(1)
        # curl without the sanitizer runtime that the suite preloads, and
        # bounded in time.
        env = dict(os.environ)
        env.pop('LD_PRELOAD', None)
        got = subprocess.run(
            ['curl', '-sS', '--max-time', '60', '-D', '-', '-o', os.path.join(WORK, 'download'),
             'http://127.0.0.1:%s/sendfile/?filename=/%s' % (port, PLUGIN_SO)],
            stdout=subprocess.PIPE, check=True, env=env, timeout=90).stdout.decode()
        self.assertRegex(got, r'^HTTP/1\.1 200')
        self.assertIn('filename="plugin.so"', got)
        with open(os.path.join(WORK, 'download'), 'rb') as f, \
                open(os.path.join(IMAGE, PLUGIN_SO), 'rb') as g:
            self.assertEqual(f.read(), g.read())

        # The front panel's power key, through fpsim, the driver and the
        # input device, to the question; yes powers the guest off.
        b.click('#fp-power')
        self.wait_text('Shut down the box?')
        self.press('up', 'ok')
        self.assertEqual(self.box.proc.wait(180), 0)
        self.box.reader.join(10)
        frames = [line for line in self.box.lines if line.startswith('power-off frame: ')]
        self.assertTrue(any(f.startswith('power-off frame: 7f 52 ') for f in frames),
                        self.box.lines)
        self.assertIn('box: powering off', self.console())
        with open(os.path.join(RUN, 'ui.log')) as f:
            self.assertIn('ui: front panel: power key', f.read())


if __name__ == '__main__':
    unittest.main()
