"""The box's UI drawn as text in the terminal; the keyboard is the remote
control, and the status lines show the front panel, the addresses and the
last log line."""
import curses
import sys
import time

import render

KEYS = {'\n': 'ok', '\r': 'ok', 'i': 'info', 'm': 'menu', 'r': 'red', 'g': 'green',
        'y': 'yellow', 'b': 'blue', 's': 'stop', 'p': 'power', ' ': 'ok'}
HELP = 'arrows  Enter=OK  Esc=exit  i=info  m=menu  r/g/y/b=colours  p=power key  q=quit'


class TerminalLog(object):
    """sys.stdout of the UI: everything goes to the log file, and its last
    line to the bottom of the screen."""

    def __init__(self, path):
        self.file = open(path, 'a')
        self.last = ''
        self.softspace = 0

    def write(self, text):
        self.file.write(text)
        self.file.flush()
        lines = [l for l in text.split('\n') if l.strip()]
        if lines:
            self.last = lines[-1]

    def flush(self):
        self.file.flush()


class Terminal(object):
    def __init__(self, box, turn, status):
        """turn(): one turn of the real-time loop; status(): the status
        lines."""
        self.box = box
        self.turn = turn
        self.status = status
        self.log = None

    def run(self, log_path):
        saved = sys.stdout
        sys.stdout = self.log = TerminalLog(log_path)
        try:
            curses.wrapper(self._run)
        finally:
            sys.stdout = saved

    def _run(self, scr):
        box = self.box
        curses.curs_set(0)
        # Short enough that keys from the page show within 100 ms.
        scr.timeout(20)
        arrows = {curses.KEY_UP: 'up', curses.KEY_DOWN: 'down', curses.KEY_LEFT: 'left',
                  curses.KEY_RIGHT: 'right', curses.KEY_NPAGE: 'pagedown',
                  curses.KEY_PPAGE: 'pageup', curses.KEY_ENTER: 'ok', 27: 'exit'}
        box.loop.set_real_time()
        last_status = 0
        status = []
        while not box.quit:
            if time.time() - last_status > 1:
                status = self.status()
                last_status = time.time()
            self._draw(scr, status)
            ch = scr.getch()
            if ch == -1:
                self.turn()
                continue
            dlg = box.session.current_dialog
            text_entry = hasattr(dlg, 'type_text') and not box.off
            if ch == curses.KEY_F10 or (ch == ord('q') and not text_entry):
                break
            if box.off:
                continue  # standby: only q ends the run
            if text_entry and 32 <= ch < 127 and ch != 27:
                dlg.type_text(chr(ch))
            elif text_entry and ch in (curses.KEY_BACKSPACE, 127, 8) and \
                    hasattr(dlg, 'backspace'):
                dlg.backspace()
            elif ch in arrows:
                box.session.press(arrows[ch])
            elif 0 <= ch < 256 and chr(ch) in KEYS:
                key = KEYS[chr(ch)]
                if key == 'power':
                    box.panel.command('press power')
                else:
                    box.session.press(key)
            elif 0 <= ch < 256 and chr(ch).isdigit():
                box.session.press(chr(ch))
            self.turn()

    def _draw(self, scr, status):
        try:
            self._draw_lines(scr, status)
        except curses.error:
            pass  # a terminal too small for everything

    def _draw_lines(self, scr, status):
        scr.erase()
        h, w = scr.getmaxyx()
        lines = ['The box is off (standby). q ends the run.'] if self.box.off else \
            render.session_lines(self.box.session)
        for i, line in enumerate(lines[:h - len(status) - 3]):
            scr.addnstr(i, 0, line, w - 1)
        y = h - len(status) - 2
        scr.addnstr(y, 0, HELP, w - 1)
        for i, line in enumerate(status):
            scr.addnstr(y + 1 + i, 0, line, w - 1)
        if self.log.last:
            scr.addnstr(y - 1, 0, 'log: ' + self.log.last, w - 1)
        for where, exc, _ in self.box.loop.errors[-1:]:
            scr.addnstr(0, max(0, w - 50), ('! %s' % exc)[:49], 49)
        scr.refresh()
