"""The box's page in a real browser (headless Chromium): the remote's
buttons and the keyboard drive both plugins, the TV shows their rows and
really draws their pictures, the front panel shows the driver's LED and
clock, and its power key reaches the UI as the shut-down question."""
import os
import re
import subprocess
import sys
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
EMU = os.path.dirname(HERE)
sys.path.insert(0, EMU)
import browser  # noqa: E402

BUILD = os.environ['BOX_BUILD_DIR']
WORK = os.environ['BOX_WORK_DIR']
FPD = os.environ['BOX_FPD']
IMAGE = os.path.join(WORK, 'page-image')
DESKTOP = (1920, 1080)

SCREEN = "return document.querySelector('#tv .screen[data-name=\"%s\"]') !== null"
TV_TEXT = "return document.getElementById('tv').innerText"
RECT = """const e = document.querySelector(arguments[0]);
if (!e) return null;
const img = e.tagName === 'IMG' ? e : e.querySelector('img');
if (img && !(img.complete && img.naturalWidth > 0)) return null;
const r = (img || e).getBoundingClientRect();
return [Math.round(r.left), Math.round(r.top), Math.round(r.width), Math.round(r.height),
        img ? img.naturalWidth : 0];"""


def colours(image, rect):
    """The set of colours inside rect (left, top, width, height)."""
    x, y, w, h = rect[:4]
    return set(image.crop((x, y, x + w, y + h)).getdata())


class PageTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        if not os.path.isdir(WORK):
            os.makedirs(WORK)
        subprocess.check_call(['rm', '-rf', IMAGE])
        subprocess.check_call(['cmake', '--install', BUILD, '--prefix', IMAGE],
                              stdout=subprocess.DEVNULL)
        cls.box = browser.ServedBox(
            ['/usr/bin/python2.7', os.path.join(EMU, 'vestabox.py'), '--serve',
             '--desktop', '%dx%d' % DESKTOP, '--image', IMAGE, '--fpd', FPD,
             '--run-dir', os.path.join(WORK, 'run-page')],
            os.path.join(WORK, 'page-box.log'))
        try:
            cls.browser = browser.Browser(DESKTOP[0] + 290, DESKTOP[1],
                                          os.path.join(WORK, 'chromedriver.log'))
        except Exception:
            cls.box.stop()
            raise

    @classmethod
    def tearDownClass(cls):
        cls.browser.stop()
        cls.code = cls.box.stop()

    def press(self, *keys):
        for key in keys:
            self.browser.click('#remote button[data-key="%s"]' % key)

    def wait_screen(self, name, seconds=30):
        self.browser.wait(SCREEN % name, seconds)

    def wait_text(self, text, seconds=30):
        script = TV_TEXT + ".indexOf(arguments[0]) >= 0 ? true : false"
        try:
            self.browser.wait(script, seconds, text)
        except browser.BrowserError:
            self.fail('%r not on the TV; it shows:\n%s' % (text, self.browser.run(TV_TEXT)))

    def drawn(self, css, background):
        """Checks that the picture at css was decoded and drawn: the
        screenshot there shows more than one colour, and not only the
        background behind it."""
        rect = self.browser.wait("return (function () {%s})()" % RECT.replace(
            'arguments[0]', repr(css)), 20)
        self.assertGreater(rect[4], 0, css)
        shot = browser.pixels(self.browser.screenshot())
        seen = colours(shot, rect)
        self.assertGreater(len(seen), 1, '%s drawn as one colour %r' % (css, seen))
        self.assertTrue(seen - {background}, css)
        return rect, seen

    def test_page(self):
        b = self.browser
        b.go(self.box.url)
        self.wait_screen('MainMenu')
        self.wait_text('tuneDeck')

        # The front panel: the driver's LED colour (blue at full brightness
        # when the box starts) and its clock.
        b.wait("return document.getElementById('led').style.background !== ''")
        self.assertEqual(b.run("return getComputedStyle(document.getElementById('led'))"
                               ".backgroundColor"), 'rgb(0, 0, 255)')
        clock = b.wait("const t = document.getElementById('clock').textContent;"
                       "return /^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d$/.test(t) ? t : null")
        self.assertTrue(re.match(r'20\d\d-', clock), clock)
        # fpctl writes the driver's entries; the LED shows colour times
        # brightness.
        env = dict(os.environ, VESTA_FP_SOCKET=os.path.join(WORK, 'run-page', 'fp.sock'))
        env.pop('LD_PRELOAD', None)
        for entry, value in (('led_color', '0xFF8000'), ('led_brightness', '0x80')):
            subprocess.check_call(['/usr/bin/python2.7', os.path.join(EMU, 'fpctl'), 'set',
                                   entry, value], env=env)
        b.wait("return getComputedStyle(document.getElementById('led')).backgroundColor"
               " === 'rgb(128, 64, 0)'")

        # tuneDeck from the main menu with the remote's OK: its panels as
        # rows, each with its picture drawn.
        self.press('ok')
        self.wait_screen('tuneDeck')
        self.wait_text('Cam Manager')
        self.wait_text('Run CAM Manger')
        self.assertEqual(b.run("return document.querySelector('#tv .list .row.cursor')"
                               ".innerText.trim()"), 'Cam Manager')
        self.drawn('#tv .list .row.cursor .pic img', None)
        self.press('down')
        b.wait("return document.querySelector('#tv .list .row.cursor').innerText.trim() "
               "=== 'Software Manager'")

        # The keyboard's Esc is the remote's Exit.
        b.keys('\ue00c')
        self.wait_screen('MainMenu')

        # The movie browser: a genre list with the cover of its first title.
        self.press('down', 'ok')
        self.wait_screen('QTVcategories')
        self.wait_text('Genres')
        self.press(*['down'] * 6)
        b.wait("return document.querySelector('#tv .list .row.cursor')"
               ".innerText.trim() === 'Genres'")
        self.drawn('#tv .list .row.cursor .pic img', None)
        self.press('ok')
        b.wait("return document.querySelector('#tv .screen').dataset.title"
               " === 'Browse by Genres'")
        self.wait_text('Documentary')
        self.press('ok')
        self.wait_screen('QTVmain')
        self.wait_text('1 / 3')
        rows = b.run("return Array.from(document.querySelectorAll('#tv .list .row'))"
                     ".map(r => r.innerText.trim())")
        self.assertEqual(len(rows), 20, rows)
        # Titles with year, in several scripts as real catalogues have.
        for row in rows:
            self.assertRegex(row, r'^\S.* \(\d{4}\)$')
        self.assertTrue(any(ord(c) > 127 for c in ''.join(rows)), rows)
        # The cover is the catalogue's picture for the title under the
        # cursor: bands of two colours, drawn where the skin puts it.
        first = rows[0].rsplit(' (', 1)[0]
        self.wait_text(first + '\n')
        rect, seen = self.drawn('#tv .pic[data-name="pic"] img', (26, 26, 36))
        self.assertEqual((rect[0], rect[1]), (1100, 100))

        # The front panel's power key: through the microcontroller and the
        # driver as KEY_POWER, then the question; Exit answers no.
        b.click('#fp-power')
        self.wait_text('Shut down the box?')
        self.press('exit')
        self.wait_screen('QTVmain')

        # SIGTERM ends the box cleanly.
        self.assertEqual(self.box.stop(), 0)


if __name__ == '__main__':
    unittest.main()
