"""Softcam detection, the storage check, backup and restore callbacks and
the removal lists read from their folders."""
import os
import sys
import unittest
from StringIO import StringIO

import panel
import rootfs
from Components.SystemInfo import SystemInfo
from Screens.MessageBox import MessageBox
from panel import Panel

plugin = panel.plugin


class Base(unittest.TestCase):
    def setUp(self):
        panel.reset_files()
        SystemInfo['SWAPbydefault'] = False
        self.out = StringIO()
        self.stdout, sys.stdout = sys.stdout, self.out
        self.p = Panel()

    def tearDown(self):
        sys.stdout = self.stdout


class SoftcamTest(Base):
    def read(self, text):
        if text is None:
            if os.path.exists(rootfs.CLIST):
                os.remove(rootfs.CLIST)
        else:
            with open(rootfs.CLIST, 'w') as f:
                f.write(text)
        self.p.screen.ActiveCAM = 'earlier'
        self.p.screen.getCurrentSoftcam()
        return self.p.screen.currSoftcam, self.p.screen.ActiveCAM

    def test_softcam_list_file(self):
        self.assertEqual(self.read('OSCam\n'), ('Active CAM: OSCam\n', 'oscam'))
        self.assertEqual(self.read('CCcam 2.3.0\nmgcamd'), ('Active CAM: mgcamd', 'unkown'))
        self.assertEqual(self.read('mgcamd\nCCCam 2.1\n'), ('Active CAM: CCCam 2.1\n', 'cccam'))
        self.assertEqual(self.read(''), ('Active CAM: no', 'earlier'))
        self.assertEqual(self.read(None), ('Active CAM: no', 'earlier'))
        self.assertEqual(self.p.screen.predefiniraniTXT, 'Active CAM: ')

    def test_unreadable_list_counts_as_none(self):
        os.mkdir(rootfs.CLIST)
        try:
            self.p.screen.ActiveCAM = 'earlier'
            self.p.screen.getCurrentSoftcam()
        finally:
            os.rmdir(rootfs.CLIST)
        self.assertEqual((self.p.screen.currSoftcam, self.p.screen.ActiveCAM),
                         ('Active CAM: no', 'earlier'))

    def test_cam_category_shows_the_softcam(self):
        with open(rootfs.CLIST, 'w') as f:
            f.write('oscam 1.20\n')
        self.p.go_category('ID_scripts')
        self.p.go_category('ID_cam')
        self.assertEqual(self.p.right_rows()[6][1], '\\c00??;?00Active CAM: oscam 1.20\n')

    def test_check_softcam(self):
        os.rmdir(rootfs.CAM_DIR)
        self.assertIsNone(plugin.Check_Softcam())
        self.assertIn('No such file or directory', self.out.getvalue())
        os.makedirs(rootfs.CAM_DIR)
        self.assertIs(plugin.Check_Softcam(), False)
        for name, found in (('readme', False), ('oscam.sh.bak', True), ('cccam.sh', True)):
            open(os.path.join(rootfs.CAM_DIR, name), 'w').close()
            self.assertIs(plugin.Check_Softcam(), found, name)
        self.assertRaises(TypeError, plugin.Check_Softcam, 1)

    def test_callbacks_do_nothing(self):
        self.assertIsNone(self.p.screen.CCcamInfoCallback())
        self.assertIsNone(self.p.screen.ppass())
        self.assertIsNone(self.p.screen.menuClosed(1, 2, 3))
        self.assertEqual(self.p.opened(), [])


class DevicesTest(Base):
    def plugged(self, text):
        rootfs.write_partitions(text)
        self.p.screen.checkDevices()
        return self.p.screen.checkMountText.startswith('There is some devices')

    def test_whole_disks_count(self):
        header = 'major minor  #blocks  name\n\n'
        self.assertTrue(self.plugged(header + '   8  0  976762584 sda\n   8  1  976761560 sda1\n'
                                     ' 179  0    7634944 mmcblk0\n'))
        self.assertFalse(self.plugged(header + '   8  1  976761560 sda1\n'
                                      ' 179  1    7633920 mmcblk0p1\n'))
        self.assertTrue(self.plugged(header + '\t3\t64\t\t1000 hdb \n'))
        self.assertFalse(self.plugged(header + '   8  0  1000 sdaa\n   8  0 sd\n 8 0 1 2 sdb\n'))
        self.assertFalse(self.plugged(''))
        self.assertFalse(self.plugged(header + '   8  0  1000 xda\n'))

    def test_device_category_shows_the_text(self):
        rootfs.write_partitions('   8  0  1000 sdb\n')
        self.p.go_category('ID_devicemanager')
        self.assertEqual(self.p.right_rows()[0][2],
                         'There is some devices pluged in your box. Press OK to open Mount '
                         'Manager.')
        rootfs.write_partitions('')
        self.p.go_category('ID_scripts')
        self.p.go_category('ID_devicemanager')
        self.assertTrue(self.p.right_rows()[0][2].startswith('There is no USB/HDD connected'))


class BackupTest(Base):
    def box(self):
        dlg = self.p.current()
        self.assertIsInstance(dlg, MessageBox)
        result = (dlg.text, dlg.type, dlg.timeout)
        dlg.close()
        return result

    def test_backup_done(self):
        self.p.screen.backupDone()
        self.assertEqual(self.box(), ('Backup failed.', MessageBox.TYPE_INFO, 10))
        for value in (1, False, None, 'True'):
            self.p.screen.backupDone(value)
            self.assertEqual(self.box()[0], 'Backup failed.', repr(value))
        self.p.screen.backupDone(retval=True)
        self.assertEqual(self.box(), ('Backup completed.', MessageBox.TYPE_INFO, 10))

    def test_start_restore_on_equality_with_true(self):
        for value in (None, False, 0, 'yes'):
            self.p.screen.startRestore(value)
        self.p.screen.startRestore()
        self.assertEqual(self.p.opened(), [])
        self.p.screen.startRestore(1)
        r, = self.p.opened()
        self.assertEqual(r.screen.__name__, 'RestoreScreen')
        self.assertEqual((r.args, r.kwargs), ((), {'runRestore': True}))
        self.assertIs(self.p.screen.exe, True)

    def test_open_setup(self):
        self.p.screen.openSetup('harddisk')
        r, = self.p.opened()
        self.assertEqual((r.screen.__name__, r.args), ('Setup', ('harddisk',)))
        self.assertEqual(r.callback, self.p.screen.menuClosed)
        r.dialog.close('any', 'result')
        self.assertIs(self.p.current(), self.p.screen)


class ListsTest(Base):
    def test_plugin_rows_need_a_plugin_file(self):
        made = [panel.make_plugin('WithPy'), panel.make_plugin('WithPyo', 'plugin.pyo'),
                panel.make_plugin('Neither', 'main.py')]
        try:
            self.p.screen.extraList = []
            self.p.screen.getPluginList()
            rows = self.p.screen.extraList
            names = [r[1] for r in rows]
            self.assertIn('WithPy', names)
            self.assertIn('WithPyo', names)
            self.assertNotIn('Neither', names)
            row = rows[names.index('WithPyo')]
            self.assertEqual(row[2:], ('Press OK to uninstall WithPyo.', 'PLG_WithPyo'))
            self.assertEqual(row[0].path, rootfs.PLUGIN_DIR + '/pics/blank.png')
        finally:
            for folder in made:
                panel.shutil.rmtree(folder)

    def test_skin_rows_need_skin_xml(self):
        panel.make_skin('One')
        panel.make_skin('Two', with_xml=False)
        self.p.screen.extraList = []
        self.p.screen.getSkinList()
        self.assertEqual([r[1:] for r in self.p.screen.extraList],
                         [('One', 'Press OK to uninstall One.', 'SKN_One')])
        self.assertEqual(self.p.screen.skin, os.listdir(rootfs.SKINS)[-1])

    def test_missing_skin_folder_reaches_the_caller(self):
        os.rmdir(rootfs.SKINS)
        try:
            self.assertRaises(OSError, self.p.screen.getSkinList)
        finally:
            os.makedirs(rootfs.SKINS)


if __name__ == '__main__':
    unittest.main()
