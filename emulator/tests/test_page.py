"""The box's page in a real browser (headless Chromium): it fits any window
with the remote beside or below the TV, the remote's buttons and the
keyboard drive both plugins, the TV shows their rows and really draws their
pictures, the front panel shows the driver's LED and clock, and its power
key reaches the UI as the shut-down question. Other sites cannot press
keys; tabs and reloads leave the box working; keys recorded in the page
replay headless; a box that goes away shows as disconnected and the page
comes back with it. What a newcomer met (search, dialogs over their
screens, a second power key, outside screens, lists, page keys, fonts, the
pop-up menu) and standby after power-off have classes of their own."""
import http.server
import json
import os
import re
import socket
import subprocess
import sys
import threading
import time
import unittest
import urllib.error
import urllib.request

HERE = os.path.dirname(os.path.abspath(__file__))
EMU = os.path.dirname(HERE)
sys.path.insert(0, EMU)
import browser  # noqa: E402

BUILD = os.environ['BOX_BUILD_DIR']
WORK = os.environ['BOX_WORK_DIR']
FPD = os.environ['BOX_FPD']
IMAGE = os.path.join(WORK, 'page-image')
RUN = os.path.join(WORK, 'run-page')
DESKTOP = (1920, 1080)

SCREEN = "return document.querySelector('#tv .screen[data-name=\"%s\"]') !== null"
TV_TEXT = "return document.getElementById('tv').innerText"
CURSOR = "return (document.querySelector('#tv .list .row.cursor') || {}).innerText"
RECT = """const e = document.querySelector(arguments[0]);
if (!e) return null;
const img = e.tagName === 'IMG' ? e : e.querySelector('img');
if (img && !(img.complete && img.naturalWidth > 0)) return null;
const r = (img || e).getBoundingClientRect();
return [Math.round(r.left), Math.round(r.top), Math.round(r.width), Math.round(r.height),
        img ? img.naturalWidth : 0];"""
BOX_RECT = """const r = document.querySelector(arguments[0]).getBoundingClientRect();
return [r.left, r.top, r.width, r.height];"""


def colours(image, rect):
    """The set of colours inside rect (left, top, width, height)."""
    x, y, w, h = rect[:4]
    return set(image.crop((x, y, x + w, y + h)).getdata())


def free_port():
    s = socket.socket()
    s.bind(('127.0.0.1', 0))
    port = s.getsockname()[1]
    s.close()
    return port


def stage_image(staged=[]):
    """The build's deliverables laid out as the image has them, once."""
    if staged:
        return
    if not os.path.isdir(WORK):
        os.makedirs(WORK)
    subprocess.check_call(['rm', '-rf', IMAGE])
    subprocess.check_call(['cmake', '--install', BUILD, '--prefix', IMAGE],
                          stdout=subprocess.DEVNULL)
    staged.append(IMAGE)


def start_box(port):
    return browser.ServedBox(
        ['/usr/bin/python2.7', os.path.join(EMU, 'vestabox.py'), '--serve',
         '--desktop', '%dx%d' % DESKTOP, '--image', IMAGE, '--fpd', FPD,
         '--run-dir', RUN, '--port', str(port)],
        os.path.join(WORK, 'page-box.log'))


class PageTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        stage_image()
        cls.port = free_port()
        cls.box = start_box(cls.port)
        try:
            cls.browser = browser.Browser(1366, 768, os.path.join(WORK, 'chromedriver.log'))
        except Exception:
            cls.box.stop()
            raise

    @classmethod
    def tearDownClass(cls):
        cls.browser.stop()
        cls.box.stop()

    def press(self, *keys):
        for key in keys:
            self.browser.click('#remote button[data-key="%s"]' % key)

    def key(self, *keys):
        """Keys pressed in the page, each taken and drawn before the next."""
        for key in keys:
            self.browser.run_async('vesta.press(arguments[0]).then(arguments[1], '
                                   'e => arguments[1](String(e)))', key)

    def wait_screen(self, name, seconds=30):
        self.browser.wait(SCREEN % name, seconds)

    def wait_text(self, text, seconds=30):
        script = TV_TEXT + ".indexOf(arguments[0]) >= 0 ? true : false"
        try:
            self.browser.wait(script, seconds, text)
        except browser.BrowserError:
            self.fail('%r not on the TV; it shows:\n%s' % (text, self.browser.run(TV_TEXT)))

    def home(self, width=1920, height=1080):
        """The page in a window of that size, on the main menu."""
        b = self.browser
        b.resize(width, height)
        b.go(self.box.url)
        b.wait("return window.vesta && vesta.connected()")
        for _ in range(5):
            if b.run(SCREEN % 'MainMenu'):
                break
            self.key('exit')
        self.wait_screen('MainMenu')
        while b.run(CURSOR).strip() != 'tuneDeck':
            self.key('up')

    def tv_box(self, css):
        """A thing on the TV in the desktop's pixels: the TV is scaled to
        the window."""
        b = self.browser
        tv = b.run(BOX_RECT, '#tv')
        scale = float(b.run("return document.getElementById('tv').dataset.scale"))
        r = b.run(BOX_RECT, css)
        return [round((r[0] - tv[0]) / scale), round((r[1] - tv[1]) / scale)]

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

    def page_status(self):
        with urllib.request.urlopen(self.box.url + 'status', timeout=10) as r:
            return json.loads(r.read().decode())

    def test_1_fits_any_window(self):
        b = self.browser
        for width, height in ((1366, 768), (1920, 1080), (800, 1280)):
            where = '%dx%d' % (width, height)
            self.home(width, height)
            # The whole TV, at its aspect and as large as the remote allows.
            x, y, w, h = b.run(BOX_RECT, '#frame')
            self.assertGreaterEqual(min(x, y), 0, where)
            self.assertLessEqual(x + w, width + 0.5, where)
            self.assertLessEqual(y + h, height + 0.5, where)
            self.assertAlmostEqual(w / h, 16 / 9, delta=0.01, msg=where)
            self.assertGreater(w, 0.75 * width, where)
            tv = b.run(BOX_RECT, '#tv')
            for a, b_ in zip(tv, (x, y, w, h)):
                self.assertAlmostEqual(a, b_, delta=1, msg=where)
            # Every button of the remote and the front panel is in the window.
            for r in b.run("return Array.from(document.querySelectorAll('#side button'))"
                           ".map(e => { const r = e.getBoundingClientRect();"
                           " return [r.left, r.top, r.right, r.bottom, e.textContent]; })"):
                self.assertTrue(0 <= r[0] and r[2] <= width and 0 <= r[1] and r[3] <= height,
                                '%s: %s at %r' % (where, r[4], r[:4]))
            # The remote's OK where a person sees it: a click there opens
            # the entry.
            ox, oy, ow, oh = b.run(BOX_RECT, '#remote button[data-key="ok"]')
            cx, cy = ox + ow / 2, oy + oh / 2
            self.assertEqual(b.run("const e = document.elementFromPoint(arguments[0], "
                                   "arguments[1]); return e && e.dataset.key", cx, cy), 'ok')
            b.click_at(cx, cy)
            self.wait_screen('tuneDeck')
            # The keyboard works without a click into the page first.
            b.go(self.box.url)
            self.wait_screen('tuneDeck')
            b.wait("return window.vesta && vesta.connected()")
            b.keys('\ue00c')  # Esc
            self.wait_screen('MainMenu')

    def test_2_walk(self):
        b = self.browser
        self.home()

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
        env = dict(os.environ, VESTA_FP_SOCKET=os.path.join(RUN, 'fp.sock'))
        env.pop('LD_PRELOAD', None)
        for entry, value in (('led_color', '0xFF8000'), ('led_brightness', '0x80'),
                             ('led_color', '0x0000FF'), ('led_brightness', '0xFF')):
            subprocess.check_call(['/usr/bin/python2.7', os.path.join(EMU, 'fpctl'), 'set',
                                   entry, value], env=env)
            if entry == 'led_brightness' and value == '0x80':
                b.wait("return getComputedStyle(document.getElementById('led'))"
                       ".backgroundColor === 'rgb(128, 64, 0)'")

        # tuneDeck from the main menu with the remote's OK: its panels as
        # rows, each with its picture drawn.
        self.press('ok')
        self.wait_screen('tuneDeck')
        self.wait_text('Cam Manager')
        self.wait_text('Run CAM Manger')
        self.assertEqual(b.run(CURSOR).strip(), 'Cam Manager')
        self.drawn('#tv .list .row.cursor .pic img', None)
        self.press('down')
        b.wait(CURSOR + " === 'Software Manager'")

        # The keyboard's Esc is the remote's Exit.
        b.keys('\ue00c')
        self.wait_screen('MainMenu')

        # The movie browser: a genre list with the cover of its first title.
        self.press('down', 'ok')
        self.wait_screen('QTVcategories')
        self.wait_text('Genres')
        self.press(*['down'] * 6)
        b.wait(CURSOR + " === 'Genres'")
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
        self.drawn('#tv .pic[data-name="pic"] img', (26, 26, 36))
        self.assertEqual(self.tv_box('#tv .pic[data-name="pic"] img'), [1100, 100])

        # The front panel's power key: through the microcontroller and the
        # driver as KEY_POWER, then the question; Exit answers no.
        b.click('#fp-power')
        self.wait_text('Shut down the box?')
        self.press('exit')
        self.wait_screen('QTVmain')
        self.key('exit', 'exit', 'exit')
        self.wait_screen('MainMenu')

    def test_3_other_sites_cannot_press_keys(self):
        b = self.browser
        self.home()
        # A page of another site (another origin on this machine) posts keys
        # and reads the scene as a web page can; none of it reaches the box.
        target = self.box.url

        class Site(http.server.BaseHTTPRequestHandler):
            def do_GET(self):
                body = ('<!DOCTYPE html><title>elsewhere</title><script>'
                        'window.tries = Promise.all([fetch("%skey", {method: "POST", '
                        'mode: "no-cors", body: "down"}).then(r => "sent", e => "failed"),'
                        'fetch("%skey", {method: "POST", body: "down", headers: '
                        '{"X-Vesta-Token": "guess"}}).then(r => r.status, e => "refused"),'
                        'fetch("%sscene").then(r => r.text(), e => "refused")]);'
                        '</script>' % (target, target, target)).encode()
                self.send_response(200)
                self.send_header('Content-Type', 'text/html')
                self.send_header('Content-Length', str(len(body)))
                self.end_headers()
                self.wfile.write(body)

            def log_message(self, *args):
                pass
        site = http.server.HTTPServer(('127.0.0.1', 0), Site)
        t = threading.Thread(target=site.serve_forever, daemon=True)
        t.start()
        try:
            b.go('http://127.0.0.1:%d/' % site.server_address[1])
            tries = b.run_async('window.tries.then(arguments[0])')
            self.assertEqual(tries, ['sent', 'refused', 'refused'])
        finally:
            site.shutdown()
            site.server_close()
        # A name that is not the box's own (DNS rebinding) is refused.
        req = urllib.request.Request(target + 'scene', headers={
            'Host': 'rebound.example:%d' % self.port})
        with self.assertRaises(urllib.error.HTTPError) as refused:
            urllib.request.urlopen(req, timeout=10)
        self.assertEqual(refused.exception.code, 403)
        b.go(target)
        self.wait_screen('MainMenu')
        self.assertEqual(b.run(CURSOR).strip(), 'tuneDeck')

    def test_4_tabs_reloads_and_closed_tabs(self):
        b = self.browser
        self.home()
        first = b.tab()
        second = b.new_tab(self.box.url)
        b.wait("return window.vesta && vesta.connected()")
        self.key('down')
        b.switch(first)
        b.wait(CURSOR + " === 'MovieBrowser'")
        for _ in range(3):
            b.reload()
            b.wait("return window.vesta && vesta.connected()")
        b.switch(second)
        b.close_tab()
        b.switch(first)
        deadline = time.time() + 10
        while self.page_status()['streams'] != 1 and time.time() < deadline:
            time.sleep(0.1)
        self.assertEqual(self.page_status()['streams'], 1)
        self.key('up')
        b.wait(CURSOR + " === 'tuneDeck'")

    def test_5_record_then_replay(self):
        b = self.browser
        self.home()
        b.click('#record')
        b.wait("return document.getElementById('record').getAttribute('aria-pressed')"
               " === 'true'")
        # Both plugins, the remote's buttons, the keyboard and the front
        # panel's key.
        self.press('ok')
        self.wait_screen('tuneDeck')
        self.key('down', 'right')
        b.keys('\ue00c')
        self.wait_screen('MainMenu')
        self.key('down', 'ok')
        self.wait_screen('QTVcategories')
        self.key(*['down'] * 6)
        self.key('ok')
        self.wait_text('Documentary')
        self.key('ok')
        self.wait_screen('QTVmain')
        self.wait_text('1 / 3')
        self.key('right', 'right')
        self.wait_text('2 / 3')
        b.click('#fp-power')
        self.wait_text('Shut down the box?')
        self.key('exit', 'exit', 'exit', 'exit', 'up')
        self.wait_screen('MainMenu')
        b.click('#record')
        b.wait("return !document.getElementById('script').hidden")
        self.assertEqual(b.run("return document.getElementById('script').download"),
                         'recorded-1.script')
        with urllib.request.urlopen(self.box.url + 'script', timeout=10) as r:
            script = r.read().decode()
        with open(os.path.join(RUN, 'recorded-1.script')) as f:
            self.assertEqual(f.read(), script)
        steps = [l for l in script.splitlines() if l and not l.startswith('#')]
        for step in ('expect (MainMenu)', 'expect (tuneDeck)', 'expect (QTVmain)',
                     'fp press power', 'expect (MessageBox)', 'right'):
            self.assertIn(step, steps)
        self.assertTrue(any(s.startswith('wait ') for s in steps), steps)

        # The script replays headless in a box of its own.
        path = os.path.join(WORK, 'recorded.script')
        with open(path, 'w') as f:
            f.write(script)
        p = subprocess.run(['/usr/bin/python2.7', os.path.join(EMU, 'vestabox.py'), '--script',
                            path, '--image', IMAGE, '--fpd', FPD, '--run-dir',
                            os.path.join(WORK, 'run-replay')],
                           stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=240)
        out = p.stdout.decode('utf-8', 'replace')
        self.assertEqual(p.returncode, 0, out[-4000:])
        self.assertNotIn('expected', out)
        self.assertIn('page: 2 / 3', out)

    def test_6_a_box_that_goes_away_and_comes_back(self):
        b = self.browser
        self.home()
        self.assertEqual(self.box.stop(), 0)  # SIGTERM ends the box cleanly
        b.wait("return document.getElementById('status').textContent"
               ".startsWith('disconnected')", 20)
        self.assertTrue(b.run("return !document.getElementById('lost').hidden"))
        self.assertEqual(b.run("return document.querySelectorAll('#tv *').length"), 0)
        # A new run on the same address: the page finds it by itself, with
        # the new run's token.
        type(self).box = start_box(self.port)
        b.wait("return vesta.connected()", 30)
        self.wait_screen('MainMenu')
        self.key('down')
        b.wait(CURSOR + " === 'MovieBrowser'")


CURRENT = ("const all = document.querySelectorAll('#tv .screen');"
           "const s = document.querySelector('#tv .screen.current') || all[all.length - 1];"
           "return s ? s.dataset.name : null")
DRAWN = ("return Array.from(document.querySelectorAll('#tv .screen'))"
         ".map(s => s.dataset.name + (s.classList.contains('current') ? '*' : ''))")
FIELD = "return document.querySelector('#tv .text .caret').parentNode.innerText"


class ServedPage(unittest.TestCase):
    """A box of its own behind a browser, for the tests of one class."""
    run_name = None

    @classmethod
    def setUpClass(cls):
        stage_image()
        cls.log_path = os.path.join(WORK, cls.run_name + '-box.log')
        if os.path.exists(cls.log_path):
            os.remove(cls.log_path)
        cls.box = browser.ServedBox(
            ['/usr/bin/python2.7', os.path.join(EMU, 'vestabox.py'), '--serve',
             '--desktop', '%dx%d' % DESKTOP, '--image', IMAGE, '--fpd', FPD,
             '--run-dir', os.path.join(WORK, cls.run_name)], cls.log_path)
        try:
            cls.browser = browser.Browser(DESKTOP[0] + 290, DESKTOP[1],
                                          os.path.join(WORK, 'chromedriver.log'))
        except Exception:
            cls.box.stop()
            raise
        cls.browser.go(cls.box.url)
        cls.browser.wait(SCREEN % 'MainMenu', 30)

    @classmethod
    def tearDownClass(cls):
        cls.browser.stop()
        cls.box.stop()

    press = PageTest.press
    wait_screen = PageTest.wait_screen
    wait_text = PageTest.wait_text
    key = PageTest.key

    def current(self, name, seconds=20):
        """Waits until the screen on top is `name`."""
        self.browser.wait("return (function () {%s})() === arguments[0]" % CURRENT,
                          seconds, name)

    def home(self):
        """Back to the main menu, from wherever the last test left."""
        for _ in range(8):
            if self.browser.run(CURRENT) == 'MainMenu':
                return
            self.press('exit')
            time.sleep(0.3)
        self.current('MainMenu')

    def choose(self, entry):
        """Opens an entry of the main menu."""
        cursor = "return document.querySelector('#tv .list .row.cursor').innerText.trim()"
        for _ in range(3):
            if self.browser.run(cursor) == entry:
                break
            self.press('down')
            time.sleep(0.3)
        self.press('ok')

    def open_genre(self):
        """The movie browser's first genre list (QTVmain)."""
        self.choose('MovieBrowser')
        self.current('QTVcategories', 30)
        self.wait_text('Genres')
        self.press(*['down'] * 6)
        self.browser.wait("return document.querySelector('#tv .list .row.cursor')"
                          ".innerText.trim() === 'Genres'")
        self.press('ok')
        self.wait_text('Documentary')
        self.press('ok')
        self.current('QTVmain', 30)
        self.wait_text('1 / 3')


class NewcomerTest(ServedPage):
    """What a person trying both plugins in the page runs into."""
    run_name = 'run-newcomer'

    def setUp(self):
        self.home()

    def test_search_typed_with_the_remote_and_the_keyboard(self):
        b = self.browser
        self.choose('MovieBrowser')
        self.current('QTVcategories', 30)
        self.press('yellow')
        self.current('VirtualKeyBoard')
        # An on-screen keyboard with "Done" selected, and the line's caret.
        self.assertGreater(b.run("return document.querySelectorAll('#tv .keys .key').length"), 40)
        self.assertEqual(b.run("return document.querySelector('#tv .key.selected').innerText"),
                         'Done')
        self.assertEqual(b.run(FIELD), '')
        field = "return (function () {%s})() === arguments[0]" % FIELD
        selected = "return document.querySelector('#tv .key.selected').innerText"
        # The remote types: up to the row above, left to "m", OK presses it.
        self.press('up', 'left', 'left', 'left')
        b.wait(selected + " === 'm'")
        self.press('ok')
        b.wait(field, 10, 'm')
        # The keyboard types text, "p" included, and Backspace deletes.
        b.keys('ap')
        b.wait(field, 10, 'map')
        b.keys('\ue003c')
        b.wait(field, 10, 'mac')
        self.assertNotIn('Shut down', b.run(TV_TEXT))
        # Enter: typing put the selection back on "Done", so the search runs.
        self.assertEqual(b.run(selected), 'Done')
        b.keys('\ue007')
        self.current('QTVmain', 30)
        self.wait_text('Machine')

    def test_dialog_lies_over_the_screen_that_opened_it(self):
        self.choose('tuneDeck')
        self.current('tuneDeck')
        self.browser.click('#fp-power')
        self.current('MessageBox')
        self.assertEqual(self.browser.run(DRAWN), ['tuneDeck', 'MessageBox*'])
        self.wait_text('Cam Manager')
        self.press('exit')
        self.current('tuneDeck')

    def test_second_power_key_opens_no_second_question(self):
        self.choose('tuneDeck')
        self.current('tuneDeck')
        self.browser.click('#fp-power')
        self.current('MessageBox')
        self.browser.click('#fp-power')
        time.sleep(1)  # time for a second question, were there one
        # One Exit answers the one question.
        self.press('exit')
        self.current('tuneDeck', 5)
        time.sleep(0.5)
        self.assertEqual(self.browser.run(DRAWN), ['tuneDeck*'])

    def test_outside_screens_say_what_they_stand_for(self):
        self.choose('tuneDeck')
        self.current('tuneDeck')
        self.press('down', 'right', 'ok')
        self.current('UpdatePlugin')
        self.wait_text('Asked to: open it.')
        text = self.browser.run(TV_TEXT)
        self.assertIn('Online software update', text)
        self.assertNotIn('UpdatePlugin()', text)
        self.press('exit')
        self.current('tuneDeck')

    def test_lists_draw_only_what_the_skin_asks_for(self):
        b = self.browser
        self.choose('tuneDeck')
        self.current('tuneDeck')
        # Device Manager: more entries than a page, so the skin's own arrow
        # pictures show; the list's scroll bar is what scrollbarMode asks.
        self.press('down', 'down')
        self.wait_text('Mount Manager')
        b.wait("return document.querySelector('#tv .pic[data-name=\"down\"] img') !== null")
        self.assertEqual(b.run("return document.querySelectorAll('#tv .arrow').length"), 0)
        lists = b.run("return Array.from(document.querySelectorAll('#tv .list'))"
                      ".map(l => [l.dataset.name, l.querySelector('.scrollbar') !== null])")
        self.assertEqual(lists, [['mainList', False], ['extraList', True]])
        self.assertNotIn('\u25bc', b.run(TV_TEXT))

    def test_page_keys_on_the_remote(self):
        b = self.browser
        cursor = "return document.querySelector('#tv .list .row.cursor').innerText.trim()"
        # The main menu's two entries are one page: PgUp goes to the
        # first, PgDn to the last.
        self.press('pageup')
        b.wait(cursor + " === 'tuneDeck'")
        self.press('pagedown')
        b.wait(cursor + " === 'MovieBrowser'")
        self.press('pageup')
        b.wait(cursor + " === 'tuneDeck'")

    def test_titles_in_any_script_have_glyphs(self):
        b = self.browser
        # The page's own fallback faces cover what DejaVu lacks.
        for face, text in (('Fallback', '\u5343\u3068\u6625\u5149'), ('Emoji', '\U0001f355')):
            found = b.run("return document.fonts.load('30px ' + arguments[0], arguments[1])"
                          ".then(f => f.map(x => x.family + ':' + x.status))", face, text)
            self.assertEqual(found, ['%s:loaded' % face], face)

    def test_popup_menu_has_a_frame_of_its_own(self):
        b = self.browser
        self.open_genre()
        self.press('menu')
        self.wait_text('Play Trailer')
        rect = b.wait("return (function () {%s})()" % RECT.replace(
            'arguments[0]', repr('#tv .pic[data-name="menulist_rub"] img')), 20)
        shot = browser.pixels(b.screenshot())
        # The rim around the menu's panel, and the panel unlike the screen.
        self.assertEqual(shot.getpixel((rect[0] + 2, rect[1] + 100)), (120, 150, 210))
        panel = shot.getpixel((rect[0] + 250, rect[1] + 390))
        screen = shot.getpixel((rect[0] - 40, rect[1] + 390))
        self.assertNotEqual(panel, screen)
        self.press('menu')


class StandbyTest(ServedPage):
    """Power-off: the TV goes dark, the panel keeps its clock."""
    run_name = 'run-standby'

    def test_clock_runs_and_power_off_leaves_the_panel_in_standby(self):
        b = self.browser
        clock = "return document.getElementById('clock').textContent"
        first = b.wait(clock + ".startsWith('20') ? " + clock[7:] + " : null")
        b.wait(clock + " !== arguments[0]", 5, first)
        b.click('#fp-power')
        self.current('MessageBox')
        self.press('up', 'ok')
        b.wait("return document.getElementById('tv').classList.contains('off')")
        self.assertEqual(b.run("return document.querySelectorAll('#tv .screen').length"), 0)
        b.wait("return document.getElementById('led').classList.contains('off')")
        self.assertEqual(b.run("return getComputedStyle(document.getElementById('led'))"
                               ".boxShadow"), 'none')
        off = b.run(clock)
        self.assertTrue(re.match(r'20\d\d-', off), off)
        b.wait(clock + " !== arguments[0]", 5, off)
        self.assertNotIn('No connection', b.run("return document.body.innerText"))
        # fpctl reads the panel's own clock too.
        env = dict(os.environ, VESTA_FP_SOCKET=os.path.join(WORK, self.run_name, 'fp.sock'))
        env.pop('LD_PRELOAD', None)
        panel = subprocess.check_output(['/usr/bin/python2.7', os.path.join(EMU, 'fpctl'),
                                         'panel'], env=env).decode()
        self.assertRegex(panel, r'^rtc=1\d{9} powered_off=1$')
        # The remote has nothing to drive.
        refused = b.run_async("vesta.press('ok').then(() => 'taken', e => e.message)"
                              ".then(arguments[0])")
        self.assertIn('409', refused)
        self.assertEqual(self.box.stop(), 0)
        with open(self.log_path) as f:
            log = f.read()
        self.assertIn('power off: ok powered_off=1', log)
        self.assertNotIn('Traceback', log)


if __name__ == '__main__':
    unittest.main()
