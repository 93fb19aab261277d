"""The plugin entry, the notice dialog, the metadata screen and the settings
screen."""
import mbtest


class EntryTest(mbtest.TestCase):
    def test_framework_lists_and_opens_the_browser(self):
        plugins = self.load_plugins()
        self.assertEqual(plugins.errors, [])
        mine = [p for p in plugins.plugins if p.name == 'MovieBrowser']
        self.assertEqual(len(mine), 1)
        self.assertEqual(mine[0].where, [mine[0].WHERE_MENU])
        entries = [e for e in plugins.menuEntries('mainmenu')
                   if e[2] == 'moviebrowser']
        self.assertEqual(len(entries), 1)
        self.assertEqual(mine[0]('setup'), [])
        entries[0][1](self.session)
        self.assertEqual(type(self.current()).__name__, 'QTVcategories')
        self.assertEqual(self.session.opened[-1].args, ())
        self.wait_threads()


class EntryTextTest(mbtest.TestCase):
    service_args = None

    def test_main_menu_text_is_translated(self):
        package = __import__(mbtest.PACKAGE, fromlist=['x'])
        package._ = lambda text: 'T:' + text
        plugins = self.load_plugins()
        self.assertEqual(plugins.errors, [])
        entries = [e for e in plugins.menuEntries('mainmenu') if e[2] == 'moviebrowser']
        self.assertEqual([e[0] for e in entries], ['T:MovieBrowser'])


class NoticeTest(mbtest.TestCase):
    service_args = None

    def test_start_stop_and_timeout(self):
        main = self.load()
        dlg = self.session.instantiateDialog(main.QTVMessage)
        self.assertFalse(dlg.Shown)
        dlg.start(500, 'Getting list', 'Please wait', 'information')
        self.assertTrue(dlg.Shown and dlg.shown)
        self.assertEqual(dlg['message_text'].getText(), 'Please wait')
        self.advance(499)
        self.assertTrue(dlg.Shown)
        self.advance(1)
        self.assertFalse(dlg.Shown or dlg.shown)
        dlg.start(-1, 'Error!', 'No plugin', 'error', True)
        self.advance(60000)
        self.assertEqual((dlg.Shown, dlg.kind, dlg.flag),
                         (True, 'error', True))
        # A new notice replaces the old one and its time-out.
        dlg.start(1000, 'a', 'b', 'information')
        dlg.start(5000, 'c', 'd', 'information')
        self.advance(1000)
        self.assertEqual((dlg.Shown, dlg['message_title'].getText()),
                         (True, 'c'))
        dlg.stop()
        dlg.stop()
        self.assertFalse(dlg.Shown)


class MetaTest(mbtest.TestCase):
    def test_details_shown(self):
        main = self.load()
        row = main.WRAPPER._get_movies('movies', 1, '', '', '', '', '')[0]
        screen = self.session.open(main.QTVmeta, row[8], row[16], 'Show Info')
        self.assertEqual(screen.getTitle(), 'Show Info')
        self.assertIn(row[3], screen['meta_info'].getText())
        self.assertEqual(screen['meta_plot'].getText(), row[12])
        self.press('exit')
        self.assertTrue(screen.closed)

    def test_missing_title(self):
        main = self.load()
        screen = self.session.open(main.QTVmeta, self.catalogue.base +
                                   'movie/none', 'hd', 'Show Info')
        self.assertIn('No details available.', screen['meta_info'].getText())
        self.assertEqual(screen['meta_plot'].getText(), '')


class ConfigScreenTest(mbtest.TestCase):
    """The settings screen where the framework offers settings editing (the
    stand-in beyond its contract)."""
    service_args = None
    strict = False

    def rows(self, screen):
        return [text for text, key in screen['config'].list]

    def test_change_save_and_cancel(self):
        main = self.load()
        from Components.config import config
        section = config.plugins.ziruzududi
        screen = self.session.open(main.QTVconfig)
        self.assertEqual(len(self.rows(screen)), 9)
        screen['config'].index = 2
        self.press('right')
        self.assertIn('Keep downloaded covers: no', self.rows(screen))
        screen['config'].index = 8
        self.press('right')
        self.assertEqual(section.translatetolang.value, 'en')
        screen['config'].index = 3
        self.press('ok')
        board = self.current()
        self.assertEqual(type(board).__name__, 'VirtualKeyBoard')
        while board['text'].getText():
            board.backspace()
        board.type_text('/media/usb')
        self.press('ok')
        self.assertEqual(section.downloadpath.value, '/media/usb/')
        self.press('green')
        self.assertTrue(screen.closed)
        saved = self.read('/etc/vesta2/settings')
        self.assertIn('config.plugins.ziruzududi.caching=false\n', saved)
        self.assertIn('config.plugins.ziruzududi.downloadpath=/media/usb/\n',
                      saved)
        self.assertIn('config.plugins.ziruzududi.translatetolang=en\n', saved)

        screen = self.session.open(main.QTVconfig)
        screen['config'].index = 2
        self.press('right')
        self.assertTrue(section.caching.value)
        self.press('exit')
        self.assertFalse(section.caching.value)

    def test_bad_texts_refused(self):
        main = self.load()
        from Components.config import config
        section = config.plugins.ziruzududi
        old = section.server.value
        screen = self.session.open(main.QTVconfig)
        screen.textEntered('ftp://x/')
        self.assertEqual(type(self.current()).__name__, 'MessageBox')
        self.assertEqual(section.server.value, old)
        self.press('ok')
        screen['config'].index = 1
        screen.textEntered('relative/path')
        self.assertEqual(type(self.current()).__name__, 'MessageBox')
        self.press('ok')
        screen.textEntered(None)
        screen['config'].index = 0
        screen.textEntered('http://10.0.0.2:8750')
        self.assertEqual(section.server.value, 'http://10.0.0.2:8750')
        self.assertEqual(self.module('settings').api_base(),
                         'http://10.0.0.2:8750/api/v2/')


class ConfigNoticeTest(mbtest.TestCase):
    """A framework with only the promised settings values: the Menu key's
    screen is a notice, and nothing outside the contract is touched."""
    service_args = None

    def test_notice_instead_of_the_screen(self):
        main = self.load()
        self.assertFalse(self.module('settings').EDITING)
        screen = self.session.open(main.QTVconfig)
        self.assertEqual(type(screen).__name__, 'QTVconfig')
        self.assertIn('cannot be changed', screen['text'].getText())
        self.press('ok')
        self.assertTrue(screen.closed)


if __name__ == '__main__':
    mbtest.vestatest.main()
