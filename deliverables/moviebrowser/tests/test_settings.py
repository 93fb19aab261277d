"""Settings of the categories screen: fallbacks, folders and backups."""
import os

import mbtest

FAV = 'moviebrowser_favorites.txt'
CUE = '/etc/vesta2/mp2cuesheet_v1.db'


class Base(mbtest.TestCase):
    def open_screen(self):
        self.main = self.load()
        self.prepare()
        self.screen = self.session.open(self.main.QTVcategories)
        self.wait_threads()
        return self.screen

    def prepare(self):
        pass

    def resolved(self):
        s = self.screen
        return (s._TEMP_FOLDER, s._CACHING, s._CACHE_FOLDER, s._FAVORITES_FILE,
                s._MAKE_BACKUPS, s._BACKUP_PATH)


class NoSectionTest(Base):
    def prepare(self):
        from Components.config import config
        del config.plugins.ziruzududi

    def test_every_fallback(self):
        screen = self.open_screen()
        self.assertEqual(self.resolved(), (
            '/tmp/', False, '/tmp/moviebrowser/media/', '/etc/vesta2/' + FAV,
            False, '/home/root/'))
        self.assertFalse(os.path.exists('/tmp/moviebrowser'))
        # Without the donation setting, Exit closes at once.
        self.press('exit')
        self.assertTrue(screen.closed)


class BrokenEntry(object):
    @property
    def value(self):
        raise RuntimeError('unreadable')


class OneBrokenKeyTest(Base):
    def settings_file(self):
        return dict(Base.settings_file(self), TempPath='/tmp/mbtemp/',
                    downloadpath='/media/hdd/', FavoritePath='/home/root/',
                    backuppath='/media/usb/')

    def prepare(self):
        from Components.config import config
        config.plugins.ziruzududi.caching = BrokenEntry()
        config.plugins.ziruzududi.makebackups = BrokenEntry()

    def test_only_that_key_falls_back(self):
        self.open_screen()
        self.assertEqual(self.resolved(), (
            '/tmp/mbtemp/', False, '/media/hdd/moviebrowser/media/',
            '/home/root/' + FAV, False, '/media/usb/'))
        self.assertTrue(os.path.isdir('/tmp/mbtemp'))
        self.assertFalse(os.path.exists('/media/hdd'))


class CachingTest(Base):
    def settings_file(self):
        return dict(Base.settings_file(self), caching='true',
                    downloadpath='/media/hdd/', TempPath='/tmp/a/b/')

    def test_cache_folder_made_lower_case(self):
        self.open_screen()
        self.assertEqual(self.screen._CACHE_FOLDER,
                         '/media/hdd/moviebrowser/media/')
        self.assertTrue(self.screen._CACHING)
        self.assertTrue(os.path.isdir('/media/hdd/moviebrowser/media'))
        self.assertTrue(os.path.isdir('/tmp/a/b'))
        # A second screen finds the folders there (the OSError is ignored).
        self.press('exit')
        second = self.session.open(self.main.QTVcategories)
        self.wait_threads()
        self.assertEqual(second._CACHE_FOLDER, self.screen._CACHE_FOLDER)


class NoCachingTest(Base):
    def settings_file(self):
        return dict(Base.settings_file(self), caching='false',
                    downloadpath='/media/hdd/')

    def test_cache_folder_not_made(self):
        self.open_screen()
        self.assertEqual(self.screen._CACHE_FOLDER,
                         '/media/hdd/moviebrowser/media/')
        self.assertFalse(os.path.exists('/media/hdd'))


class BackupTest(Base):
    def settings_file(self):
        return dict(Base.settings_file(self), makebackups='true',
                    backuppath='/home/root/backup/')

    def test_favourites_copied_cue_sheet_missing(self):
        self.write('/etc/vesta2/' + FAV, '999|||1|||a\n')
        self.open_screen()
        self.assertEqual(self.read('/home/root/backup/' + FAV),
                         '999|||1|||a\n')
        self.assertFalse(os.path.exists('/home/root/backup/mp2cuesheet_v1.db'))
        errors = [l for l in self.output().splitlines()
                  if l.startswith('Error: ')]
        self.assertEqual(len(errors), 1)
        self.assertIn('mp2cuesheet_v1.db', errors[0])

    def test_cue_sheet_copied_favourites_missing(self):
        self.write(CUE, 'cue')
        self.open_screen()
        self.assertEqual(self.read('/home/root/backup/mp2cuesheet_v1.db'),
                         'cue')
        self.assertFalse(os.path.exists('/home/root/backup/' + FAV))
        self.assertIn('Error: ', self.output())


class NoBackupTest(Base):
    def settings_file(self):
        return dict(Base.settings_file(self), backuppath='/home/root/backup/')

    def test_nothing_copied(self):
        self.write('/etc/vesta2/' + FAV, 'x\n')
        self.open_screen()
        self.assertFalse(os.path.exists('/home/root/backup'))
        self.assertNotIn('Error', self.output())


if __name__ == '__main__':
    mbtest.vestatest.main()
