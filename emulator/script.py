"""The headless box: runs a key script against the session and prints every
screen as text. Script lines:

  <key> [<key> ...]   remote keys: ok exit left right up down info menu
                      red green yellow blue 0-9 stop power pageup pagedown
  type <text>         types text into the current text-entry screen
  wait <ms>           lets time pass (timers fire, threads run)
  fp <command>        a front-panel command (get rtc, set led_color 0xFF0000,
                      press power)
  download <path>     fetches the file through lighttpd and filegate
  expect <text>       fails the run unless the screen shows text
  see <text>          fails the run unless the TV draws text (a title, a
                      text, a shown row of a list), as the page draws it
  picture <file>      saves the TV as a PNG (a path relative to the run
                      folder), drawn by the page in headless Chromium; with
                      --shots the picture joins the gallery instead
  show                prints the screen
  # ...               a comment

A key script recorded in the page has this form too.
"""
import os
import time

import downloads
import scene


class ScriptRunner(object):
    """page and camera are there when the script takes pictures; shots
    (shots.Shots) when every screen reached is to be pictured."""

    def __init__(self, box, page=None, camera=None, shots=None):
        self.box = box
        self.page = page
        self.camera = camera
        self.shots = shots
        self.layout = page.layout if page is not None else scene.Layout(*box.desktop)

    def wait(self, ms):
        """Lets ms pass in real time, advancing the UI loop's clock with it."""
        step = 10
        for _ in range(max(1, int(ms) // step)):
            time.sleep(step / 1000.0)
            self.box.loop.advance(step)

    def run(self, lines):
        """Runs the script; returns the number of failed lines."""
        box = self.box
        failures = 0
        self.wait(50)
        print box.screen_text()
        if self.shots is not None:
            self.shots.after(box.session, '(start)')
        for number, raw in enumerate(lines, 1):
            line = raw.strip()
            if not line or line.startswith('#'):
                continue
            word, _, rest = line.partition(' ')
            print '\n>>> %s' % line
            if word == 'download':
                print downloads.fetch(box.services.web_port, rest)
                continue
            if word == 'expect':
                if rest not in box.screen_text():
                    print 'script line %d: expected %r on the screen' % (number, rest)
                    failures += 1
                continue
            if word == 'see':
                if scene.as_text(rest) not in u'\n'.join(self.tv_texts()):
                    print 'script line %d: %r is not drawn on the TV' % (number, rest)
                    failures += 1
                continue
            if word == 'picture':
                error = self.picture(rest, line)
                if error is not None:
                    print 'script line %d: no picture of the TV: %s' % (number, error)
                    failures += 1
                else:
                    print 'picture: %s' % rest
                continue
            failures += self._step(number, word, rest, line)
            for where, exc, text in box.loop.errors:
                print 'exception in %s: %s' % (where, exc)
            box.loop.errors = []
            for message in box.take_messages():
                print message
            print box.screen_text()
            if self.shots is not None and not box.off:
                self.shots.after(box.session, line)
            if box.quit or box.off:
                break
        print '\n' + '\n'.join(box.status_lines())
        return failures

    def tv_texts(self):
        """The texts that the TV draws now."""
        return scene.drawn_texts(self.layout.scene(self.box.session))

    def picture(self, path, line):
        """Saves the TV as the page draws it; None, or what went wrong."""
        if self.shots is not None:
            return self.shots.picture(self.box.session, os.path.splitext(path)[0], line)
        if self.camera is None:
            return 'no camera'
        path = os.path.join(self.box.services.run_dir, path)
        if not os.path.isdir(os.path.dirname(path)):
            os.makedirs(os.path.dirname(path))
        self.page.refresh()
        return self.camera.shot(self.page.channel.version_of('scene'), path)

    def _step(self, number, word, rest, line):
        box = self.box
        if word == 'wait':
            self.wait(int(rest))
        elif word == 'type':
            dlg = box.session.current_dialog
            if not hasattr(dlg, 'type_text'):
                print 'script: the screen takes no text'
                return 1
            dlg.type_text(rest)
        elif word == 'fp':
            print 'fp: %s' % box.panel.command(rest).replace('\\n', ' ').strip()
            self.wait(300)
        elif word != 'show':
            for key in line.split():
                try:
                    box.session.press(key)
                except KeyError:
                    print 'script line %d: no key %r on the remote control' % (number, key)
                    return 1
                self.wait(20)
        return 0
