"""Loading the panel module: its names, its registration, its skin choice
and its translation."""
import os
import sys
import types

import panel
from panel import PanelCase, PLUGIN_DIR

IMPORTED = set('''os sys re shutil path Screen getDesktop resolveFilename SCOPE_PLUGINS
PluginDescriptor ActionMap List Label Pixmap LoadPixmap fileExists SystemInfo MessageBox Setup
UpdatePlugin ImageBackup BackupScreen FlashOnline ImageWizard PluginManager PacketManager
Ipkuninstall PluginBrowser PluginDownloadBrowser QTVpackets KestCC OscamInfoMenu CCcamInfoMain
VideoSetup VideoWizard UserInterfacePositioner SkinSelector LcdSkinSelector Reader LaguneSetup
DevicesMountPanel DeviceMountPanelConf HarddiskSelection HarddiskFsckSelection
HarddiskConvertExt4Selection Swap ButtonSetup InputDeviceSelection KeymapSelector
NetworkAdapterSelection NetworkWizard NetworkMountsMenu myConsole UserScript getBackupPath
getOldBackupPath getBackupFilename RestoreScreen QTVinfo'''.split())

class ModuleTest(PanelCase):
    open_at_start = False

    def test_loaded_as_package_member_with_relative_siblings(self):
        plugin = self.plugin
        self.assertEqual(plugin.__name__, 'Plugins.Extensions.tuneDeck.plugin')
        self.assertEqual(plugin.__file__, PLUGIN_DIR + '/plugin.so')
        self.assertIn('Plugins.Extensions.tuneDeck.imports', sys.modules)
        self.assertNotIn('imports', sys.modules)
        init = sys.modules['Plugins.Extensions.tuneDeck.__init__']
        # Strict mode hands the plugin the function behind a check.
        self.assertIs(getattr(plugin._, '__wrapped__', plugin._), init._)

    def test_module_names(self):
        plugin = self.plugin
        self.assertEqual(plugin.version, '1.0')
        self.assertEqual(plugin.netinfo_script, PLUGIN_DIR + '/script/netinfo_script.sh')
        self.assertIsInstance(plugin.bcolors, types.ClassType)
        self.assertEqual(plugin.bcolors.YELLOW, '\\c00??;?00')
        self.assertEqual(plugin.bcolors.BLUE, '\\c000e6583')
        self.assertEqual(plugin.bcolors.WHITE, '\\c00??????')
        for name in ['Check_Softcam', 'main', 'menuPanel', 'Plugins']:
            self.assertTrue(callable(getattr(plugin, name)), name)
        self.assertTrue(issubclass(plugin.tuneDeck, plugin.Screen))

    def test_imports_exports_exactly_what_the_panel_uses(self):
        imports = sys.modules['Plugins.Extensions.tuneDeck.imports']
        self.assertEqual(set(imports.__all__), IMPORTED)
        self.assertEqual(len(imports.__all__), len(IMPORTED))
        for name in IMPORTED:
            self.assertIs(getattr(self.plugin, name), getattr(imports, name), name)
        self.assertIs(self.plugin.path, os.path)

    def test_plugins_gives_one_menu_descriptor(self):
        from Plugins.Plugin import PluginDescriptor
        for kwargs in ({}, {'path': '/x', 'other': 1}):
            descriptors = self.plugin.Plugins(**kwargs)
            self.assertEqual(len(descriptors), 1)
            d = descriptors[0]
            self.assertIsInstance(d, PluginDescriptor)
            self.assertEqual((d.name, d.description), ('tuneDeck', 'Be good manager of your STB'))
            self.assertEqual(d.where, [PluginDescriptor.WHERE_MENU])
            self.assertIs(d.fnc, self.plugin.menuPanel)
            self.assertIsNone(d.icon)
        self.assertRaises(TypeError, self.plugin.Plugins, 1)

    def test_framework_loader_finds_the_main_menu_entry(self):
        plugins = self.load_plugins()
        entries = [e for e in plugins.menuEntries('mainmenu') if e[2] == 'tuneDeck']
        self.assertEqual(len(entries), 1)
        entries[0][1](self.session)
        self.assertIsInstance(self.current(), self.plugin.tuneDeck)

    def test_menu_entry_only_in_main_menu(self):
        plugin = self.plugin
        self.assertEqual(plugin.menuPanel('mainmenu'), [('tuneDeck', plugin.main, 'tuneDeck', 3)])
        self.assertEqual(plugin.menuPanel(menuid='mainmenu', extra=1)[0][2], 'tuneDeck')
        for other in ('setup', 'MainMenu', '', None):
            self.assertEqual(plugin.menuPanel(other), [])
        self.assertRaises(TypeError, plugin.menuPanel)

    def test_main_opens_the_panel(self):
        self.assertIsNone(self.plugin.main(self.session, extra=1))
        self.assertEqual(len(self.session.opened), 1)
        self.assertIs(self.session.opened[0].screen, self.plugin.tuneDeck)
        self.assertEqual(self.session.opened[0].args, ())
        self.assertIs(self.current().session, self.session)



class TopLevelTest(PanelCase):
    # Python 2 initialises an extension file once per process, so this
    # test must not load it as a package member first.
    import_at_start = False

    def test_loads_as_top_level_module(self):
        sys.path.insert(0, PLUGIN_DIR)
        import plugin
        self.assertEqual(plugin.__name__, 'plugin')
        self.assertEqual(sys.modules['imports'].__name__, 'imports')
        self.assertNotIn('Plugins.Extensions.tuneDeck.imports', sys.modules)
        screen = self.session.open(plugin.tuneDeck)
        self.assertEqual(screen['title'].getText(), 'tuneDeck 1.0')
        self.assertEqual(len(screen['extraList'].list), 7)
        self.assertEqual(screen.buildListEntry('t', 'd', 'i', 'chip.png')[0].path,
                         PLUGIN_DIR + '/pics/chip.png')


class FailedImportTest(PanelCase):
    open_at_start = False

    def setUp(self):
        with open(PLUGIN_DIR + '/imports.py', 'a') as f:
            f.write('\nraise ImportError("no Swap here")\n')
        self.assertRaises(ImportError, PanelCase.setUp, self)

    def test_failed_import_leaves_no_half_module(self):
        self.assertNotIn('Plugins.Extensions.tuneDeck.plugin', sys.modules)
        with open(PLUGIN_DIR + '/imports.py') as f:
            text = f.read()
        with open(PLUGIN_DIR + '/imports.py', 'w') as f:
            f.write(text.replace('raise ImportError("no Swap here")', ''))
        # A later import tries again and succeeds.
        plugin = self.import_plugin('tuneDeck')
        self.assertTrue(hasattr(plugin, 'tuneDeck'))


def skin_case(width, height, skin):
    class SkinChoice(PanelCase):
        open_at_start = False
        desktop = (width, height)

        def test_skin_by_width(self):
            cls = self.plugin.tuneDeck
            self.assertEqual(cls.sz_w, width)
            self.assertEqual(cls.skinfile,
                             PLUGIN_DIR + '/skins/tuneDeck_skin_%s.xml' % skin)
            with open(cls.skinfile) as f:
                self.assertEqual(cls.skin, f.read())
            self.open_panel()
    SkinChoice.__name__ = 'SkinChoice%d' % width
    return SkinChoice


for _w, _h, _skin in ((1920, 1080, '1080'), (3840, 2160, '1080'), (1919, 1080, '720'),
                      (1280, 720, '720'), (1024, 576, '720'), (720, 576, '720')):
    globals()['SkinChoice%d' % _w] = skin_case(_w, _h, _skin)


class GermanTest(PanelCase):
    open_at_start = False

    def setUp(self):
        os.environ['LANGUAGE'] = 'de'
        PanelCase.setUp(self)

    def test_texts_in_german(self):
        self.assertEqual(self.plugin.Plugins()[0].description, 'Verwalte deinen Receiver gut')
        self.open_panel()
        self.assertEqual(self.left_rows()[6][1], 'Netzwerk')
        self.assertEqual(self.text('description'), 'OK oder Pfeil rechts wechselt in die Liste.')
        self.assertEqual(self.right_rows()[6][1], panel.YELLOW + 'Aktive CAM: no')
        # Not translated: the fixed title.
        self.assertEqual(self.text('title'), 'tuneDeck 1.0')


class UnknownLanguageTest(PanelCase):
    def setUp(self):
        os.environ['LANGUAGE'] = 'fr'
        PanelCase.setUp(self)

    def test_texts_stay_as_written(self):
        self.assertEqual(self.left_rows()[6][1], 'Network')
        self.assertEqual(self.text('description'), 'Press OK or right arrow to change the list.')


if __name__ == '__main__':
    panel.main()
