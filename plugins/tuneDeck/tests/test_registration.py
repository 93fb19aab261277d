"""Loading the panel module: its names, its registration, its skin choice
and its translation."""
import os
import subprocess
import sys
import types
import unittest

import rootfs
import panel
from Plugins.Plugin import PluginDescriptor
from Session import Session

plugin = panel.plugin

IMPORTED = set('''os sys re shutil path Screen getDesktop resolveFilename SCOPE_PLUGINS
PluginDescriptor ActionMap List Label Pixmap LoadPixmap fileExists SystemInfo MessageBox Setup
UpdatePlugin ImageBackup BackupScreen FlashOnline ImageWizard PluginManager PacketManager
Ipkuninstall PluginBrowser PluginDownloadBrowser QTVpackets KestCC OscamInfoMenu CCcamInfoMain
VideoSetup VideoWizard UserInterfacePositioner SkinSelector LcdSkinSelector Reader LaguneSetup
DevicesMountPanel DeviceMountPanelConf HarddiskSelection HarddiskFsckSelection
HarddiskConvertExt4Selection Swap ButtonSetup InputDeviceSelection KeymapSelector
NetworkAdapterSelection NetworkWizard NetworkMountsMenu myConsole UserScript getBackupPath
getOldBackupPath getBackupFilename RestoreScreen QTVinfo'''.split())


def child(code, env=None, path=(rootfs.PYTHON_DIR,)):
    """Runs Python code in a fresh interpreter inside this test's root and
    returns what it printed."""
    full_env = dict(os.environ)
    full_env.update(env or {})
    prologue = 'import sys; sys.path[:] = %r + [p for p in sys.path if p.startswith("/usr/lib/python")]\n' % (list(path),)
    proc = subprocess.Popen([sys.executable, '-c', prologue + code], env=full_env,
                            stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    out = proc.communicate()[0]
    if proc.returncode != 0:
        raise AssertionError('child failed:\n' + out)
    return out


class ModuleTest(unittest.TestCase):
    def test_loaded_as_package_member_with_relative_siblings(self):
        self.assertEqual(plugin.__name__, 'Plugins.Extensions.tuneDeck.plugin')
        self.assertIn('Plugins.Extensions.tuneDeck.imports', sys.modules)
        self.assertNotIn('imports', sys.modules)
        init = sys.modules['Plugins.Extensions.tuneDeck.__init__']
        self.assertIs(plugin._, init._)

    def test_module_names(self):
        self.assertEqual(plugin.version, '1.0')
        self.assertEqual(plugin.netinfo_script, rootfs.PLUGIN_DIR + '/script/netinfo_script.sh')
        self.assertIsInstance(plugin.bcolors, types.ClassType)
        self.assertEqual(plugin.bcolors.YELLOW, '\\c00??;?00')
        self.assertEqual(plugin.bcolors.BLUE, '\\c000e6583')
        self.assertEqual(plugin.bcolors.WHITE, '\\c00??????')
        for name in ('Check_Softcam', 'main', 'menuPanel', 'Plugins'):
            self.assertTrue(callable(getattr(plugin, name)), name)
        self.assertTrue(issubclass(plugin.tuneDeck, plugin.Screen))

    def test_imports_exports_exactly_what_the_panel_uses(self):
        imports = sys.modules['Plugins.Extensions.tuneDeck.imports']
        self.assertEqual(set(imports.__all__), IMPORTED)
        self.assertEqual(len(imports.__all__), len(IMPORTED))
        for name in IMPORTED:
            self.assertIs(getattr(plugin, name), getattr(imports, name), name)
        self.assertIs(plugin.path, os.path)

    def test_methods_of_the_screen(self):
        for name in ('__init__ buildListEntry getCurrentEntry selChanged selExtraChanged keyLeft '
                     'keyRight keyUp keyDown exit tuneDeckMainMenu ID_cam ID_software ID_plugins '
                     'ID_osdgui ID_keyboard ID_network ID_devicemanager ID_scripts keyOk '
                     'CCcamInfoCallback getCurrentSoftcam checkDevices openSetup menuClosed '
                     'backupDone startRestore getSkinList removeSkin getPluginList removePlugin '
                     'about ppass').split():
            self.assertTrue(callable(getattr(plugin.tuneDeck, name)), name)


class RegistrationTest(unittest.TestCase):
    def test_plugins_gives_one_menu_descriptor(self):
        for kwargs in ({}, {'path': '/x', 'other': 1}):
            descriptors = plugin.Plugins(**kwargs)
            self.assertEqual(len(descriptors), 1)
            d = descriptors[0]
            self.assertIsInstance(d, PluginDescriptor)
            self.assertEqual(d.name, 'tuneDeck')
            self.assertEqual(d.description, 'Be good manager of your STB')
            self.assertEqual(d.where, [PluginDescriptor.WHERE_MENU])
            self.assertIs(d.fnc, plugin.menuPanel)
            self.assertIsNone(d.icon)
        self.assertRaises(TypeError, plugin.Plugins, 1)

    def test_menu_entry_only_in_main_menu(self):
        self.assertEqual(plugin.menuPanel('mainmenu'),
                         [('tuneDeck', plugin.main, 'tuneDeck', 3)])
        self.assertEqual(plugin.menuPanel(menuid='mainmenu', extra=1)[0][2], 'tuneDeck')
        for other in ('setup', 'MainMenu', '', None):
            self.assertEqual(plugin.menuPanel(other), [])
        self.assertRaises(TypeError, plugin.menuPanel)

    def test_main_opens_the_panel(self):
        session = Session()
        self.assertIsNone(plugin.main(session, extra=1))
        self.assertEqual(len(session.opened), 1)
        self.assertIs(session.opened[0].screen, plugin.tuneDeck)
        self.assertEqual(session.opened[0].args, ())
        self.assertIs(session.current_dialog.session, session)


class LoadingTest(unittest.TestCase):
    PROBE = ('import Plugins.Extensions.tuneDeck.plugin as p\n'
             'assert p.tuneDeck.skin == open(p.tuneDeck.skinfile).read()\n'
             'print p.tuneDeck.sz_w, p.tuneDeck.skinfile\n')

    def test_skin_chosen_by_desktop_width(self):
        base = rootfs.PYTHON_DIR + '/Plugins/Extensions/tuneDeck/skins/'
        for size, skin in (('1920x1080', '1080'), ('3840x2160', '1080'), ('1280x720', '720'),
                           ('1024x576', '720'), ('720x576', '720'), ('1919x1080', '720')):
            out = child(self.PROBE, {'VESTA_DESKTOP': size}).split()
            self.assertEqual(out, [size.split('x')[0], base + 'tuneDeck_skin_%s.xml' % skin])

    def test_loads_as_top_level_module(self):
        out = child('import plugin, vesta\n'
                    'from Session import Session\n'
                    'print plugin.__name__, sorted(k for k in sys.modules if "imports" in k)\n'
                    's = Session().open(plugin.tuneDeck)\n'
                    'print s["title"].getText()\n',
                    path=(rootfs.PLUGIN_DIR, rootfs.PYTHON_DIR))
        self.assertEqual(out.splitlines(), ["plugin ['imports']", 'tuneDeck 1.0'])

    def test_failed_import_leaves_no_half_module(self):
        out = child('import os, shutil\n'
                    'shutil.copytree(%r, "/tmp/td-broken")\n'
                    'open("/tmp/td-broken/imports.py", "a").write("\\nraise ImportError(\'no Swap\')\\n")\n'
                    'sys.path.insert(0, "/tmp/td-broken")\n'
                    'try:\n'
                    '    import plugin\n'
                    'except ImportError as e:\n'
                    '    print "failed:", e, "plugin" in sys.modules\n'
                    'shutil.rmtree("/tmp/td-broken")\n' % rootfs.PLUGIN_DIR)
        self.assertEqual(out.strip(), 'failed: no Swap False')

    def test_translation_follows_the_language(self):
        code = ('import Plugins.Extensions.tuneDeck.plugin as p\n'
                'from Session import Session\n'
                'print p.Plugins()[0].description\n'
                's = Session().open(p.tuneDeck)\n'
                'print s["mainList"].list[6][1]\n'
                'print s["description"].getText()\n')
        german = child(code, {'LANGUAGE': 'de'}).splitlines()
        self.assertEqual(german, ['Verwalte deinen Receiver gut', 'Netzwerk',
                                  'OK oder Pfeil rechts wechselt in die Liste.'])
        english = child(code, {'LANGUAGE': 'fr', 'LANG': 'C'}).splitlines()
        self.assertEqual(english, ['Be good manager of your STB', 'Network',
                                   'Press OK or right arrow to change the list.'])


if __name__ == '__main__':
    unittest.main()
