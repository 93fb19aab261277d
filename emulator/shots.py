"""Pictures of the TV for skin review: every distinct screen that a key
script reaches, one PNG each, with the skin warnings of that screen, and a
gallery page over all desktops (index.html).

The pictures come from the page itself, drawn by headless Chromium
(camera.py, run with the system's Python 3 beside the box's Python 2).
"""
import cgi
import json
import os
import re
import subprocess
import time

HERE = os.path.dirname(os.path.abspath(__file__))
CAMERA = os.path.join(HERE, 'camera.py')
PYTHON3 = '/usr/bin/python3'
MANIFEST = 'shots.json'


class CameraError(RuntimeError):
    pass


class Camera(object):
    """camera.py in a process of its own; stop() ends it by its pid."""

    def __init__(self, url, desktop, log_path):
        env = dict(os.environ)
        env.pop('LD_PRELOAD', None)  # sanitizer runtimes are for the box only
        self.proc = subprocess.Popen([PYTHON3, CAMERA, url, str(desktop[0]), str(desktop[1]),
                                      log_path], stdin=subprocess.PIPE,
                                     stdout=subprocess.PIPE, env=env, close_fds=True)
        line = self.proc.stdout.readline()
        if line.strip() != 'ready':
            self.stop()
            raise CameraError('the camera did not start (see %s)' % log_path)

    def shot(self, version, path):
        """Writes the TV once the page drew picture number version; None, or
        what went wrong."""
        if self.proc.poll() is not None:
            return 'the camera has ended'
        self.proc.stdin.write('shot %d %s\n' % (version, path))
        self.proc.stdin.flush()
        reply = self.proc.stdout.readline().strip()
        return None if reply == 'ok' else (reply or 'the camera has ended')

    def stop(self):
        if self.proc.poll() is None:
            try:
                self.proc.stdin.write('quit\n')
                self.proc.stdin.close()
            except (IOError, OSError):
                pass
            deadline = time.time() + 30
            while self.proc.poll() is None and time.time() < deadline:
                time.sleep(0.05)
            if self.proc.poll() is None:
                self.proc.kill()
                self.proc.wait()
        self.proc.stdout.close()


def screen_key(session):
    """What makes a screen distinct for review: the screen that takes the
    keys and the notices shown over it."""
    names = []
    if session.current_dialog is not None:
        names.append(type(session.current_dialog).__name__)
    names += [type(d).__name__ for d in session.dialogs if d.shown]
    return ' + '.join(names) or 'no screen'


def skin_names(session):
    out = {}
    for dlg in ([session.current_dialog] if session.current_dialog else []) + \
            [d for d in session.dialogs if d.shown]:
        name = getattr(dlg, 'skinName', None)
        if isinstance(name, (list, tuple)):
            name = name[0] if name else None
        out[name or type(dlg).__name__] = dlg
    return out


class Shots(object):
    """The screens a walk reaches on one desktop: a picture of each the
    first time it shows, and the skin warnings that name it."""

    def __init__(self, folder, desktop, page, camera):
        self.folder = folder
        self.desktop = desktop
        self.page = page
        self.camera = camera
        self.entries = []
        self.by_key = {}
        self.by_skin = {}
        self.attributed = set()
        self.failures = []

    def after(self, session, step):
        """After a step of the script (UI thread)."""
        key = screen_key(session)
        entry = self.by_key.get(key)
        if entry is None:
            entry = self.shoot(session, key, step)
        for skin_name in skin_names(session):
            self.by_skin.setdefault(skin_name, entry)
        self.take_warnings(entry)

    def picture(self, session, label, step):
        """A picture that the script asks for (a state of a screen that its
        class alone does not tell, e.g. a pop-up menu shown): one more
        entry of the gallery. None, or what went wrong."""
        entry = self.shoot(session, '%s (%s)' % (screen_key(session), label), step)
        self.take_warnings(entry)
        return None if entry['file'] else self.failures.pop()

    def shoot(self, session, key, step):
        name = '%02d-%s.png' % (len(self.entries) + 1,
                                re.sub(r'[^A-Za-z0-9]+', '-', key).strip('-'))
        dlg = session.current_dialog
        entry = {'key': key, 'file': name, 'step': step,
                 'title': (dlg.getTitle() or '') if dlg is not None else '',
                 'warnings': []}
        self.page.refresh()
        error = self.camera.shot(self.page.channel.version_of('scene'),
                                 os.path.join(self.folder, name))
        if error:
            self.failures.append('%s: %s' % (key, error))
            entry['file'] = None
        self.entries.append(entry)
        self.by_key.setdefault(key, entry)
        return entry

    def take_warnings(self, current):
        """New skin warnings go to the screen they name, else to the screen
        shown when they came."""
        import skin
        for message in list(skin.warnings):
            if message in self.attributed:
                continue
            self.attributed.add(message)
            m = re.match(r'screen (\S+?):', message)
            entry = self.by_skin.get(m.group(1)) if m else None
            (entry or current)['warnings'].append(message)

    def save(self):
        with open(os.path.join(self.folder, MANIFEST), 'w') as f:
            json.dump({'desktop': list(self.desktop), 'screens': self.entries}, f, indent=1,
                      sort_keys=True)


def gallery(folder, desktops):
    """index.html over the desktops' folders (WxH/) in folder."""
    parts = ['<!DOCTYPE html>', '<html lang="en"><head><meta charset="utf-8">',
             '<title>Screens of the box</title><style>',
             'body { font-family: sans-serif; background: #fafafa; color: #222; }',
             'figure { display: inline-block; vertical-align: top; margin: 10px; width: 500px; }',
             'img { width: 100%; border: 1px solid #888; }',
             'figcaption code { font-weight: bold; }',
             '.warnings { color: #a40; font-size: 12px; } .none { color: #484; font-size: 12px; }',
             '</style></head><body>', '<h1>Screens of the box</h1>']
    for desktop in desktops:
        sub = '%dx%d' % desktop
        try:
            with open(os.path.join(folder, sub, MANIFEST)) as f:
                data = json.load(f)
        except (IOError, ValueError):
            parts.append('<h2>%s</h2><p>No pictures: the walk did not finish.</p>' % sub)
            continue
        parts.append('<h2>%s desktop: %d screens</h2>' % (sub, len(data['screens'])))
        for entry in data['screens']:
            parts.append('<figure>')
            if entry['file']:
                parts.append('<a href="%s/%s"><img src="%s/%s" alt="%s"></a>' % (
                    sub, entry['file'], sub, entry['file'], cgi.escape(entry['key'], True)))
            parts.append('<figcaption><code>%s</code> %s<br><small>reached by: %s</small>' % (
                cgi.escape(entry['key']), cgi.escape(entry['title']),
                cgi.escape(entry['step'])))
            if entry['warnings']:
                parts.append('<ul class="warnings">%s</ul>' % ''.join(
                    '<li>%s</li>' % cgi.escape(w) for w in entry['warnings']))
            else:
                parts.append('<div class="none">no skin warnings</div>')
            parts.append('</figcaption></figure>')
    parts.append('</body></html>')
    text = '\n'.join(p.encode('utf-8') if isinstance(p, unicode) else p for p in parts)
    with open(os.path.join(folder, 'index.html'), 'w') as f:
        f.write(text + '\n')
