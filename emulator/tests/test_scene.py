"""The TV picture as data (skin positions, colours, list pages, colour
escapes, screen order) and the page's server (pictures, keys, refusals,
server push), with screens of the framework stand-in in a test box."""
import json
import os
import socket
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
EMU = os.path.dirname(HERE)
VESTA2 = os.path.join(os.path.dirname(EMU), 'standins', 'vesta2')
sys.path.insert(0, os.path.join(VESTA2, 'testing'))
import vestatest  # noqa: E402

PICTURE = os.path.join(VESTA2, 'tests', 'fixtures', 'pic.png')

LAYOUT = """
<screen name="Shown" position="center,center" size="600,400" title="Shown"
        backgroundColor="#40102030">
  <eLabel position="0,0" size="600,40" backgroundColor="#00304050"/>
  <widget name="head" position="10,5" size="580,30" font="Regular;26" halign="center"
          valign="center" foregroundColor="#ffcc00" transparent="1"/>
  <widget name="cover" position="400,50" size="150,150"/>
  <widget name="hidden" position="400,220" size="150,150"/>
  <widget source="rows" render="Listbox" position="10,50" size="380,250"
          scrollbarMode="showOnDemand">
    <convert type="TemplatedMultiContent">
      {"template": [MultiContentEntryPixmapAlphaTest(pos=(2, 2), size=(20, 20), png=0),
                    MultiContentEntryText(pos=(30, 0), size=(340, 25), font=0,
                                          flags=RT_HALIGN_RIGHT | RT_VALIGN_CENTER, text=1)],
       "fonts": [gFont("Regular", 20)], "itemHeight": 25}
    </convert>
  </widget>
</screen>"""

NOTICE = """
<screen name="Notice" position="50,60" size="300,80" flags="wfNoBorder">
  <widget name="text" position="0,0" size="300,80"/>
</screen>"""


def screens():
    import vesta
    from Components.Label import Label
    from Components.Pixmap import Pixmap
    from Components.Sources.List import List
    from Components.ActionMap import ActionMap
    from Screens.Screen import Screen

    class Shown(Screen):
        skin = LAYOUT

        def __init__(self, session):
            Screen.__init__(self, session)
            pic = vesta.loadPic(PICTURE)
            self['head'] = Label('\\c00??;?00Active: \\c00ffffffyes')
            self['cover'] = Pixmap()
            self['hidden'] = Pixmap()
            self['rows'] = List([(pic if i % 2 else None, 'row %d' % i) for i in range(25)])
            self['actions'] = ActionMap(['OkCancelActions'], {'cancel': self.close}, -1)
            self.onLayoutFinish.append(lambda: self['cover'].instance.setPixmap(pic))
            self.onLayoutFinish.append(self['hidden'].hide)

    class Notice(Screen):
        skin = NOTICE

        def __init__(self, session):
            Screen.__init__(self, session)
            self['text'] = Label('Loading')
    return Shown, Notice


class NoPanel(object):
    available = False


class FakeBox(object):
    def __init__(self, session, loop):
        self.session, self.loop = session, loop
        self.panel = NoPanel()
        self.messages = ['power off: ok']


def items(screen):
    return dict((i['name'], i) for i in screen['items'])


class SceneTest(vestatest.TestCase):
    def test_screen_laid_out_from_its_skin(self):
        sys.path.insert(0, EMU)
        import scene
        import skin
        Shown, Notice = screens()
        layout = scene.Layout(1280, 720)
        shown = self.session.open(Shown)
        out = layout.scene(self.session)['screens']
        self.assertEqual(len(out), 1)
        s = out[0]
        # Centred on the desktop, below a title bar; AA of #AARRGGBB is
        # transparency.
        self.assertEqual((s['x'], s['y'], s['w'], s['h']), (340, 160, 600, 400))
        self.assertEqual(s['titleBar']['y'], 160 - skin.TITLE_HEIGHT)
        self.assertEqual(s['bg'], 'rgba(16,32,48,0.749)')
        parts = items(s)
        self.assertEqual(s['items'][0]['t'], 'box')  # decorations keep their order
        head = parts['head']
        self.assertEqual((head['x'], head['y'], head['font'], head['halign'], head['valign'],
                          head['fg'], head['bg']),
                         (350, 165, ['Regular', 26], 'center', 'center', '#ffcc00', None))
        self.assertEqual(head['text'], [['#ffbf00', 'Active: '], ['#ffffff', 'yes']])
        self.assertEqual((parts['cover']['src'], parts['cover']['x']), (PICTURE, 740))
        self.assertNotIn('hidden', parts)

        # Ten rows a page; the page turns with the cursor. The skin asks
        # for a scroll bar on demand: a strip at the right edge, which the
        # rows leave free, with the thumb at the page shown.
        rows = parts['rows']
        self.assertEqual((rows['top'], rows['cursor'], len(rows['rows']), rows['count']),
                         (0, 0, 10, 25))
        self.assertEqual(rows['scrollbar'], {'x': 370, 'w': 10, 'thumb': [0, 100]})
        self.assertEqual(rows['rowWidth'], 365)
        self.assertNotIn('arrows', rows)
        self.assertEqual(rows['rows'][0][0]['text'], [[None, 'row 0']])
        self.assertEqual(rows['rows'][0][0]['halign'], 'right')
        self.assertEqual(rows['rows'][1][0]['src'], PICTURE)
        shown['rows'].index = 22
        rows = items(layout.scene(self.session)['screens'][0])['rows']
        self.assertEqual((rows['top'], rows['cursor'], len(rows['rows'])), (20, 2, 5))
        self.assertEqual(rows['scrollbar']['thumb'], [150, 100])
        # A page that holds every row needs no scroll bar.
        all_rows = list(shown['rows'].list)
        shown['rows'].setList(all_rows[:10])
        rows = items(layout.scene(self.session)['screens'][0])['rows']
        self.assertEqual((rows['scrollbar'], rows['rowWidth']), (None, 380))
        shown['rows'].setList(all_rows)
        shown['rows'].index = 22
        self.assertEqual(layout.pictures, set([PICTURE]))

        # A notice shown later lies on top; a screen opened after it on top
        # of the notice.
        notice = self.session.instantiateDialog(Notice)
        notice.show()
        order = [x['name'] for x in layout.scene(self.session)['screens']]
        self.assertEqual(order, ['Shown', 'Notice'])
        self.session.open(Shown)
        order = [x['name'] for x in layout.scene(self.session)['screens']]
        self.assertEqual(order, ['Notice', 'Shown'])
        self.assertIsNone(layout.scene(self.session)['screens'][0]['titleBar'])


class StackTest(vestatest.TestCase):
    def test_dialogs_lie_over_the_screens_they_were_opened_from(self):
        sys.path.insert(0, EMU)
        import scene
        from Screens.MessageBox import MessageBox
        from Screens.Screen import Screen
        Shown, Notice = screens()

        class Whole(Screen):
            skin = ('<screen name="Whole" position="0,0" size="1280,720" flags="wfNoBorder" '
                    'backgroundColor="#80000000"/>')
            needs_layout = False

        layout = scene.Layout(1280, 720)

        def drawn():
            return [(s['name'], s['current']) for s in layout.scene(self.session)['screens']]
        self.session.open(Shown)
        question = self.session.open(MessageBox, 'Sure?')
        self.assertEqual(drawn(), [('Shown', False), ('MessageBox', True)])
        notice = self.session.instantiateDialog(Notice)
        notice.show()
        self.assertEqual(drawn(), [('Shown', False), ('MessageBox', True), ('Notice', False)])
        # A screen that covers the others whole hides them, translucent or
        # not; closing it shows them again.
        whole = self.session.open(Whole)
        self.assertEqual(drawn(), [('Whole', True)])
        whole.close()
        notice.hide()
        question.close()
        self.assertEqual(drawn(), [('Shown', True)])

    def test_keyboard_keys_caret_and_text_entry(self):
        sys.path.insert(0, EMU)
        import scene
        from Screens.VirtualKeyBoard import VirtualKeyBoard
        Shown, _ = screens()
        layout = scene.Layout(1280, 720)
        self.session.open(Shown)
        self.assertFalse(layout.scene(self.session)['textEntry'])
        board = self.session.open(VirtualKeyBoard, title='Search:', text='Gr\xc3\xbc')
        data = layout.scene(self.session)
        self.assertTrue(data['textEntry'])
        parts = items(data['screens'][-1])
        self.assertEqual((parts['text']['text'], parts['text']['caret']), ([[None, u'Gr\xfc']], 3))
        keys = parts['keys']
        self.assertEqual(keys['t'], 'keys')
        selected = [k for k in keys['keys'] if k[5]]
        self.assertEqual([k[4] for k in selected], [u'Done'])
        # Every key inside the widget, none over another.
        boxes = [k[:4] for k in keys['keys']]
        for x, y, w, h in boxes:
            self.assertTrue(0 <= x and x + w <= keys['w'] and 0 <= y and y + h <= keys['h'])
        for i, a in enumerate(boxes):
            for b in boxes[i + 1:]:
                self.assertFalse(a[0] < b[0] + b[2] and b[0] < a[0] + a[2] and
                                 a[1] < b[1] + b[3] and b[1] < a[1] + a[3], (a, b))
        self.press('up')
        board.backspace()
        parts = items(layout.scene(self.session)['screens'][-1])
        self.assertEqual(parts['text']['caret'], 2)
        self.assertNotEqual([k[4] for k in parts['keys']['keys'] if k[5]], [u'Done'])


class TextTest(vestatest.TestCase):
    def test_texts_of_any_encoding_and_a_screen_that_cannot_be_drawn(self):
        sys.path.insert(0, EMU)
        import page
        import scene
        Shown, _ = screens()
        shown = self.session.open(Shown)
        shown.setTitle(u'Caf\xe9')
        shown['rows'].setList([(None, 'Gr\xc3\xbc\xc3\x9fe \xff')])
        layout = scene.Layout(1280, 720)
        s = layout.scene(self.session)['screens'][0]
        self.assertEqual(s['title'], u'Caf\xe9')
        self.assertEqual(items(s)['rows']['rows'][0][0]['text'],
                         [[None, u'Gr\xfc\xdfe \ufffd']])

        # The page keeps its last picture and the UI goes on.
        p = page.Page(FakeBox(self.session, self.loop), 1280, 720)
        try:
            p.refresh()
            before = p.channel.get('scene')
            shown['head'].getText = lambda: 1 / 0
            p.refresh()
            p.refresh()
            self.assertEqual(p.channel.get('scene'), before)
            self.assertEqual(self.output().count('cannot draw the screen'), 1)
        finally:
            p.server.server_close()


class PageServerTest(vestatest.TestCase):
    def setUp(self):
        vestatest.TestCase.setUp(self)
        sys.path.insert(0, EMU)
        import page
        Shown, _ = screens()
        self.shown = self.session.open(Shown)
        self.run_dir = tempfile.mkdtemp()
        self.page = page.Page(FakeBox(self.session, self.loop), 1280, 720,
                              run_dir=self.run_dir)
        self.port = self.page.server.server_address[1]
        self.origin = 'http://127.0.0.1:%d' % self.port
        self.page.start()

    def tearDown(self):
        self.page.stop()
        vestatest.TestCase.tearDown(self)

    def request(self, method, path, body=None, **headers):
        """(status, headers, body) of one request with exactly these
        headers (Host defaults to the page's own)."""
        import httplib
        c = httplib.HTTPConnection('127.0.0.1', self.port, timeout=10)
        headers.setdefault('Host', '127.0.0.1:%d' % self.port)
        c.putrequest(method, path, skip_host=True, skip_accept_encoding=True)
        for k, v in headers.items():
            c.putheader(k.replace('_', '-'), v)
        if body is not None:
            c.putheader('Content-Length', str(len(body)))
        c.endheaders()
        if body is not None:
            c.send(body)
        r = c.getresponse()
        out = r.status, r.getheader('Content-Type'), r.read()
        c.close()
        return out

    def get(self, path, **headers):
        return self.request('GET', path, **headers)

    def post(self, path, body, **headers):
        """A POST as the page sends it, unless headers say otherwise."""
        headers.setdefault('Origin', self.origin)
        headers.setdefault('X_Vesta_Token', self.page.token)
        return self.request('POST', path, body, **headers)[0]

    def test_serves_shown_pictures_and_takes_keys(self):
        code, ctype, body = self.get('/pic?path=' + PICTURE)
        self.assertEqual((code, ctype), (200, 'image/png'))
        self.assertEqual(body, open(PICTURE, 'rb').read())
        # Only pictures that a screen showed: no other file of the box.
        self.assertEqual(self.get('/pic?path=/etc/passwd')[0], 404)
        self.assertEqual(self.get('/pic?path=' + PICTURE + '/../x')[0], 404)
        self.assertEqual(self.get('/font/Regular')[0], 200)
        self.assertEqual(self.get('/font/../../etc/passwd')[0], 404)
        code, ctype, body = self.get('/')
        self.assertEqual(code, 200)
        self.assertIn('/page.js', body)

        self.assertEqual(self.post('/key', 'down'), 200)
        self.assertEqual(self.post('/key', 'self-destruct'), 400)
        self.assertEqual(self.post('/key', 'x' * 5000), 413)
        self.assertEqual(self.post('/key', 'power'), 503)  # no front panel here
        self.loop.run_pending()
        self.assertEqual(self.shown['rows'].index, 1)

        self.page.refresh()
        data = json.loads(self.get('/scene')[2])
        self.assertEqual(items(data['screens'][0])['rows']['cursor'], 1)
        self.assertEqual(data['log'], ['power off: ok'])

    def test_typed_text_goes_to_the_text_field(self):
        from Screens.VirtualKeyBoard import VirtualKeyBoard
        self.assertEqual(self.post('/type', 'p'), 200)
        self.loop.run_pending()
        self.assertIs(self.current(), self.shown)  # no text field: nothing typed
        board = self.session.open(VirtualKeyBoard, title='Search:')
        for body in ('pi', '\xf0\x9f\x8d\x95', 'x\bz'):
            self.assertEqual(self.post('/type', body), 200)
        self.loop.run_pending()
        self.assertEqual(board['text'].getText(), 'pi\xf0\x9f\x8d\x95z')
        self.assertEqual(self.post('/type', '\b\b'), 200)
        self.loop.run_pending()
        self.assertEqual(board['text'].getText(), 'pi')
        for bad in ('\xff', 'a\nb', '', 'x' * 300):
            self.assertEqual(self.post('/type', bad), 400, repr(bad))

    def test_a_page_gone_mid_stream_leaves_no_trace(self):
        import StringIO
        import struct
        import threading
        import time
        before = threading.active_count()
        s = socket.create_connection(('127.0.0.1', self.port))
        s.sendall('GET /events HTTP/1.1\r\nHost: 127.0.0.1:%d\r\n\r\n' % self.port)
        self.assertIn('200', s.recv(100))
        # Gone at once (reset), with the stream still sending.
        s.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack('ii', 1, 0))
        s.close()
        saved, sys.stderr = sys.stderr, StringIO.StringIO()
        try:
            for i in range(20):
                self.shown['head'].setText('change %d' % i)
                self.page.refresh()
                time.sleep(0.01)
            deadline = time.time() + 10
            while threading.active_count() > before and time.time() < deadline:
                time.sleep(0.02)
            printed = sys.stderr.getvalue()
        finally:
            sys.stderr = saved
        self.assertEqual(threading.active_count(), before)
        self.assertEqual(printed, '')

    def test_refuses_other_hosts_origins_and_tokens(self):
        # A DNS-rebinding page reaches 127.0.0.1 under a name of its own.
        foreign = 'evil.example:%d' % self.port
        self.assertEqual(self.get('/scene', Host=foreign)[0], 403)
        self.assertEqual(self.get('/', Host=foreign)[0], 403)
        self.assertEqual(self.get('/scene', Host='127.0.0.1:1')[0], 403)
        self.assertEqual(self.post('/key', 'down', Host=foreign), 403)
        self.assertEqual(self.get('/scene', Host='localhost:%d' % self.port)[0], 200)

        # Keys only from the page's own origin, with the run's token.
        self.assertEqual(self.post('/key', 'down', Origin='http://evil.example'), 403)
        self.assertEqual(self.post('/key', 'down', Origin='null'), 403)
        self.assertEqual(self.post('/key', 'down', X_Vesta_Token='0' * 32), 403)
        self.assertEqual(self.post('/key', 'down', X_Vesta_Token=''), 403)
        self.assertEqual(self.post('/key', 'down', Sec_Fetch_Site='cross-site'), 403)
        self.assertEqual(self.post('/record', 'on', Origin='http://evil.example'), 403)
        self.assertEqual(self.post('/type', 'abc', X_Vesta_Token='x'), 403)
        c, _, _ = self.request('POST', '/key', 'down', X_Vesta_Token=self.page.token)
        self.assertEqual(c, 403)  # no Origin at all
        self.loop.run_pending()
        self.assertEqual(self.shown['rows'].index, 0)
        self.assertEqual(self.post('/key', 'down', Host='localhost:%d' % self.port,
                                   Origin='http://localhost:%d' % self.port), 200)
        self.loop.run_pending()
        self.assertEqual(self.shown['rows'].index, 1)

    def open_stream(self):
        s = socket.create_connection(('127.0.0.1', self.port))
        s.settimeout(10)
        s.sendall('GET /events HTTP/1.1\r\nHost: 127.0.0.1:%d\r\n\r\n' % self.port)
        stream = s.makefile()
        self.assertIn('200', stream.readline())

        def next_event():
            kind = None
            while True:
                line = stream.readline()
                if not line:
                    raise EOFError('the stream ended')
                if line.startswith('event: '):
                    kind = line[7:].strip()
                elif line.startswith('data: '):
                    return kind, json.loads(line[6:]) if line[6:].strip() else None

        def close():
            stream.close()
            s.close()
        return close, next_event

    def test_pushes_each_change_and_each_key_taken(self):
        close, next_event = self.open_stream()
        kind, hello = next_event()
        self.assertEqual((kind, hello['token'], hello['desktop']),
                         ('hello', self.page.token, [1280, 720]))
        kinds = dict(next_event() for _ in range(4))
        self.assertEqual(kinds['panel'], {'available': False})
        self.assertEqual(items(kinds['scene']['screens'][0])['rows']['cursor'], 0)
        self.assertEqual(kinds['done'], 0)
        self.shown['rows'].down()
        self.page.refresh()
        kind, data = next_event()
        self.assertEqual((kind, items(data['screens'][0])['rows']['cursor']), ('scene', 1))
        # A key's number comes back once the box took it, after its picture.
        self.assertEqual(self.post('/key', 'down'), 200)
        self.loop.run_pending()
        self.page.refresh()
        self.assertEqual([k for k, _ in (next_event(), next_event())], ['scene', 'done'])
        # A key that changes nothing is still reported taken.
        self.shown['rows'].index = len(self.shown['rows'].list) - 1
        self.page.refresh()
        next_event()
        self.assertEqual(self.post('/key', 'exit'), 200)  # closes: a new picture
        self.loop.run_pending()
        self.page.refresh()
        kinds = dict((next_event(), next_event()))
        self.assertEqual(kinds['done'], 2)
        close()

    def test_streams_of_closed_pages_are_released(self):
        streams = [self.open_stream() for _ in range(3)]
        for _, next_event in streams:
            self.assertEqual(next_event()[0], 'hello')
        self.assertEqual(json.loads(self.get('/status')[2])['streams'], 3)
        for close, _ in streams[:2]:
            close()
        deadline = time.time() + 5
        while json.loads(self.get('/status')[2])['streams'] != 1 and time.time() < deadline:
            time.sleep(0.05)
        self.assertEqual(json.loads(self.get('/status')[2])['streams'], 1)
        # The one left still hears every change, and the box takes keys.
        self.shown['rows'].down()
        self.page.refresh()
        next_event = streams[2][1]
        cursors = []
        while 1 not in cursors:
            kind, data = next_event()
            if kind == 'scene':
                cursors.append(items(data['screens'][0])['rows']['cursor'])
        self.assertEqual(cursors, [0, 1])
        self.assertEqual(self.post('/key', 'down'), 200)
        streams[2][0]()


class ShotsTest(vestatest.TestCase):
    """The gallery's book-keeping: one picture per distinct screen, skin
    warnings with the screen they name, the gallery page."""

    def test_one_picture_per_screen_with_its_warnings(self):
        sys.path.insert(0, EMU)
        import page
        import shots
        import skin
        Shown, Notice = screens()
        out = tempfile.mkdtemp()
        folder = os.path.join(out, '1280x720')
        os.mkdir(folder)

        class Camera(object):
            taken = []

            def shot(self, version, path):
                self.taken.append((version, os.path.basename(path)))
                with open(path, 'w') as f:
                    f.write('png')
                return None if 'Notice' not in path else 'the browser went away'
        p = page.Page(FakeBox(self.session, self.loop), 1280, 720)
        try:
            book = shots.Shots(folder, (1280, 720), p, Camera())
            shown = self.session.open(Shown)
            skin.warn('screen Shown: a text does not fit')
            book.after(self.session, '(start)')
            shown['rows'].down()
            book.after(self.session, 'down')  # the same screen: no picture
            notice = self.session.instantiateDialog(Notice)
            notice.show()
            book.after(self.session, 'ok')
            notice.hide()
            skin.warn('screen Shown: another')  # names a screen shown before
            skin.warn('something of no screen')
            self.assertIsNone(book.picture(self.session, 'pop-up', 'menu'))
            book.save()
        finally:
            p.server.server_close()
            skin.take_warnings()  # made up for this test
        self.assertEqual([t[1] for t in Camera.taken],
                         ['01-Shown.png', '02-Shown-Notice.png', '03-Shown-pop-up.png'])
        # Each picture of the scene as it was when taken.
        self.assertEqual([t[0] for t in Camera.taken], sorted(t[0] for t in Camera.taken))
        data = json.load(open(os.path.join(folder, shots.MANIFEST)))
        entries = dict((e['key'], e) for e in data['screens'])
        self.assertEqual(sorted(entries), ['Shown', 'Shown (pop-up)', 'Shown + Notice'])
        self.assertEqual(entries['Shown']['warnings'],
                         ['screen Shown: a text does not fit', 'screen Shown: another'])
        self.assertEqual(entries['Shown (pop-up)']['warnings'], ['something of no screen'])
        self.assertIsNone(entries['Shown + Notice']['file'])
        self.assertEqual(book.failures, ['Shown + Notice: the browser went away'])

        shots.gallery(out, [(1280, 720), (1920, 1080)])
        html = open(os.path.join(out, 'index.html')).read()
        self.assertEqual(html.count('<figure>'), 3)
        self.assertEqual(html.count('<img '), 2)
        self.assertIn('<code>Shown + Notice</code>', html)
        self.assertIn('<li>screen Shown: a text does not fit</li>', html)
        self.assertIn('1920x1080</h2><p>No pictures', html)


class RecorderTest(vestatest.TestCase):
    def test_keys_become_a_script_with_waits_and_screens(self):
        sys.path.insert(0, EMU)
        import page
        run_dir = tempfile.mkdtemp()
        r = page.Recorder(run_dir, (1280, 720))
        r.step('ok', 'MainMenu', 1.0)  # not recording: nothing kept
        self.assertEqual(r.latest(), (None, None))
        r.start('MainMenu', 10.0)
        r.step('ok', 'MainMenu', 11.0)
        r.changed(11.01)  # settled at once: no wait
        r.step('down', 'tuneDeck', 12.0)
        r.changed(12.05)
        r.changed(12.43)  # a catalogue answer, a cover: 430 ms
        r.step('type ab', 'Search', 20.0)
        r.step('type c', 'Search', 20.2)
        r.step('fp press power', 'Search', 21.0)
        r.changed(21.1)
        r.stop('MessageBox')
        name, text = r.latest()
        self.assertEqual(name, 'recorded-1.script')
        lines = [l for l in text.splitlines() if not l.startswith('#')]
        self.assertEqual(lines, ['expect (MainMenu)', 'ok', 'expect (tuneDeck)', 'down',
                                 'wait 700', 'expect (Search)', 'type abc', 'fp press power',
                                 'wait 300', 'expect (MessageBox)'])
        self.assertEqual(open(os.path.join(run_dir, name)).read(), text)
        self.assertEqual(r.state(), {'on': False, 'steps': 4, 'name': name})
        # A second recording is a file of its own; the first stays.
        r.start('MainMenu', 30.0)
        self.assertEqual(r.latest()[0], 'recorded-2.script')
        self.assertTrue(os.path.exists(os.path.join(run_dir, 'recorded-1.script')))


if __name__ == '__main__':
    vestatest.main()
