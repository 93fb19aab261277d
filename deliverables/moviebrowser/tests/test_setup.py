"""Module loading of main.so: the globals it makes and its log line."""
import mbtest


class LoadTest(mbtest.TestCase):
    def test_loads_with_globals(self):
        main = self.load()
        self.assertIn('MovieBrowser - skin 1080p... ok', self.output())
        path = mbtest.PLUGIN_DIR
        self.assertEqual(main._PLUGIN_PATH, path)
        self.assertEqual(main.bullet_img, path + '/skin/images/bullet.png')
        self.assertEqual(main.watched_img, path + 'skin/images/watched.png')
        self.assertEqual(main.unwatched_img,
                         path + 'skin/images/unwatched.png')
        self.assertEqual(main.size_width, 1920)
        self.assertEqual(main._TLD_API, self.catalogue.api)
        for name in ('QTVcategories', 'QTVmain', 'QTVZiruZududiEpisodes'):
            cls = getattr(main, name)
            self.assertTrue(issubclass(cls, main.Screen))
            self.assertTrue(cls.skin.lstrip().startswith('<screen'))


class MissingSkinTest(mbtest.TestCase):
    service_args = None

    def test_missing_skin_fails_the_load(self):
        import os
        import sys
        for skin in ('qtvcategories_1080.xml', 'qtvmovies_1080.xml'):
            path = mbtest.PLUGIN_DIR + 'skin/' + skin
            os.rename(path, path + '.away')
            self.assertRaises(IOError, self.load)
            self.assertNotIn(mbtest.PACKAGE + '.main', sys.modules)
            os.rename(path + '.away', path)
        self.assertTrue(hasattr(self.load(), 'QTVcategories'))


class GermanTest(mbtest.TestCase):
    def test_texts_from_the_plugin_catalogue(self):
        import os
        os.environ['LANGUAGE'] = 'de'
        main = self.load()
        self.assertEqual(main._('Latest Episodes'), 'Neueste Episoden')
        self.assertEqual(main._('no such text'), 'no such text')
        screen = self.session.open(main.QTVcategories)
        self.wait_threads()
        self.assertEqual(screen['list'].list[0][1], 'Neueste Episoden')
        self.assertEqual(screen['subTitle'].getText(), 'Anzahl: 1 / 10')


if __name__ == '__main__':
    mbtest.vestatest.main()
