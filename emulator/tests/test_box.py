"""The emulated box end to end: the headless key script over both plugins,
the front panel and the download responder, and the terminal UI under tmux."""
import os
import re
import struct
import subprocess
import sys
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
VESTABOX = os.path.join(os.path.dirname(HERE), 'vestabox.py')
BUILD = os.environ['BOX_BUILD_DIR']
WORK = os.environ['BOX_WORK_DIR']
FPD = os.environ['BOX_FPD']
IMAGE = os.path.join(WORK, 'image')
if not os.path.isdir(WORK):
    os.makedirs(WORK)


# tuneDeck's speed test, from the main menu.
SPEED_SCRIPT = """ok
down down down down down down
right
down down down down down down down
expect > [ID_info.png] | Speed Test
ok
wait 5000
expect Download speed:
"""


def install_image():
    if os.path.isdir(IMAGE):
        subprocess.check_call(['rm', '-rf', IMAGE])
    subprocess.check_call(['cmake', '--install', BUILD, '--prefix', IMAGE],
                          stdout=open(os.devnull, 'w'))


def png_size(path):
    """(width, height) of a PNG file."""
    with open(path, 'rb') as f:
        head = f.read(24)
    if head[:8] != '\x89PNG\r\n\x1a\n':
        raise AssertionError('%s is no PNG' % path)
    return struct.unpack('>II', head[16:24])


def box_command(run_dir, *extra):
    return [sys.executable, VESTABOX, '--image', IMAGE, '--fpd', FPD,
            '--run-dir', run_dir] + list(extra)


class HeadlessTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        install_image()

    def test_walk_through_the_box(self):
        p = subprocess.Popen(box_command(os.path.join(WORK, 'run-headless'), '--script',
                                         os.path.join(HERE, 'walk.script')),
                             stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        out = p.communicate()[0]
        self.assertEqual(p.returncode, 0, out[-6000:])
        self.assertNotIn('expected', out)
        self.assertNotIn('Traceback', out)
        # Each step's screen is printed after its line of the script.
        steps = out.split('\n>>> ')
        by_line = {}
        for s in steps[1:]:
            line, _, screen = s.partition('\n')
            by_line.setdefault(line, []).append(screen)
        self.assertIn('== Main menu ==', steps[0])
        self.assertIn('title: tuneDeck 1.0', by_line['ok'][0])
        self.assertIn('Run CAM Manger', by_line['ok'][0])
        self.assertIn('(UserScript)', by_line['right ok'][0])
        self.assertIn('Browse by Genres', ''.join(by_line['wait 500']))
        self.assertIn('page: 2 / 3', ''.join(by_line['wait 1000']))
        self.assertIn('fp: ok 0xff00', out)
        self.assertIn('download: 200 attachment;filename="hostname"', out)
        self.assertIn('Shut down the box?', by_line['fp press power'][0])
        self.assertIn('power off: ok powered_off=1', by_line['up ok'][0])
        # Off, the TV shows nothing and the panel is in standby.
        self.assertIn('== (the box is off) ==', by_line['up ok'][0])
        self.assertIn('front panel: the box is off (standby)', out)
        # The favourite was removed again: the file is gone.
        self.assertFalse(os.path.exists(os.path.join(
            WORK, 'run-headless', 'box', 'etc', 'vesta2', 'moviebrowser_favorites.txt')))

    def test_speed_test_downloads_from_the_box(self):
        p = subprocess.Popen(box_command(os.path.join(WORK, 'run-speed'), '--script', '-'),
                             stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                             stderr=subprocess.STDOUT)
        out = p.communicate(SPEED_SCRIPT)[0]
        self.assertEqual(p.returncode, 0, out[-4000:])
        port = re.search(r'downloads: http://127\.0\.0\.1:(\d+)/', out).group(1)
        self.assertIn('text: Downloading http://127.0.0.1:%s/speedtest.bin ...\n' % port, out)
        self.assertRegexpMatches(out, r'Received 1048576 bytes in \d+\.\d\d s\n'
                                 r' +Download speed: \d+ kbit/s\n')

    def test_script_failure_is_reported(self):
        p = subprocess.Popen(box_command(os.path.join(WORK, 'run-fail'), '--script', '-'),
                             stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                             stderr=subprocess.STDOUT)
        out = p.communicate('expect no such text anywhere\nok\nnot-a-key\n')[0]
        self.assertEqual(p.returncode, 1, out)
        self.assertIn("expected 'no such text anywhere'", out)
        self.assertIn('no key', out)


    def test_script_checks_the_tv_and_takes_its_picture(self):
        run_dir = os.path.join(WORK, 'run-picture')
        p = subprocess.Popen(box_command(run_dir, '--script', '-'), stdin=subprocess.PIPE,
                             stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        out = p.communicate('see MovieBrowser\nok\nwait 300\nsee Run CAM Manger\n'
                            'picture pictures/tunedeck.png\nsee Shut down the box?\n')[0]
        self.assertEqual(p.returncode, 1, out)
        self.assertIn('picture: pictures/tunedeck.png', out)
        self.assertEqual(png_size(os.path.join(run_dir, 'pictures', 'tunedeck.png')),
                         (1920, 1080))
        # Only the text that is not drawn fails.
        self.assertEqual(out.count('is not drawn on the TV'), 1, out)
        self.assertIn("line 6: 'Shut down the box?' is not drawn on the TV", out)

    def test_gallery_has_one_picture_per_screen_reached(self):
        shots = os.path.join(WORK, 'shots')
        script = os.path.join(WORK, 'shots.script')
        with open(script, 'w') as f:
            # The main menu, tuneDeck twice, the shut-down question.
            f.write('ok\nwait 300\nexit\nok\nwait 300\ndown\nexit\nfp press power\nexit\n')
        p = subprocess.Popen(box_command(os.path.join(WORK, 'run-shots'), '--shots', shots,
                                         '--desktop', '1280x720', '--script', script),
                             stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        out = p.communicate()[0]
        self.assertEqual(p.returncode, 0, out[-4000:])
        folder = os.path.join(shots, '1280x720')
        pictures = sorted(f for f in os.listdir(folder) if f.endswith('.png'))
        self.assertEqual(pictures, ['01-MainMenu.png', '02-tuneDeck.png', '03-MessageBox.png'])
        for name in pictures:
            self.assertEqual(png_size(os.path.join(folder, name)), (1280, 720), name)
        html = open(os.path.join(shots, 'index.html')).read()
        self.assertEqual(html.count('<figure>'), 3)
        for name in ('MainMenu', 'tuneDeck', 'MessageBox'):
            self.assertIn('<code>%s</code>' % name, html)
        self.assertIn('1280x720 desktop: 3 screens', html)


class FrontPanelTest(unittest.TestCase):
    """vestafp's socket: proc entries, the key, refusals."""

    def setUp(self):
        import socket
        self.path = os.path.join(WORK, 'fp-test.sock')
        env = dict(os.environ)
        env.pop('LD_PRELOAD', None)
        self.proc = subprocess.Popen([FPD, self.path], stdout=subprocess.PIPE,
                                     stderr=open(os.path.join(WORK, 'fp-test.log'), 'w'),
                                     env=env)
        self.assertEqual(self.proc.stdout.readline(), 'ready\n')
        self.sock = socket.socket(socket.AF_UNIX)
        self.sock.connect(self.path)
        self.file = self.sock.makefile()

    def tearDown(self):
        self.sock.close()
        if self.proc.poll() is None:
            self.proc.terminate()
        self.proc.wait()

    def ask(self, line):
        self.sock.sendall(line + '\n')
        return self.file.readline().rstrip('\n')

    def test_entries_key_and_refusals(self):
        import socket
        watcher = socket.socket(socket.AF_UNIX)
        watcher.connect(self.path)
        events = watcher.makefile()
        watcher.sendall('watch\n')
        self.assertEqual(events.readline(), 'ok\n')
        self.assertEqual(self.ask('set led_color 0x123456'), 'ok')
        self.assertEqual(self.ask('get led_color'), 'ok 0x123456\\n')
        self.assertTrue(self.ask('get rtc').startswith('ok 1'))
        self.assertEqual(self.ask('get ../../etc/passwd'), 'error bad entry name')
        self.assertTrue(self.ask('get no_such_entry').startswith('error -'))
        self.assertTrue(self.ask('set led_color').startswith('error usage'))
        self.assertTrue(self.ask('press menu').startswith('error'))
        self.assertTrue(self.ask('reboot').startswith('error unknown command'))
        self.assertEqual(self.ask('press power'), 'ok')
        self.assertEqual(events.readline().split()[:4], ['event', '1', '116', '1'])
        self.assertEqual(self.ask('quit'), 'ok')
        self.assertEqual(self.proc.wait(), 0)

    def test_key_press_reaches_watchers_while_the_key_is_held(self):
        import select
        import socket
        watcher = socket.socket(socket.AF_UNIX)
        watcher.connect(self.path)
        events = watcher.makefile()
        watcher.sendall('watch\n')
        self.assertEqual(events.readline(), 'ok\n')
        # The press goes out before the key is let go (80 ms later), as a
        # real key's does: a watcher hears of it before "press" returns.
        self.sock.sendall('press power\n')
        ready = select.select([watcher, self.sock], [], [], 10)[0]
        self.assertEqual(ready, [watcher])
        self.assertEqual(events.readline().split()[:4], ['event', '1', '116', '1'])
        self.assertEqual(self.file.readline(), 'ok\n')
        watcher.settimeout(10)
        for _ in range(5):
            if events.readline().split()[:4] == ['event', '1', '116', '0']:
                break
        else:
            self.fail('the key was not let go')
        watcher.close()

    def test_panel_clock_runs_on_through_a_power_off(self):
        import time

        def panel():
            reply = self.ask('panel').split()
            self.assertEqual(reply[0], 'ok')
            return dict(kv.split('=') for kv in reply[1:])

        def seconds(text):
            value = int(text.replace('\\n', '').split()[1])
            return value
        start = seconds(self.ask('get rtc'))
        self.assertGreater(start, 1700000000)
        self.assertEqual(panel()['powered_off'], '0')
        time.sleep(2.1)
        later = seconds(self.ask('get rtc'))
        self.assertGreaterEqual(later, start + 2)
        # Off, no kernel answers for the clock; the panel's own clock goes on.
        self.assertEqual(self.ask('poweroff'), 'ok powered_off=1')
        off = panel()
        self.assertEqual(off['powered_off'], '1')
        self.assertGreaterEqual(int(off['rtc']), later)
        time.sleep(1.1)
        self.assertGreater(int(panel()['rtc']), int(off['rtc']))


class TerminalTest(unittest.TestCase):
    """The curses UI drawn in a real terminal (tmux), keys sent as a person
    would type them."""

    session = 'vestabox-test-%d' % os.getpid()

    @classmethod
    def setUpClass(cls):
        if not os.path.isdir(IMAGE):
            install_image()

    def tmux(self, *args):
        env = dict(os.environ)
        env.pop('LD_PRELOAD', None)
        return subprocess.check_output(['tmux'] + list(args), env=env)

    def screen(self):
        return self.tmux('capture-pane', '-p', '-t', self.session)

    def wait_screen(self, text, seconds=60):
        deadline = time.time() + seconds
        shown = ''
        while time.time() < deadline:
            shown = self.screen()
            if text in shown:
                return shown
            time.sleep(0.2)
        self.fail('%r not on the terminal; it shows:\n%s' % (text, shown))

    def tearDown(self):
        subprocess.call(['tmux', 'kill-session', '-t', self.session],
                        stderr=open(os.devnull, 'w'))

    def test_terminal_draws_and_takes_keys(self):
        preload = os.environ.get('LD_PRELOAD', '')
        cmd = ' '.join(["env", "ESCDELAY=25", "TERM=xterm", "LD_PRELOAD='%s'" % preload] +
                       ["'%s'" % a for a in box_command(os.path.join(WORK, 'run-tmux'))])
        self.tmux('new-session', '-d', '-s', self.session, '-x', '160', '-y', '50', cmd)
        self.wait_screen('== Main menu ==')
        self.assertIn('front panel: LED', self.wait_screen('catalogue: http://127.0.0.1:'))
        self.tmux('send-keys', '-t', self.session, 'Enter')
        shown = self.wait_screen('title: tuneDeck 1.0')
        self.assertIn('> [chip.png] | Cam Manager', shown)
        self.tmux('send-keys', '-t', self.session, 'Down')
        self.wait_screen('> [sw.png] | Software Manager')
        self.tmux('send-keys', '-t', self.session, 'Escape')
        self.wait_screen('== Main menu ==')
        self.tmux('send-keys', '-t', self.session, 'q')
        deadline = time.time() + 30
        while time.time() < deadline:
            if subprocess.call(['tmux', 'has-session', '-t', self.session],
                               stderr=open(os.devnull, 'w')) != 0:
                return
            time.sleep(0.2)
        self.fail('the box did not end on q')


if __name__ == '__main__':
    unittest.main()
