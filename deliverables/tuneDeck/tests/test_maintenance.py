"""Softcam detection, the storage check, backup and restore callbacks and
the removal lists read from their folders."""
import os
import shutil

import panel
from panel import CAM_DIR, CLIST, PLUGIN_DIR, SKINS, PanelCase


class Base(PanelCase):
    def setUp(self):
        global MessageBox
        from Screens.MessageBox import MessageBox
        PanelCase.setUp(self)


class SoftcamTest(Base):
    def read(self, text):
        if text is None:
            if os.path.exists(CLIST):
                os.remove(CLIST)
        else:
            with open(CLIST, 'w') as f:
                f.write(text)
        self.screen.ActiveCAM = 'earlier'
        self.screen.getCurrentSoftcam()
        return self.screen.currSoftcam, self.screen.ActiveCAM

    def test_softcam_list_file(self):
        self.assertEqual(self.read('OSCam\n'), ('Active CAM: OSCam\n', 'oscam'))
        self.assertEqual(self.read('CCcam 2.3.0\nmgcamd'), ('Active CAM: mgcamd', 'unkown'))
        self.assertEqual(self.read('mgcamd\nCCCam 2.1\n'), ('Active CAM: CCCam 2.1\n', 'cccam'))
        self.assertEqual(self.read(''), ('Active CAM: no', 'earlier'))
        self.assertEqual(self.read(None), ('Active CAM: no', 'earlier'))
        self.assertEqual(self.screen.predefiniraniTXT, 'Active CAM: ')

    def test_unreadable_list_counts_as_none(self):
        os.mkdir(CLIST)
        try:
            self.screen.ActiveCAM = 'earlier'
            self.screen.getCurrentSoftcam()
        finally:
            os.rmdir(CLIST)
        self.assertEqual((self.screen.currSoftcam, self.screen.ActiveCAM),
                         ('Active CAM: no', 'earlier'))

    def test_cam_category_shows_the_softcam(self):
        with open(CLIST, 'w') as f:
            f.write('oscam 1.20\n')
        self.go_category('ID_scripts')
        self.go_category('ID_cam')
        self.assertEqual(self.right_rows()[6][1], '\\c00??;?00Active CAM: oscam 1.20\n')

    def test_check_softcam(self):
        os.rmdir(CAM_DIR)
        self.assertIsNone(self.plugin.Check_Softcam())
        self.assertIn('No such file or directory', self.output())
        os.makedirs(CAM_DIR)
        self.assertIs(self.plugin.Check_Softcam(), False)
        for name, found in (('readme', False), ('oscam.sh.bak', True), ('cccam.sh', True)):
            open(os.path.join(CAM_DIR, name), 'w').close()
            self.assertIs(self.plugin.Check_Softcam(), found, name)
        self.assertRaises(TypeError, self.plugin.Check_Softcam, 1)


class DevicesTest(Base):
    def plugged(self, text):
        self.write_partitions(text)
        self.screen.checkDevices()
        return self.screen.checkMountText.startswith('There is some devices')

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
        self.write_partitions('   8  0  1000 sdb\n')
        self.go_category('ID_devicemanager')
        self.assertEqual(self.right_rows()[0][2],
                         'There is some devices pluged in your box. Press OK to open Mount '
                         'Manager.')
        self.write_partitions('')
        self.go_category('ID_scripts')
        self.go_category('ID_devicemanager')
        self.assertTrue(self.right_rows()[0][2].startswith('There is no USB/HDD connected'))


class BackupTest(Base):
    def box(self):
        dlg = self.current()
        self.assertIsInstance(dlg, MessageBox)
        result = (dlg.text, dlg.type, dlg.timeout)
        dlg.close()
        return result

    def test_backup_done(self):
        self.screen.backupDone()
        self.assertEqual(self.box(), ('Backup failed.', MessageBox.TYPE_INFO, 10))
        for value in (1, False, None, 'True'):
            self.screen.backupDone(value)
            self.assertEqual(self.box()[0], 'Backup failed.', repr(value))
        self.screen.backupDone(retval=True)
        self.assertEqual(self.box(), ('Backup completed.', MessageBox.TYPE_INFO, 10))

    def test_start_restore_on_equality_with_true(self):
        for value in (None, False, 0, 'yes'):
            self.screen.startRestore(value)
        self.screen.startRestore()
        self.assertEqual(self.opened(), [])
        self.screen.startRestore(1)
        r, = self.opened()
        self.assertEqual(r.screen.__name__, 'RestoreScreen')
        self.assertEqual((r.args, r.kwargs), ((), {'runRestore': True}))
        self.assertIs(self.screen.exe, True)

    def test_open_setup(self):
        self.screen.openSetup('harddisk')
        r, = self.opened()
        self.assertEqual((r.screen.__name__, r.args), ('Setup', ('harddisk',)))
        self.assertEqual(r.callback, self.screen.menuClosed)
        r.dialog.close('any', 'result')
        self.assertIs(self.current(), self.screen)


class ListsTest(Base):
    def test_plugin_rows_need_a_plugin_file(self):
        made = [self.make_plugin('WithPy'), self.make_plugin('WithPyo', 'plugin.pyo'),
                self.make_plugin('Neither', 'main.py')]
        try:
            self.screen.extraList = []
            self.screen.getPluginList()
            rows = self.screen.extraList
            names = [r[1] for r in rows]
            self.assertIn('WithPy', names)
            self.assertIn('WithPyo', names)
            self.assertNotIn('Neither', names)
            row = rows[names.index('WithPyo')]
            self.assertEqual(row[2:], ('Press OK to uninstall WithPyo.', 'PLG_WithPyo'))
            self.assertEqual(row[0].path, PLUGIN_DIR + '/pics/blank.png')
        finally:
            for folder in made:
                shutil.rmtree(folder)

    def test_skin_rows_need_skin_xml(self):
        self.make_skin('One')
        self.make_skin('Two', with_xml=False)
        self.screen.extraList = []
        self.screen.getSkinList()
        self.assertEqual([r[1:] for r in self.screen.extraList],
                         [('One', 'Press OK to uninstall One.', 'SKN_One')])
        self.assertEqual(self.screen.skin, os.listdir(SKINS)[-1])

    def test_missing_skin_folder_reaches_the_caller(self):
        os.rmdir(SKINS)
        try:
            self.assertRaises(OSError, self.screen.getSkinList)
        finally:
            os.makedirs(SKINS)


if __name__ == '__main__':
    panel.main()
