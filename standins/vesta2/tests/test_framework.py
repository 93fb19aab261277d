"""The framework stand-in: session, keys, timers, layouts, lists, message
boxes, the plugin loader and the test box itself."""
import os
import shutil
import sys
import tempfile
import threading
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(os.path.dirname(HERE), 'testing'))
import vestatest  # noqa: E402

FIXTURES = os.path.join(HERE, 'fixtures')

LAYOUT = """
<screen name="Probe" position="0,40" size="400,300" title="Probe">
  <widget name="text" position="0,0" size="400,40"/>
  <widget source="rows" render="Listbox" position="0,50" size="400,250">
    <convert type="TemplatedMultiContent">
      {"template": [MultiContentEntryText(pos=(0, 0), size=(300, 25), font=0, text=1),
                    MultiContentEntryPixmapAlphaTest(pos=(300, 0), size=(25, 25), png=0)],
       "fonts": [gFont("Regular", 20)], "itemHeight": 25}
    </convert>
  </widget>
</screen>"""


def probe_class():
    """A screen class defined inside the box (after the framework loads)."""
    from Components.ActionMap import ActionMap
    from Components.Label import Label
    from Components.Sources.List import List
    from Screens.Screen import Screen

    class Probe(Screen):
        skin = LAYOUT

        def __init__(self, session, rows=None, close_in_layout=None, extra=None):
            Screen.__init__(self, session)
            self.events = []
            self['text'] = Label('start')
            self['rows'] = List(rows or [])
            self['rows'].onSelectionChanged.append(
                lambda: self.events.append(('sel', self['rows'].index)))
            self['actions'] = ActionMap(['OkCancelActions', 'DirectionActions'], {
                'ok': lambda: self.events.append('ok'),
                'cancel': lambda: self.close('cancelled'),
                'left': lambda: 1 / 0,
            }, -1)
            if extra:
                self[extra[0]] = extra[1]
            self.onLayoutFinish.append(lambda: self.events.append('layout'))
            if close_in_layout is not None:
                self.onLayoutFinish.append(lambda: self.close(close_in_layout))
            self.onExecBegin.append(lambda: self.events.append('exec'))
    return Probe


class SessionTest(vestatest.TestCase):
    def test_open_records_and_callback_gets_the_result(self):
        Probe = probe_class()
        results = []
        first = self.session.open(Probe)
        second = self.session.openWithCallback(lambda *r: results.append(r), Probe, extra=None)
        self.assertIs(self.current(), second)
        self.assertEqual([r.screen for r in self.session.opened], [Probe, Probe])
        self.assertEqual(self.session.opened[1].kwargs, {'extra': None})
        self.assertFalse(first.shown)
        second.close(1, 'two')
        self.assertEqual(results, [(1, 'two')])
        self.assertIs(self.current(), first)
        self.assertTrue(first.shown)
        # Back on the first screen its exec begins again.
        self.assertEqual(first.events.count('exec'), 2)
        self.assertRaises(RuntimeError, second.close)
        first.close()
        self.assertIsNone(self.current())

    def test_close_while_laying_out_reaches_the_callback(self):
        Probe = probe_class()
        results = []
        self.session.openWithCallback(results.append, Probe, close_in_layout='empty')
        self.assertEqual(results, ['empty'])
        self.assertIsNone(self.current())

    def test_instantiated_dialog_is_not_on_the_stack(self):
        Probe = probe_class()
        dlg = self.session.instantiateDialog(Probe)
        self.assertEqual(dlg.events, ['layout'])
        self.assertIsNone(self.current())
        dlg.show()
        self.assertTrue(dlg.shown)
        dlg.hide()
        self.assertFalse(dlg.shown)

    def test_keys_go_to_the_bound_actions(self):
        Probe = probe_class()
        results = []
        dlg = self.session.openWithCallback(results.append, Probe)
        self.assertTrue(self.press('ok'))
        self.assertFalse(self.press('red'))
        self.assertEqual(dlg.events[-1], 'ok')
        # An action that raises is logged; the screen stays usable.
        self.assertTrue(self.press('left'))
        errors = self.take_errors()
        self.assertEqual(len(errors), 1)
        self.assertIsInstance(errors[0][1], ZeroDivisionError)
        self.assertTrue(errors[0][0].startswith('action left for key left on <'), errors[0][0])
        self.assertRaises(KeyError, self.session.press, 'no-such-key')
        self.press('exit')
        self.assertEqual(results, ['cancelled'])

    def test_cursor_keys_move_the_list_when_no_action_takes_them(self):
        Probe = probe_class()
        dlg = self.session.open(Probe, rows=[(None, 'a'), (None, 'b'), (None, 'c')])
        self.assertTrue(self.press('down', 'down'))
        self.assertEqual(dlg['rows'].index, 2)
        self.press('up')
        self.assertEqual(dlg['rows'].index, 1)
        self.assertFalse(self.press('right'))  # bound to nothing, not a list key

    def test_priority_and_contexts(self):
        from Components.ActionMap import ActionMap, dispatch
        seen = []
        low = ActionMap(['OkCancelActions'], {'ok': lambda: seen.append('low')}, 0)
        high = ActionMap(['SetupActions'], {'ok': lambda: seen.append('high')}, -2)
        other = ActionMap(['ColorActions'], {'ok': lambda: seen.append('color')}, -5)
        self.assertTrue(dispatch([low, high, other], 'ok'))
        self.assertEqual(seen, ['high'])
        high.setEnabled(False)
        dispatch([low, high, other], 'ok')
        self.assertEqual(seen, ['high', 'low'])
        self.assertRaises(TypeError, ActionMap, 'OkCancelActions', {})
        self.assertRaises(TypeError, ActionMap, ['OkCancelActions'], {'ok': 'notcallable'})


class LayoutTest(vestatest.TestCase):
    def test_missing_widget_fails_the_open(self):
        from skin import SkinError
        from Components.Label import Label
        Probe = probe_class()
        with self.assertRaises(SkinError) as cm:
            self.session.open(Probe, extra=('countR', Label('')))
        self.assertIn('countR', str(cm.exception))
        self.assertIsNone(self.current())

    def test_layout_widget_the_screen_lacks_fails(self):
        from skin import SkinError
        Probe = probe_class()

        class Less(Probe):
            skin = LAYOUT.replace('<widget name="text"', '<widget name="text2"')
        self.assertRaises(SkinError, self.session.open, Less)

    def test_source_placed_as_widget_fails(self):
        from skin import SkinError
        Probe = probe_class()

        class Wrong(Probe):
            skin = LAYOUT.replace('widget source="rows"', 'widget name="rows"')
        self.assertRaisesRegexp(SkinError, 'source=', self.session.open, Wrong)

    def test_template_checks_rows(self):
        from skin import SkinError
        from Tools.LoadPixmap import LoadPixmap
        Probe = probe_class()
        dlg = self.session.open(Probe, rows=[(None, 'a'), (None, 'b')])
        self.assertRaises(SkinError, dlg['rows'].setList, [(None,)])
        self.assertRaises(SkinError, dlg['rows'].setList, [(None, u'unicode')])
        self.assertRaises(SkinError, dlg['rows'].setList, [('not a picture', 'x')])
        pic = LoadPixmap(os.path.join(FIXTURES, 'pic.png'))
        self.assertIsNotNone(pic)
        dlg['rows'].setList([(pic, 'with picture')])
        self.assertRaises(SkinError, self.session.open, Probe, rows=[(None, 5)])

    def test_widgets_exist_only_after_layout(self):
        from Components.Pixmap import Pixmap
        Probe = probe_class()

        class WithPic(Probe):
            skin = LAYOUT.replace('</screen>', '<widget name="pic" position="0,0" '
                                  'size="10,10"/></screen>')
        pic = Pixmap()
        self.assertIsNone(pic.instance)
        dlg = self.session.open(WithPic, extra=('pic', pic))
        dlg['pic'].instance.hide()
        self.assertFalse(dlg['pic'].visible)
        dlg['pic'].instance.setPixmapFromFile(os.path.join(FIXTURES, 'pic.png'))
        self.assertEqual(dlg['pic'].instance.pixmap.size().width(), 2)
        self.assertRaises(TypeError, dlg['pic'].instance.setPixmap, 'x.png')
        self.assertRaises(RuntimeError, dlg.__setitem__, 'late', Pixmap())

    def test_screen_without_layout_fails(self):
        from skin import SkinError
        from Screens.Screen import Screen
        from Components.Label import Label

        class NoSkin(Screen):
            def __init__(self, session):
                Screen.__init__(self, session)
                self['x'] = Label('x')
        self.assertRaisesRegexp(SkinError, 'no layout', self.session.open, NoSkin)


class SkinReaderTest(vestatest.TestCase):
    def test_bad_layouts_are_refused_with_the_reason(self):
        import skin
        cases = [
            ('<screen name="a"><widget name="x"/>', 'mismatched|no element|unclosed'),
            ('<window name="a"/>', 'root element'),
            ('<screen name="a"><widget name="x"/><widget name="x"/></screen>', 'twice'),
            ('<screen name="a"><widget/></screen>', 'either name= or source='),
            ('<screen name="a"><widget name="x" source="y"/></screen>',
             'either name= or source='),
            ('<screen name="a"><widget name="x" position="1"/></screen>', 'not "x,y"'),
            ('<screen name="a"><button/></screen>', 'unknown element'),
            ('<screen name="a"><widget source="l"><convert type="TemplatedMultiContent">'
             '{"template": [MultiContentEntryText(pos=(0, 0), size=(1, 1))]}'
             '</convert></widget></screen>', 'needs text='),
            ('<screen name="a"><widget source="l"><convert type="TemplatedMultiContent">'
             '__import__("os").system("true")</convert></widget></screen>',
             'bad list template'),
        ]
        for text, reason in cases:
            with self.assertRaises(skin.SkinError) as cm:
                skin.parse(text)
            self.assertRegexpMatches(str(cm.exception), reason)
        self.assertRaises(skin.SkinError, skin.parse, u'<screen/>')
        two = '<skin><screen name="a"/><screen name="b"/></skin>'
        self.assertEqual(skin.find_screen(two, ['x', 'b'], 'w').name, 'b')
        self.assertRaisesRegexp(skin.SkinError, 'no <screen> named', skin.find_screen, two,
                                ['x'], 'w')
        self.assertEqual(skin.find_screen('<screen name="only"/>', ['x'], 'w').name, 'only')

    def test_skin_parsed_once_per_text(self):
        import skin
        text = '<screen name="once"><widget name="x" position="1,2"/></screen>'
        first = skin.parse(text)
        self.assertIs(skin.parse(text), first)
        self.assertIs(skin.find_screen(text, ['once'], 'w'), first[0])
        # A failure is not remembered: each parse names its own screen.
        bad = '<screen name="a"><widget name="x"/>'
        for where in ('screen A', 'screen B'):
            self.assertRaisesRegexp(skin.SkinError, '^' + where, skin.parse, bad, where)
        # The store stays bounded, and layouts parsed anew are equal.
        for i in range(skin._PARSED_MAX + 1):
            skin.parse('<screen name="s%d"/>' % i)
        self.assertLessEqual(len(skin._parsed), skin._PARSED_MAX)
        again = skin.parse(text)
        self.assertEqual(again[0].widget('x').position, (1, 2))


class ListTest(vestatest.TestCase):
    def test_cursor_rules(self):
        from Components.Sources.List import List
        events = []
        lst = List([('a',), ('b',), ('c',)])
        lst.onSelectionChanged.append(lambda: events.append(lst.index))
        lst.up()
        self.assertEqual(events, [])  # stays at the top, no report
        lst.down()
        lst.down()
        lst.down()
        self.assertEqual(events, [1, 2])
        self.assertEqual(lst.getCurrent(), ('c',))
        lst.index = 2
        self.assertEqual(events, [1, 2, 2])  # set again: reported again
        lst.updateList([('x',), ('y',)])
        self.assertEqual(lst.index, 1)
        lst.setList([('p',), ('q',)])
        self.assertEqual(lst.index, 0)
        self.assertEqual(lst.count(), 2)
        lst.setList([])
        self.assertIsNone(lst.getCurrent())
        self.assertEqual(lst.getSelectedIndex(), -1)
        wrap = List([1, 2], enableWrapAround=True)
        wrap.up()
        self.assertEqual(wrap.index, 1)
        self.assertRaises(TypeError, lst.setList, ('a', 'b'))
        # Page keys stop at the ends, also in a list that wraps row by row.
        menu = List([(str(i),) for i in range(25)], enableWrapAround=True)
        menu.pageUp()
        self.assertEqual(menu.index, 0)
        menu.pageDown()
        self.assertEqual(menu.index, 10)
        menu.pageDown()
        menu.pageDown()
        self.assertEqual(menu.index, 24)
        menu.pageUp()
        self.assertEqual(menu.index, 14)


class TimerTest(vestatest.TestCase):
    def test_single_shot_repeat_and_stop(self):
        from vesta import eTimer
        fired = []
        once, rep = eTimer(), eTimer()
        once.callback.append(lambda: fired.append(('once', self.loop.now())))
        rep.callback.append(lambda: fired.append(('rep', self.loop.now())))
        once.start(50, True)
        rep.start(30)
        self.advance(49)
        self.assertEqual(fired, [('rep', 30)])
        self.advance(50)
        self.assertEqual(fired, [('rep', 30), ('once', 50), ('rep', 60), ('rep', 90)])
        self.assertFalse(once.isActive())
        rep.stop()
        self.advance(1000)
        self.assertEqual(len(fired), 4)
        # Restarting moves the due time.
        once.start(100, True)
        self.advance(60)
        once.start(100, True)
        self.advance(60)
        self.assertEqual(len(fired), 4)
        self.advance(40)
        self.assertEqual(fired[-1], ('once', 1259))

    def test_timer_callback_error_is_logged_and_loop_goes_on(self):
        from vesta import eTimer
        fired = []
        bad, good = eTimer(), eTimer()
        bad.callback.append(lambda: {}['missing'])
        good.callback.append(lambda: fired.append(1))
        bad.start(10, True)
        good.start(20, True)
        self.advance(30)
        self.assertEqual(fired, [1])
        self.assertIsInstance(self.take_errors()[0][1], KeyError)

    def test_other_threads_post_work_and_may_not_touch_timers(self):
        from vesta import eTimer, UIThreadError
        timer = eTimer()
        seen = []

        def worker():
            try:
                timer.start(10)
            except UIThreadError as e:
                seen.append('refused')
            self.loop.post(lambda: seen.append(threading.current_thread().name))
        t = threading.Thread(target=worker, name='worker')
        t.start()
        self.wait_threads()
        self.assertEqual(seen, ['refused', threading.current_thread().name])
        self.assertFalse(timer.isActive())


class NativeTest(vestatest.TestCase):
    desktop = (1024, 576)

    def test_pictures(self):
        import Image
        from vesta import ePicLoad, loadJPG, loadPNG
        Image.new('RGB', (40, 30), (9, 8, 7)).save('/tmp/x.jpg')
        self.assertEqual(loadJPG('/tmp/x.jpg').size().width(), 40)
        self.assertIsNone(loadPNG('/tmp/x.jpg'))
        data = open('/tmp/x.jpg', 'rb').read()
        self.write('/tmp/cut.jpg', data[:len(data) // 2])
        self.write('/tmp/x.png', 'garbage')
        for bad in ('/tmp/cut.jpg', '/tmp/x.png', '/tmp/missing.png'):
            self.assertIsNone(loadJPG(bad))
        self.assertIn('Premature end of JPEG file', self.output())
        self.assertIn('cannot identify image file', self.output())
        seen = []
        pic = ePicLoad()
        pic.PictureData.get().append(seen.append)
        pic.setPara((20, 10, 1, 1, False, 1, '#00000000'))
        self.assertEqual(pic.startDecode(os.path.join(FIXTURES, 'pic.png')), 0)
        self.assertEqual(seen, [])  # announced on the loop's next turn
        self.loop.run_pending()
        self.assertEqual(len(seen), 1)
        self.assertEqual(pic.getData().size().width(), 10)
        self.assertEqual(pic.startDecode('/tmp/cut.jpg'), 1)

    def test_desktop_and_service_reference(self):
        from vesta import getDesktop, eServiceReference
        self.assertEqual(getDesktop(0).size().width(), 1024)
        self.assertEqual(getDesktop(0).size().height(), 576)
        ref = eServiceReference(4097, 0, 'http://127.0.0.1/t.ts')
        ref.setName('Title - Trailer')
        self.assertEqual((ref.type, ref.getPath(), ref.getName()),
                         (4097, 'http://127.0.0.1/t.ts', 'Title - Trailer'))
        self.assertRaises(TypeError, eServiceReference, 1, 2)


class MessageBoxTest(vestatest.TestCase):
    def test_yes_no_default_and_answers(self):
        from Screens.MessageBox import MessageBox
        answers = []
        box = self.session.openWithCallback(answers.append, MessageBox, 'Sure?', default=False)
        box.setTitle('Remove?')
        self.assertEqual(box.getTitle(), 'Remove?')
        self.press('ok')
        self.assertIs(answers[-1], False)
        box = self.session.openWithCallback(answers.append, MessageBox, 'Sure?',
                                            MessageBox.TYPE_YESNO)
        self.press('ok')
        self.assertIs(answers[-1], True)
        box = self.session.openWithCallback(answers.append, MessageBox, 'Sure?')
        self.press('down', 'ok')
        self.assertIs(answers[-1], False)
        self.assertRaises(TypeError, self.session.open, MessageBox, u'text')

    def test_timeout_closes_the_box(self):
        from Screens.MessageBox import MessageBox
        answers = []
        self.session.openWithCallback(answers.append, MessageBox, 'Done.',
                                      MessageBox.TYPE_INFO, timeout=10)
        self.advance(9999)
        self.assertEqual(answers, [])
        self.advance(1)
        self.assertEqual(answers, [True])
        self.assertIsNone(self.current())


class VirtualKeyBoardTest(vestatest.TestCase):
    def test_worked_with_the_remote_and_typed_into(self):
        from Screens.VirtualKeyBoard import VirtualKeyBoard
        results = []
        board = self.session.openWithCallback(results.append, VirtualKeyBoard,
                                              title='Search:', text='ab')
        keys, line = board['keys'], board['text']
        # The selection starts on "Done": OK alone keeps the given text.
        self.assertEqual(keys.current()[0], 'Done')

        def selected():
            return keys.label(keys.current())
        # Up goes to the key above; OK types it; left wraps in the row.
        self.press('up')
        above = selected()
        self.press('ok')
        self.assertEqual(line.getText(), 'ab' + above)
        self.press('left', 'ok')
        self.assertEqual(line.getText(), 'ab' + above + keys.rows[keys.row][keys.column][1])
        self.press('red')
        self.assertEqual(line.getText(), 'ab' + above)
        column = keys.column
        self.press('up', 'up', 'up')
        self.assertEqual((keys.row, keys.column), (0, column))
        self.press('up')
        self.assertEqual(keys.row, len(keys.rows) - 1)
        self.press('down')
        column = keys.column
        self.press('left')
        self.assertEqual((keys.row, keys.column), (0, column - 1))
        for _ in keys.rows[0]:
            self.press('right')
        self.assertEqual(keys.column, column - 1)
        # Capitals (yellow) type letters upper case.
        self.press('down', 'yellow')
        letter = selected()
        self.assertTrue(letter.isupper(), letter)
        self.press('ok')
        self.assertEqual(line.getText(), 'ab' + above + letter)
        # A real keyboard types into the line and hands the selection back
        # to "Done"; deleting takes whole UTF-8 characters.
        board.type_text('p\xc3\xa9')
        self.assertEqual(keys.current()[0], 'Done')
        board.backspace()
        self.assertEqual(line.getText(), 'ab' + above + letter + 'p')
        # The remote's digits type themselves.
        self.press('4', '2')
        self.press('ok')
        self.assertEqual(results, ['ab' + above + letter + 'p42'])

        self.session.openWithCallback(results.append, VirtualKeyBoard, title='Name:')
        self.press('up', 'ok', 'exit')
        self.assertEqual(results[-1], None)


class OutsideScreenTest(vestatest.TestCase):
    def test_says_in_words_which_screen_and_what_it_was_asked(self):
        from Plugins.SystemPlugins.SoftwareManager.plugin import (PacketManager, RestoreScreen,
                                                                   UpdatePlugin)
        from Screens.PluginBrowser import PluginDownloadBrowser
        from Screens.Recorded import screen
        path = '/usr/lib/vesta2/python/Plugins/Extensions/tuneDeck'

        def shown(cls, *args, **kwargs):
            dlg = self.session.open(cls, *args, **kwargs)
            text = dlg['text'].getText()
            title = dlg.getTitle()
            self.press('exit')
            self.assertTrue(dlg.closed)
            return title, text
        title, text = shown(PacketManager, path)
        self.assertEqual(title, 'Package management')
        self.assertIn('"Package management" (PacketManager)', text)
        self.assertIn('Asked to: manage the packages of the plugin in %s.' % path, text)
        self.assertNotIn("PacketManager('", text)
        self.assertIn('Asked to: open it.', shown(UpdatePlugin)[1])
        self.assertIn('restore the settings from the last backup',
                      shown(RestoreScreen, runRestore=True)[1])
        self.assertIn('remove installed plugins', shown(PluginDownloadBrowser, 1)[1])
        # A stand-in called otherwise than it knows names the values plainly.
        self.assertIn('Asked to: open it with 2, "x", force yes.',
                      shown(PluginDownloadBrowser, 2, 'x', force=True)[1])
        self.assertIn('Asked to: open it with nothing.', shown(screen('Plain', 'Plain.'), None)[1])


class LoaderTest(vestatest.TestCase):
    plugins = [vestatest.Plugin('demo', os.path.join(FIXTURES, 'demo'),
                                files=['__init__.py', 'plugin.py', 'helper.py', 'demo.xml']),
               vestatest.Plugin('broken', os.path.join(FIXTURES, 'broken'),
                                files=['plugin.py'])]
    desktop = (1280, 720)
    files = {'/etc/clist.list': 'OSCam\n'}

    def test_plugins_load_as_package_members(self):
        component = self.load_plugins()
        self.assertIn('Demo', [p.name for p in component.plugins])
        self.assertIn('Plugins.Extensions.broken.plugin', [e[0] for e in component.errors])
        self.assertIn('failed to load', self.output())
        # The sibling was found inside the plugin's package, not on sys.path.
        self.assertIn('Plugins.Extensions.demo.helper', sys.modules)
        self.assertNotIn('helper', sys.modules)
        entries = component.menuEntries('mainmenu')
        self.assertEqual([(e[0], e[2], e[3]) for e in entries], [('Demo', 'demo', 7)])
        dlg = entries[0][1](self.session)
        self.assertEqual(dlg['text'].getText(), 'hello')
        self.assertEqual(component.menuEntries('setup'), [])

    def test_box_paths(self):
        from Tools.Directories import resolveFilename, SCOPE_PLUGINS, fileExists, pathExists
        from vesta import getDesktop
        # Strict mode gives the folder without the trailing separator.
        self.assertEqual(resolveFilename(SCOPE_PLUGINS), '/usr/lib/vesta2/python/Plugins')
        self.assertTrue(fileExists('/usr/lib/vesta2/python/Plugins/Extensions/demo/plugin.py'))
        self.assertEqual(self.read('/etc/clist.list'), 'OSCam\n')
        self.assertEqual(getDesktop(0).size().width(), 1280)
        self.assertIn('mmcblk0', self.read('/proc/partitions'))
        self.assertEqual(os.listdir('/media'), [])
        self.assertFalse(pathExists('/usr/script'))
        self.write('/usr/script/cam/oscam.sh', '#!/bin/sh\n')
        self.assertTrue(pathExists('/usr/script/cam/oscam.sh'))
        self.assertEqual(sys.path[0], '/usr/lib/vesta2/python')
        self.assertNotIn(HERE, sys.path)


class ConfigTest(vestatest.TestCase):
    files = {'/etc/vesta2/settings': 'config.plugins.demo.path=/media/hdd/\n'
                                     'config.plugins.demo.on=true\n'
                                     'config.plugins.demo.count=abc\n'}

    def test_saved_values_and_defaults(self):
        from Components.config import (config, configfile, ConfigSubsection, ConfigText,
                                       ConfigYesNo, ConfigInteger)
        config.plugins.demo = ConfigSubsection()
        config.plugins.demo.path = ConfigText(default='/tmp/')
        config.plugins.demo.on = ConfigYesNo(default=False)
        config.plugins.demo.count = ConfigInteger(default=3, limits=(0, 10))
        self.assertEqual(config.plugins.demo.path.value, '/media/hdd/')
        self.assertIs(config.plugins.demo.on.value, True)
        self.assertEqual(config.plugins.demo.count.value, 3)  # bad saved value ignored
        self.assertRaises(AttributeError, lambda: config.plugins.other.value)
        self.assertRaises(ValueError, setattr, config.plugins.demo.count, 'value', 11)
        config.plugins.demo.count.value = 7
        config.plugins.demo.count.save()
        configfile.save()
        self.assertIn('config.plugins.demo.count=7\n', self.read('/etc/vesta2/settings'))


FIT_LAYOUT = """
<screen name="Fit" position="center,center" size="400,200">
  <widget name="text" position="0,0" size="200,30" font="Regular;20"/>
  <widget source="rows" render="Listbox" position="0,40" size="400,160">
    <convert type="TemplatedMultiContent">
      {"template": [MultiContentEntryText(pos=(0, 0), size=(150, 25), font=0, text=0)],
       "fonts": [gFont("Regular", 20)], "itemHeight": 25}
    </convert>
  </widget>
</screen>"""


class SetTextTest(vestatest.TestCase):
    def test_texts_set_at_run_time(self):
        from Components.Label import Label
        from Components.Sources.List import List
        from Screens.Screen import Screen

        class Fit(Screen):
            skin = FIT_LAYOUT

            def __init__(self, session):
                Screen.__init__(self, session)
                self['text'] = Label('Short')
                self['rows'] = List([('One',)])

        shown = self.session.open(Fit)
        self.assertEqual(self.take_skin_warnings(), [])
        shown['text'].setText('A title much too long for its label')
        shown['rows'].setList([('One',), ('A row much too long for the list',)])
        found = self.take_skin_warnings()
        self.assertEqual(len(found), 2)
        self.assertIn('screen Fit widget text: text', found[0])
        self.assertIn('screen Fit list rows: row text', found[1])


class IsolationTest(unittest.TestCase):
    """Runs a box test and checks that nothing reached the machine's paths."""

    def test_box_leaves_real_paths_alone(self):
        for path in ('/usr/script', '/usr/lib/vesta2', '/etc/clist.list'):
            if os.path.exists(path):
                self.skipTest('%s exists on this machine' % path)
        suite = unittest.TestSuite([LoaderTest('test_box_paths')])
        result = unittest.TestResult()
        suite.run(result)
        self.assertEqual((result.errors, result.failures), ([], []))
        self.assertEqual(result.testsRun, 1)
        for path in ('/usr/script', '/usr/lib/vesta2', '/etc/clist.list'):
            self.assertFalse(os.path.exists(path), path)

    def test_failures_and_crashes_in_the_box_are_reported(self):
        class Failing(vestatest.TestCase):
            def test_fails(self):
                print 'before the failure'
                self.assertEqual(1, 2)

            def test_crashes(self):
                os.kill(os.getpid(), 9)

            def test_leaves_loop_error(self):
                from vesta import eTimer
                t = eTimer()
                t.callback.append(lambda: 1 / 0)
                t.start(1, True)
                self.advance(5)
        result = unittest.TestResult()
        unittest.TestLoader().loadTestsFromTestCase(Failing).run(result)
        texts = dict((t.id().split('.')[-1], text) for t, text in result.errors + result.failures)
        self.assertIn('signal 9', texts['test_crashes'])
        self.assertIn('1 != 2', texts['test_fails'])
        self.assertIn('before the failure', texts['test_fails'])
        self.assertIn('ZeroDivisionError', texts['test_leaves_loop_error'])


class OuterTmpTest(vestatest.TestCase):
    """The box's /tmp is its own, yet a run whose checkout or build tree
    lies under the real /tmp still finds its files there."""

    @classmethod
    def setUpClass(cls):
        cls.ours = tempfile.mkdtemp(dir='/tmp', prefix='vesta-run-')
        cls.other = tempfile.mkdtemp(dir='/tmp', prefix='vesta-other-')
        os.environ['VESTA_TEST_TREE'] = cls.ours
        with open(os.path.join(cls.ours, 'main.so'), 'w') as f:
            f.write('build output')

    @classmethod
    def tearDownClass(cls):
        del os.environ['VESTA_TEST_TREE']
        shutil.rmtree(cls.ours)
        shutil.rmtree(cls.other)

    def test_the_run_s_own_tree_stays_and_nothing_else(self):
        with open(os.path.join(self.ours, 'main.so')) as f:
            self.assertEqual(f.read(), 'build output')
        self.assertFalse(os.path.exists(self.other))
        self.assertTrue(os.path.exists(os.path.join(HERE, 'test_framework.py')))


if __name__ == '__main__':
    vestatest.main()
