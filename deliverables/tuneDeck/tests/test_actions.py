"""The OK key on every group of right-list entries: which screen opens with
which arguments and callback, the softcam and restore branches, the removal
lists and questions, and how failures of outside modules are logged."""
import BaseHTTPServer
import os
import shutil
import SocketServer
import sys
import threading
import time

import panel
from panel import EXTENSIONS, PLUGIN_DIR, SKINS, CLIST, PanelCase, ids

# (category, entry, screen, positional arguments) of the entries that only
# open a screen.
OPENS = [
    ('ID_software', 'ID_swupdate', 'UpdatePlugin', ()),
    ('ID_software', 'ID_fullbackup', 'ImageBackup', ()),
    ('ID_software', 'ID_flash', 'FlashOnline', ()),
    ('ID_software', 'ID_flashwizard', 'ImageWizard', ()),
    ('ID_software', 'ID_extenseionmanagment', 'PluginManager', ()),
    ('ID_software', 'ID_packetmanagment', 'PacketManager',
     ('/usr/lib/vesta2/python/Plugins/SystemPlugins/SoftwareManager',)),
    ('ID_software', 'ID_ipkuninstall', 'Ipkuninstall', ()),
    ('ID_plugins', 'ID_pluginlist', 'PluginBrowser', ()),
    ('ID_plugins', 'ID_pluginsdownload', 'PluginDownloadBrowser', ()),
    ('ID_plugins', 'ID_mostusedpluginsdownload', 'QTVpackets', ()),
    ('ID_plugins', 'ID_pluginsuninstall', 'PluginDownloadBrowser', (1,)),
    ('ID_cam', 'ID_runcam', 'KestCC', ()),
    ('ID_cam', 'ID_installCAM', 'QTVcamdInstall', ()),
    ('ID_cam', 'ID_cronCAM', 'VkCamRestart', ()),
    ('ID_osdgui', 'ID_videooutput', 'VideoSetup', ()),
    ('ID_osdgui', 'ID_videowizard', 'VideoWizard', ()),
    ('ID_osdgui', 'ID_overscan', 'UserInterfacePositioner', ()),
    ('ID_osdgui', 'ID_skin', 'SkinSelector', ()),
    ('ID_osdgui', 'ID_lcdskin', 'LcdSkinSelector', ()),
    ('ID_devicemanager', 'ID_mountmanager', 'DevicesMountPanel', ()),
    ('ID_devicemanager', 'ID_mountmanageroptions', 'DeviceMountPanelConf', ()),
    ('ID_devicemanager', 'ID_hddInitialization', 'HarddiskSelection', ()),
    ('ID_devicemanager', 'ID_hddfscheck', 'HarddiskFsckSelection', ()),
    ('ID_devicemanager', 'ID_hddconvert', 'HarddiskConvertExt4Selection', ()),
    ('ID_devicemanager', 'ID_swap', 'Swap', ()),
    ('ID_keyboard', 'ID_advancedbuttonsetup', 'ButtonSetup', ()),
    ('ID_keyboard', 'ID_selectrc', 'InputDeviceSelection', ()),
    ('ID_keyboard', 'ID_keymap', 'KeymapSelector', ()),
    ('ID_network', 'ID_networkglobal', 'NetworkAdapterSelection', ()),
    ('ID_network', 'ID_networkwizard', 'NetworkWizard', ()),
    ('ID_network', 'ID_networkmountssetup', 'NetworkMountsMenu', ()),
    ('ID_network', 'ID_networkrestart', 'VkRestartNetwork', ()),
    ('ID_scripts', 'ID_userscripts', 'UserScript', ()),
]

SETUPS = [('ID_osdgui', 'ID_advancdgui', 'userinterface'),
          ('ID_devicemanager', 'ID_hddsetup', 'harddisk'),
          ('ID_keyboard', 'ID_buttonsetup', 'remotesetup'),
          ('ID_keyboard', 'ID_keyboard', 'keyboard')]


class _ThreadingServer(SocketServer.ThreadingMixIn, BaseHTTPServer.HTTPServer):
    daemon_threads = True


class SpeedServer(object):
    """The speed test's download on 127.0.0.1: `size` bytes, or with stall
    the first 64 KiB of them and then nothing until stop()."""

    def __init__(self, size, stall=False):
        self.requested = threading.Event()
        self.release = threading.Event()
        owner = self

        class Handler(BaseHTTPServer.BaseHTTPRequestHandler):
            def do_GET(self):
                self.send_response(200)
                self.send_header('Content-Length', str(size))
                self.end_headers()
                self.wfile.write('x' * (65536 if stall else size))
                self.wfile.flush()
                owner.requested.set()
                if stall:
                    owner.release.wait(60)

            def log_message(self, *args):
                pass

        self.httpd = _ThreadingServer(('127.0.0.1', 0), Handler)
        self.url = 'http://127.0.0.1:%d/speedtest.bin' % self.httpd.server_address[1]
        worker = threading.Thread(target=self.httpd.serve_forever, name='speed server')
        worker.daemon = True
        worker.start()

    def stop(self):
        self.release.set()
        self.httpd.shutdown()
        self.httpd.server_close()


def processes_with(variable):
    """Command lines of the live processes other than this one whose
    environment holds variable ('NAME=value')."""
    found = []
    for name in os.listdir('/proc'):
        if not name.isdigit() or int(name) == os.getpid():
            continue
        try:
            with open('/proc/%s/environ' % name) as f:
                env = f.read().split('\0')
            with open('/proc/%s/stat' % name) as f:
                state = f.read().rpartition(')')[2].split()[0]
            with open('/proc/%s/cmdline' % name) as f:
                cmd = f.read().replace('\0', ' ').strip()
        except (IOError, OSError):
            continue
        if variable in env and state != 'Z':
            found.append(cmd)
    return found


class Base(PanelCase):
    def setUp(self):
        # Framework modules exist only inside the box.
        global software, LaguneSkin, Softcam, MessageBox
        from Plugins.SystemPlugins.SoftwareManager import plugin as software
        from Screens import LaguneSkin, Softcam
        from Screens.MessageBox import MessageBox
        software.BACKUP_PATH = '/media/hdd/backup'
        software.OLD_BACKUP_PATH = '/media/usb/backup'
        PanelCase.setUp(self)

    def last_box(self):
        dlg = self.current()
        self.assertIsInstance(dlg, MessageBox)
        return dlg


class OpenTest(Base):
    # Every screen of the action table in one box: under qemu-user on a busy
    # machine that takes longer than the harness's usual two minutes.
    timeout = 300

    def test_entries_that_open_a_screen(self):
        for category, entry, screen, args in OPENS:
            records = self.ok_on(category, entry)
            self.assertEqual(len(records), 1, entry)
            r = records[0]
            self.assertEqual(r.screen.__name__, screen, entry)
            self.assertEqual(r.args, args, entry)
            self.assertEqual(r.kwargs, {}, entry)
            self.assertIsNone(r.callback, entry)
            r.dialog.close()
            self.assertIs(self.current(), self.screen)
        self.assertEqual(self.screen.plugin_path,
                         '/usr/lib/vesta2/python/Plugins/SystemPlugins/SoftwareManager')
        self.assertEqual(self.output(), '')

    def test_configuration_lists(self):
        for category, entry, name in SETUPS:
            r, = self.ok_on(category, entry)
            self.assertEqual(r.screen.__name__, 'Setup')
            self.assertEqual(r.args, (name,))
            self.assertEqual(r.callback, self.screen.menuClosed)
            r.dialog.close()
        self.assertIs(self.current(), self.screen)

    def run_console(self, console, seconds=30):
        deadline = time.time() + seconds
        while not console.finished and time.time() < deadline:
            self.loop.run_pending()
            time.sleep(0.02)
        self.assertTrue(console.finished, console.output())

    def serve_speed_test(self, size, stall=False):
        server = SpeedServer(size, stall)
        self.addCleanup(server.stop)
        os.environ['NETINFO_SPEED_URL'] = server.url
        os.environ['NETINFO_SPEED_TIMEOUT'] = '20'
        # The console's commands are not ours: no sanitizer runtime for them
        # (wget hangs with it).
        os.environ.pop('LD_PRELOAD', None)
        return server

    def test_network_consoles_run_the_script(self):
        self.serve_speed_test(204800)
        script = PLUGIN_DIR + '/script/netinfo_script.sh'
        for entry, title, arg, expect in (
                ('ID_networkinfogeneral', 'General Network Info', 'general', r'\n  lo  state'),
                ('ID_networkinfoTCP', 'TCP Connections', 'tcpinfo', r'TCP connections:'),
                ('ID_networkinfospeedtest', 'Speed Info', 'speed',
                 r'Received 204800 bytes in \d+\.\d\d s\nDownload speed: \d+ kbit/s')):
            r, = self.ok_on('ID_network', entry)
            self.assertEqual(r.screen.__name__, 'myConsole')
            self.assertEqual(r.args, (title, [script + ' ' + arg]))
            self.run_console(r.dialog)
            self.assertEqual(r.dialog.exit_codes, [0], r.dialog.output())
            self.assertRegexpMatches(r.dialog.output(), expect)
            r.dialog.close()

    def test_closing_the_speed_test_ends_the_download(self):
        server = self.serve_speed_test(64 << 20, stall=True)
        r, = self.ok_on('ID_network', 'ID_networkinfospeedtest')
        self.assertTrue(server.requested.wait(20), 'the download did not start')
        mine = 'NETINFO_SPEED_URL=' + server.url
        self.assertNotEqual(processes_with(mine), [])
        r.dialog.close()
        deadline = time.time() + 10
        while processes_with(mine) and time.time() < deadline:
            self.loop.run_pending()
            time.sleep(0.05)
        self.assertEqual(processes_with(mine), [])
        self.assertIs(self.current(), self.screen)

    def test_settings_backup_reports_its_result(self):
        r, = self.ok_on('ID_software', 'ID_settingsbackup')
        self.assertEqual(r.screen.__name__, 'BackupScreen')
        self.assertEqual(r.kwargs, {'runBackup': True})
        self.assertEqual(r.callback, self.screen.backupDone)
        r.dialog.close(True)
        box = self.last_box()
        self.assertEqual((box.text, box.type, box.timeout), ('Backup completed.',
                                                            MessageBox.TYPE_INFO, 10))
        box.close()
        self.ok_on('ID_software', 'ID_settingsbackup')[0].dialog.close(1)
        self.assertEqual(self.last_box().text, 'Backup failed.')

    def test_info_key_opens_image_information(self):
        self.press('info')
        self.assertEqual(self.current().__class__.__name__, 'QTVinfo')

    def test_info_failure_is_printed(self):
        saved = self.plugin.QTVinfo
        self.plugin.QTVinfo = None
        try:
            self.press('info')
        finally:
            self.plugin.QTVinfo = saved
        self.assertIs(self.current(), self.screen)
        self.assertIn('NoneType', self.output())
        self.assertNotIn('tuneDeck Error', self.output())

    def test_placeholder_does_nothing(self):
        for category in ('ID_cam', 'ID_osdgui', 'ID_network'):
            self.assertEqual(self.ok_on(category, 'ID_blank'), [])
        self.assertEqual(self.output(), '')
        self.assertIs(self.current(), self.screen)


class FailureTest(Base):
    def hide_module(self, name):
        saved = sys.modules.get(name)
        sys.modules[name] = None
        self.addCleanup(lambda: sys.modules.__setitem__(name, saved) if saved else
                        sys.modules.pop(name, None))

    def test_missing_network_restart_is_logged_and_screen_stays(self):
        self.hide_module('restartnetwork')
        self.assertEqual(self.ok_on('ID_network', 'ID_networkrestart'), [])
        self.assertEqual(self.output(),
                         'tuneDeck Error:  No module named restartnetwork\n')
        self.assertIs(self.current(), self.screen)
        self.assertFalse(self.screen.closed)

    def test_missing_camd_installer_is_logged(self):
        self.hide_module('QTVcamdInstall')
        self.assertEqual(self.ok_on('ID_cam', 'ID_installCAM'), [])
        self.assertTrue(self.output().startswith('tuneDeck Error:  '))

    def test_missing_cron_module_is_printed_without_prefix(self):
        self.hide_module('camrestart')
        self.assertEqual(self.ok_on('ID_cam', 'ID_cronCAM'), [])
        self.assertEqual(self.output(), 'No module named camrestart\n')

    def test_failing_screen_is_logged_and_earlier_steps_stay(self):
        saved = self.plugin.PacketManager
        self.plugin.PacketManager = 'not a class'
        try:
            self.ok_on('ID_software', 'ID_packetmanagment')
        finally:
            self.plugin.PacketManager = saved
        self.assertTrue(self.output().startswith('tuneDeck Error:  '))
        self.assertIs(self.current(), self.screen)
        self.assertEqual(self.screen.plugin_path,
                         '/usr/lib/vesta2/python/Plugins/SystemPlugins/SoftwareManager')

    def test_media_scanner_missing_shows_a_box(self):
        shutil.rmtree(os.path.join(EXTENSIONS, 'MediaScanner'))
        self.assertEqual(len(self.ok_on('ID_software', 'ID_localinstall')), 1)
        box = self.last_box()
        self.assertEqual((box.text, box.type, box.timeout),
                         ('Sorry MediaScanner is not installed!', MessageBox.TYPE_INFO, 10))
        self.loop.advance(10000)
        self.assertIs(self.current(), self.screen)
        self.assertEqual(self.output(), '')

    def test_media_scanner_present_is_called_with_the_session(self):
        opened = self.ok_on('ID_software', 'ID_localinstall')
        self.assertEqual([(r.screen.__name__, r.args) for r in opened],
                         [('MediaScanner', ())])
        self.assertEqual(self.output(), '')


class SoftcamActionTest(Base):
    def write_clist(self, text):
        with open(CLIST, 'w') as f:
            f.write(text)

    def test_without_softcam_only_descriptions_change(self):
        self.assertEqual(self.ok_on('ID_cam', 'ID_restartcam'), [])
        self.assertEqual(self.text('description'), self.screen.noCamRestartDescription)
        self.assertTrue(self.text('description').startswith("You can't restart"))
        self.assertEqual(Softcam.KestCC.actions, [])
        self.assertEqual(self.ok_on('ID_cam', 'ID_softcamextrainfo'), [])
        self.assertEqual(self.text('description'), self.screen.noCamDescription)
        self.assertTrue(self.text('description').startswith("You can't open extra info"))

    def test_restart_builds_the_manager_with_the_session(self):
        self.write_clist('oscam\n')
        self.assertEqual(self.ok_on('ID_cam', 'ID_restartcam'), [])
        self.assertEqual(Softcam.KestCC.actions, [self.session])

    def test_information_screen_follows_the_active_softcam(self):
        for text, screen in (('OSCam 1.20\n', 'OscamInfoMenu'), ('CCcam 2.3.0\n', 'CCcamInfoMain'),
                             ('mgcamd\n', None)):
            self.write_clist(text)
            records = self.ok_on('ID_cam', 'ID_softcamextrainfo')
            if screen is None:
                self.assertEqual(records, [])
                continue
            r, = records
            self.assertEqual(r.screen.__name__, screen)
            self.assertEqual(r.args, ())
            self.assertEqual(r.callback, self.screen.CCcamInfoCallback)
            r.dialog.close()
            self.assertIs(self.current(), self.screen)

    def test_lagune_needs_an_active_layout(self):
        for value, opens in ((False, False), (0, False), (None, True), ('ui1', True)):
            LaguneSkin.ACTIVE_UI = value
            records = self.ok_on('ID_osdgui', 'ID_lagune')
            self.assertEqual(self.screen.get, value)
            if opens:
                self.assertEqual([r.screen.__name__ for r in records], ['LaguneSetup'])
                records[0].dialog.close()
            else:
                self.assertEqual(records, [])
                self.assertTrue(self.text('description').startswith('There is no Lagune skin'))


class RestoreTest(Base):
    def make_backup(self, folder):
        os.makedirs(folder)
        open(os.path.join(folder, software.BACKUP_FILENAME), 'w').close()

    def test_no_backup_shows_information(self):
        self.assertEqual(len(self.ok_on('ID_software', 'ID_restorebackup')), 1)
        self.assertEqual(self.screen.backuppath, software.OLD_BACKUP_PATH)
        self.assertEqual(self.screen.fullbackupfilename,
                         software.OLD_BACKUP_PATH + '/' + software.BACKUP_FILENAME)
        box = self.last_box()
        self.assertEqual((box.text, box.type, box.timeout),
                         ('Sorry, no previous saved backups found!', MessageBox.TYPE_INFO, 10))

    def test_backup_in_new_folder_asks_and_restores_on_yes(self):
        self.make_backup(software.BACKUP_PATH)
        r, = self.ok_on('ID_software', 'ID_restorebackup')
        self.assertEqual(self.screen.backuppath, software.BACKUP_PATH)
        self.assertEqual(r.callback, self.screen.startRestore)
        self.assertEqual(r.kwargs, {'default': False})
        box = self.last_box()
        self.assertEqual(box.type, MessageBox.TYPE_YESNO)
        self.assertTrue(box.text.startswith('Are you sure you want to restore the backup?\n'))
        box.answer(True)
        restore = self.current()
        self.assertEqual(type(restore).__name__, 'RestoreScreen')
        self.assertEqual(restore.kwargs, {'runRestore': True})
        self.assertIs(self.screen.exe, True)

    def test_backup_in_old_folder_and_answer_no(self):
        os.makedirs(software.BACKUP_PATH + '-missing-file')
        software.BACKUP_PATH += '-missing-file'
        self.make_backup(software.OLD_BACKUP_PATH)
        self.ok_on('ID_software', 'ID_restorebackup')
        # The new folder exists, so it is used even without a file in it.
        self.assertEqual(self.screen.backuppath, software.BACKUP_PATH)
        self.assertEqual(self.last_box().text, 'Sorry, no previous saved backups found!')
        self.last_box().close()
        shutil.rmtree(software.BACKUP_PATH)
        self.ok_on('ID_software', 'ID_restorebackup')
        self.assertEqual(self.screen.backuppath, software.OLD_BACKUP_PATH)
        self.last_box().answer(False)
        self.assertIs(self.current(), self.screen)
        self.assertFalse(hasattr(self.screen, 'exe'))


class RemovalTest(Base):
    def setUp(self):
        Base.setUp(self)
        self.made = []
        for name, marker in (('Alpha', 'plugin.py'), ('Beta', 'plugin.pyo'), ('Gamma', None),
                             ('LaguneConfig', 'plugin.py')):
            self.made.append(self.make_plugin(name, marker))
        open(os.path.join(PLUGIN_DIR, 'plugin.py'), 'w').close()
        for name, xml in (('Lagune', True), ('Blue', True), ('Broken', False)):
            self.make_skin(name, xml)

    def plugin_rows(self):
        return sorted(r[1] for r in self.right_rows()[6:])

    def test_plugin_removal_list(self):
        self.assertEqual(self.ok_on('ID_plugins', 'ID_pluginsremove'), [])
        rows = self.right_rows()
        self.assertEqual(ids(rows[:6])[5], 'ID_pluginsremove')
        listed = self.plugin_rows()
        for name in ('Alpha', 'Beta', 'LaguneConfig', 'tuneDeck'):
            self.assertIn(name, listed)
        self.assertNotIn('Gamma', listed)
        self.assertNotIn('__init__.py', listed)
        self.assertEqual(self.screen['extraList'].index, 6)
        self.assertIs(self.screen.selectedList, self.screen['extraList'])
        alpha = [r for r in rows if r[1] == 'Alpha'][0]
        self.assertEqual(alpha[2:], ('Press OK to uninstall Alpha.', 'PLG_Alpha'))
        self.assertEqual(self.screen.plugins, os.listdir(EXTENSIONS))

    def test_protected_plugins_are_refused(self):
        self.ok_on('ID_plugins', 'ID_pluginsremove')
        for name in ('tuneDeck', 'LaguneConfig'):
            self.screen['extraList'].index = titles_index(self.right_rows(), name)
            self.press('ok')
            self.assertIs(self.current(), self.screen)
            self.assertEqual(self.text('description'),
                             'Sorry but you can not remove %s. Choose another one.' % name)
        self.assertTrue(os.path.isdir(PLUGIN_DIR))

    def test_removing_a_plugin(self):
        self.ok_on('ID_plugins', 'ID_pluginsremove')
        self.screen['extraList'].index = titles_index(self.right_rows(), 'Beta')
        self.press('ok')
        box = self.last_box()
        self.assertEqual(box.text, 'Are you sure you want permanently remove Beta plugin?')
        self.assertEqual(box.type, MessageBox.TYPE_YESNO)
        self.assertEqual(box.getTitle(), 'Remove Plugin?')
        self.assertEqual(self.screen.pluginForRemoving, 'Beta')
        # Only the value True itself removes.
        box.close(1)
        self.assertTrue(os.path.isdir(os.path.join(EXTENSIONS, 'Beta')))
        self.screen.removePlugin(None)
        self.assertTrue(os.path.isdir(os.path.join(EXTENSIONS, 'Beta')))
        self.press('ok')
        self.last_box().answer(True)
        self.assertFalse(os.path.exists(os.path.join(EXTENSIONS, 'Beta')))
        done = self.last_box()
        self.assertEqual((done.text, done.type, done.timeout),
                         ('Plugin has been removed!', MessageBox.TYPE_INFO, 5))
        self.assertEqual(len(self.right_rows()), 6)
        self.assertEqual(self.screen['extraList'].index, 5)

    def test_names_that_leave_the_folder_are_refused(self):
        sentinel = os.path.join(EXTENSIONS, 'Alpha')
        for name in ('', '.', '..', '../Extensions', 'Alpha/../..', '/'):
            row = self.screen.buildListEntry(name, 'd', 'PLG_' + name, 'blank.png')
            self.screen.extraList = [row]
            self.screen['extraList'].setList(self.screen.extraList)
            self.press('right', 'ok')
            self.assertIs(self.current(), self.screen, repr(name))
            self.assertTrue(self.text('description').startswith('Sorry but you can not remove'))
            # Even when asked directly, the answer removes nothing.
            self.screen.pluginForRemoving = name
            self.screen.removePlugin(True)
            self.screen.skinForRemoving = name
            self.screen.removeSkin(True)
            self.assertTrue(os.path.isdir(sentinel))
            self.assertTrue(os.path.isdir(SKINS + 'Blue'))
            self.press('left')

    def test_skin_removal(self):
        self.assertEqual(self.ok_on('ID_osdgui', 'ID_removeskins'), [])
        rows = self.right_rows()
        self.assertEqual(sorted(r[1] for r in rows[10:]), ['Blue', 'Lagune'])
        self.assertEqual(self.screen['extraList'].index, 10)
        self.assertIn(self.screen.skin, os.listdir(SKINS))
        self.screen['extraList'].index = titles_index(rows, 'Lagune')
        self.press('ok')
        self.assertIs(self.current(), self.screen)
        self.assertEqual(self.text('description'), 'Sorry but you can not remove Lagune, '
                         'because Lagune is default skin. Choose another one.')
        self.screen['extraList'].index = titles_index(rows, 'Blue')
        self.press('ok')
        box = self.last_box()
        self.assertEqual(box.text, 'Are you sure you want permanently remove Blue skin?')
        self.assertEqual(box.getTitle(), 'Remove skin?')
        box.answer(True)
        self.assertFalse(os.path.exists(SKINS + 'Blue'))
        self.assertEqual(self.last_box().text, 'Skin has been removed!')
        self.assertEqual(len(self.right_rows()), 10)
        # Index 10 is past the ten plain rows; the list keeps its last row.
        self.assertEqual(self.screen['extraList'].index, 9)

    def test_the_row_kind_is_told_by_the_identifier_prefix(self):
        # A skin whose name holds "PLG_", beside a plugin of the same name:
        # its row asks about the skin and removes the skin only.
        name = 'Blue_PLG_Night'
        self.make_skin(name)
        self.make_plugin(name)
        self.ok_on('ID_osdgui', 'ID_removeskins')
        rows = self.right_rows()
        self.assertEqual(rows[titles_index(rows, name)][3], 'SKN_' + name)
        self.screen['extraList'].index = titles_index(rows, name)
        self.press('ok')
        box = self.last_box()
        self.assertEqual(box.text, 'Are you sure you want permanently remove %s skin?' % name)
        box.answer(True)
        self.assertFalse(os.path.exists(SKINS + name))
        self.assertTrue(os.path.isdir(os.path.join(EXTENSIONS, name)))

    def test_non_ascii_folders_are_listed_and_removed(self):
        plugin, skin = 'Caf\xc3\xa9 \xe5\xbd\xb1', '\xd0\xa2\xd0\xb5\xd0\xbc\xd0\xb0'
        self.make_plugin(plugin)
        self.make_skin(skin)
        self.ok_on('ID_plugins', 'ID_pluginsremove')
        rows = self.right_rows()
        row = rows[titles_index(rows, plugin)]
        self.assertEqual(row[2:], ('Press OK to uninstall %s.' % plugin, 'PLG_' + plugin))
        self.screen['extraList'].index = titles_index(rows, plugin)
        self.press('ok')
        self.last_box().answer(True)
        self.assertFalse(os.path.exists(os.path.join(EXTENSIONS, plugin)))
        # A name handed over as unicode is the same folder.
        self.screen.skinForRemoving = skin.decode('utf-8')
        self.screen.removeSkin(True)
        self.assertFalse(os.path.exists(SKINS + skin))
        self.assertTrue(os.path.isdir(SKINS + 'Blue'))

    def test_leaving_the_category_drops_the_removal_rows(self):
        self.ok_on('ID_plugins', 'ID_pluginsremove')
        self.press('left', 'down')
        self.press('up')
        self.assertEqual(len(self.right_rows()), 6)


def titles_index(rows, title):
    return [r[1] for r in rows].index(title)


if __name__ == '__main__':
    panel.main()
