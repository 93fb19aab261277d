"""The TV picture as data (skin positions, colours, list pages, colour
escapes, screen order) and the page's server (pictures, keys, refusals,
server push), with screens of the framework stand-in in a test box."""
import json
import os
import socket
import sys
import urllib2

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
        self.page = page.Page(FakeBox(self.session, self.loop), 1280, 720)
        self.page.start()

    def tearDown(self):
        self.page.stop()
        vestatest.TestCase.tearDown(self)

    def get(self, path):
        try:
            r = urllib2.urlopen(self.page.url + path.lstrip('/'), timeout=10)
            return r.getcode(), r.info().gettype(), r.read()
        except urllib2.HTTPError as e:
            return e.code, None, e.read()

    def post(self, path, body):
        try:
            return urllib2.urlopen(self.page.url + path.lstrip('/'), body,
                                   timeout=10).getcode()
        except urllib2.HTTPError as e:
            return e.code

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
        s = socket.create_connection(('127.0.0.1', int(self.page.url.split(':')[2][:-1])))
        s.sendall('GET /events HTTP/1.1\r\nHost: x\r\n\r\n')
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

    def test_pushes_each_change(self):
        s = socket.create_connection(('127.0.0.1', int(self.page.url.split(':')[2][:-1])))
        s.settimeout(10)
        s.sendall('GET /events HTTP/1.1\r\nHost: x\r\n\r\n')
        stream = s.makefile()
        self.assertIn('200', stream.readline())

        def next_event():
            kind = None
            while True:
                line = stream.readline()
                if line.startswith('event: '):
                    kind = line[7:].strip()
                elif line.startswith('data: '):
                    return kind, json.loads(line[6:])
        kinds = dict([next_event(), next_event()])
        self.assertEqual(kinds['panel'], {'available': False})
        self.assertEqual(items(kinds['scene']['screens'][0])['rows']['cursor'], 0)
        self.shown['rows'].down()
        self.page.refresh()
        kind, data = next_event()
        self.assertEqual((kind, items(data['screens'][0])['rows']['cursor']), ('scene', 1))
        s.close()


if __name__ == '__main__':
    vestatest.main()
