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
  show                prints the screen
  # ...               a comment
"""
import time

import downloads


class ScriptRunner(object):
    def __init__(self, box):
        self.box = box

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
            failures += self._step(number, word, rest, line)
            for where, exc, text in box.loop.errors:
                print 'exception in %s: %s' % (where, exc)
            box.loop.errors = []
            for message in box.take_messages():
                print message
            print box.screen_text()
            if box.quit or box.off:
                break
        print '\n' + '\n'.join(box.status_lines())
        return failures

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
