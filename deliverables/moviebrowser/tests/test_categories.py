"""The categories screen: top menu, the screens it opens, genre and year
levels, search, similar movies, exit with and without the donation notice,
the Info and settings keys, and a catalogue that fails."""
import threading

import mbtest

TOP = [('Latest Episodes', 'id_zadnje_epizode', 'id_roll.png'),
       ('Latest TV Shows', 'id_najnovije', 'id_roll.png'),
       ('Oldest TV Shows', 'id_sort_by_most_viewd', 'id_popular.png'),
       ('By IMDb rating [9-1]', 'id_sort_by_imdb_9_1', 'id_imdb.png'),
       ('By IMDb rating [1-9]', 'id_sort_by_imdb_1_9', 'id_imdb.png'),
       ('', 'id_nothing', 'id_logo.png'),
       ('Genres', 'id_genres_kategorija', 'id_genres.png'),
       ('Years', 'id_years_kategorija', 'id_genres.png'),
       ('', 'id_nothing', 'id_logo.png'),
       ('Favorites', 'id_favorites', 'id_favorites.png')]

EMPTY = {'genre': '', 'publish_year': '', 'minimal_rating': '', 'order': ''}


class Base(mbtest.TestCase):
    def open_screen(self):
        from Screens.RecordingScreen import RecordingScreen

        class QTVmain(RecordingScreen):
            pass

        class QTVZiruZududiEpisodes(RecordingScreen):
            pass
        self.main = self.load()
        self.main.QTVmain = QTVmain
        self.main.QTVZiruZududiEpisodes = QTVZiruZududiEpisodes
        self.screen = self.session.open(self.main.QTVcategories)
        self.wait_threads()
        return self.screen

    def select(self, index):
        self.screen['list'].index = index

    def ok(self):
        """OK and the 50 ms until the request runs."""
        self.press('ok')
        self.advance(50)

    def last_open(self):
        return self.session.opened[-1]

    def notice(self):
        dlg = self.screen.cacheDialog
        return (dlg.Shown, dlg['message_title'].getText(),
                dlg['message_text'].getText(), dlg.kind)


class TopMenuTest(Base):
    def test_top_menu(self):
        screen = self.open_screen()
        rows = screen['list'].list
        self.assertEqual([(r[1], r[2], r[3]) for r in rows], TOP)
        for row in rows:
            if row[2] == 'id_nothing':
                self.assertIsNone(row[0])
            else:
                self.assertEqual(row[0].path, self.main.unwatched_img)
        self.assertEqual(screen['subTitle'].getText(), 'Count: 1 / 10')
        self.assertEqual(screen['plugin_info'].getText(),
                         '- ' + self.main._PLUGIN_DESCRIPTION)
        self.assertEqual(screen.getTitle(), 'MovieBrowser')
        self.assertEqual(screen['about'].getText(), 'About')
        self.assertEqual(screen['search'].getText(), 'Search')
        self.assertEqual((screen.razina, screen.zbroj, screen.subElements),
                         (1, 10, ''))
        self.assertEqual(screen._DONATIONURL,
                         self.module('pinit').globalconfig()[1])
        self.assertFalse(screen.cacheDialog.Shown)
        self.press('down', 'down')
        self.assertEqual(screen['subTitle'].getText(), 'Count: 3 / 10')
        self.assertEqual(screen.naslov, 'Oldest TV Shows')
        self.assertEqual(screen['category_name'].getText(), 'Oldest TV Shows')
        self.assertEqual(screen['pic'].instance.pixmap.path,
                         self.main._PLUGIN_PATH +
                         '/skin/images/id_popular.png')

    def test_ok_on_separator_does_nothing(self):
        screen = self.open_screen()
        opened = len(self.session.opened)
        for index in (5, 8):
            self.select(index)
            self.ok()
            self.assertFalse(screen.cacheDialog.Shown)
            self.assertFalse(screen.timer.isActive())
        self.advance(1000)
        self.assertEqual(len(self.session.opened), opened)
        self.assertIs(self.current(), screen)

    def test_entries_open_their_screens(self):
        screen = self.open_screen()
        expect = {
            0: ('QTVZiruZududiEpisodes', (), {}),
            1: ('QTVmain', ('Latest TV Shows', '', 'movies', 1), EMPTY),
            2: ('QTVmain', ('Oldest TV Shows', '', 'movies', 1),
                dict(EMPTY, order='first_air_date-4')),
            3: ('QTVmain', ('By IMDb rating [9-1]', '', 'movies', 1),
                dict(EMPTY, order='imdb_rating-3')),
            4: ('QTVmain', ('By IMDb rating [1-9]', '', 'movies', 1),
                dict(EMPTY, order='imdb_rating-4')),
            9: ('QTVmain', ('FAVVVV', '', 'FAVVVV', 1), {}),
        }
        for index, (cls, args, kwargs) in sorted(expect.items()):
            self.select(index)
            self.press('ok')
            self.assertEqual(self.notice(), (True, 'Getting list',
                                             'Please wait a moment...',
                                             'information'))
            self.advance(49)
            self.assertIs(self.current(), screen)
            self.advance(1)
            record = self.last_open()
            self.assertEqual((record.screen.__name__, record.args,
                              record.kwargs), (cls, args, kwargs))
            self.assertEqual(screen.razina, 1)
            self.press('exit')
            self.assertIs(self.current(), screen)

    def test_info_and_settings_keys(self):
        self.open_screen()
        self.press('blue')
        box = self.current()
        self.assertEqual(type(box).__name__, 'MessageBox')
        self.assertIn('MovieBrowser v.1.0', box.text)
        self.assertIn('2026', box.text)
        self.press('ok')
        self.press('menu')
        self.assertEqual(type(self.current()).__name__, 'QTVconfig')


class LevelTest(Base):
    def test_genres_and_back(self):
        screen = self.open_screen()
        self.select(6)
        self.ok()
        genres = screen['list'].list
        self.assertEqual(len(genres), 8)
        self.assertEqual((genres[0][1], genres[0][2]), ('Action', 'action'))
        self.assertEqual((screen.razina, screen.subElements, screen.zbroj),
                         (2, 'kategorija_genre', 8))
        self.assertEqual(screen['subTitle'].getText(), 'Count: 1 / 8')
        self.assertEqual(screen.getTitle(), 'Browse by Genres')
        self.assertEqual(screen['category_name'].getText(), 'Action')
        self.assertEqual(screen['pic'].instance.pixmap.path,
                         self.main._PLUGIN_PATH + '/skin/images/id_genres.png')
        self.select(2)
        self.ok()
        record = self.last_open()
        self.assertEqual((record.screen.__name__, record.args, record.kwargs),
                         ('QTVmain', (genres[2][1], '', 'movies', 1),
                          dict(EMPTY, genre=genres[2][2])))
        self.press('exit')
        # Back from the list screen: still the genre list.
        self.assertIs(self.current(), screen)
        self.assertEqual((screen.razina, len(screen['list'].list)), (2, 8))
        self.press('exit')
        self.assertIs(self.current(), screen)
        self.assertEqual(screen.razina, 1)
        self.assertEqual(len(screen['list'].list), 10)
        self.assertEqual(screen['list'].index, 6)
        self.assertEqual(screen['subTitle'].getText(), 'Count: 7 / 10')
        self.assertEqual(screen.getTitle(), 'MovieBrowser')
        self.assertEqual(screen['pic'].instance.pixmap.path,
                         self.main._PLUGIN_PATH + '/skin/images/id_genres.png')
        self.select(2)
        self.assertEqual(screen['pic'].instance.pixmap.path,
                         self.main._PLUGIN_PATH +
                         '/skin/images/id_popular.png')

    def test_years(self):
        screen = self.open_screen()
        self.select(7)
        self.ok()
        years = screen['list'].list
        self.assertEqual((screen.razina, screen.subElements),
                         (2, 'kategorija_godine'))
        self.assertEqual(screen.getTitle(), 'Browse by Years')
        self.assertEqual(years[0][1], years[0][2])
        self.select(1)
        self.ok()
        record = self.last_open()
        self.assertEqual((record.args, record.kwargs),
                         ((years[1][1], '', 'movies', 1),
                          dict(EMPTY, publish_year=years[1][2])))


class SearchTest(Base):
    def search(self):
        self.press('yellow')
        board = self.current()
        self.assertEqual(type(board).__name__, 'VirtualKeyBoard')
        record = self.last_open()
        self.assertEqual(record.kwargs, {'title': 'Search Movies:',
                                         'text': ''})
        return board

    def test_cancelled_empty_and_filled(self):
        screen = self.open_screen()
        opened = len(self.session.opened)
        self.search()
        self.press('exit')
        self.search()
        self.press('ok')
        self.assertIs(self.current(), screen)
        self.assertEqual(len(self.session.opened), opened + 2)
        self.search().type_text('face')
        self.press('ok')
        record = self.last_open()
        self.assertEqual((record.screen.__name__, record.args, record.kwargs),
                         ('QTVmain', ('Search: face', '', 'movies', 1),
                          dict(EMPTY, searchtext='face')))

    def test_similar_movies(self):
        screen = self.open_screen()
        screen.similarMovieYify(1003)
        record = self.last_open()
        self.assertEqual((record.screen.__name__, record.args, record.kwargs),
                         ('QTVmain', (self.catalogue.api +
                                      'movie_suggestions.json?movie_id=1003',
                                      1, 'movies', 'Similar Movies'), {}))


class FakeTime(object):
    """sleep() waits until the test lets it go."""

    def __init__(self):
        self.slept = []
        self.go = threading.Event()

    def sleep(self, seconds):
        self.slept.append(seconds)
        self.go.wait(30)


class ExitTest(Base):
    def test_exit_closes_at_once_without_donation_notice(self):
        screen = self.open_screen()
        self.press('exit')
        self.assertTrue(screen.closed)
        self.assertIsNone(self.current())

    def test_exit_stops_a_shown_notice(self):
        screen = self.open_screen()
        screen.cacheDialog.start(-1, 't', 'x', 'information')
        self.press('exit')
        self.assertFalse(screen.cacheDialog.Shown)
        self.assertTrue(screen.closed)


class DonationTest(Base):
    def settings_file(self):
        return dict(Base.settings_file(self), ShowDonationMessage='true')

    def test_donation_notice_then_close(self):
        screen = self.open_screen()
        fake = FakeTime()
        self.main.time = fake
        self.press('exit')
        shown, title, text, kind = self.notice()
        self.assertEqual((shown, title, kind),
                         (True, 'Like it?', 'information'))
        self.assertEqual(text, 'Please consider to donate for future '
                         'development and maintenance.\n' +
                         screen._DONATIONURL)
        self.assertTrue(screen.t.daemon)
        self.advance(5000)
        self.assertFalse(screen.closed)
        fake.go.set()
        self.wait_threads()
        self.advance(1000)
        self.assertEqual(fake.slept, [15])
        self.assertTrue(screen.closed)
        self.assertIsNone(self.current())


    def test_second_exit_closes_now(self):
        screen = self.open_screen()
        fake = FakeTime()
        self.main.time = fake
        self.press('exit')
        self.assertFalse(screen.closed)
        self.press('exit')
        self.assertTrue(screen.closed)
        self.assertFalse(screen.cacheDialog.Shown)
        fake.go.set()
        self.wait_threads()
        self.advance(1000)
        self.assertIsNone(self.current())


class EmptyLevelTest(Base):
    def test_ok_in_an_empty_genre_list(self):
        screen = self.open_screen()
        self.main.WRAPPER._get_kategorije = lambda: []
        self.select(6)
        self.ok()
        self.assertEqual((screen.razina, screen.zbroj), (2, 0))
        self.assertEqual(screen['subTitle'].getText(), 'Count: 1 / 0')
        opened = len(self.session.opened)
        self.ok()
        self.assertEqual(len(self.session.opened), opened)
        self.press('exit')
        self.assertEqual(screen.razina, 1)


class NarrowDesktopTest(Base):
    desktop = (1280, 720)

    def test_720_line_and_skin_hint(self):
        screen = self.open_screen()
        self.assertIn('MovieBrowser - skin 720p... ne bum islo', self.output())
        self.assertEqual(self.notice(), (
            True, 'Skin Info', 'For the best view of MovieBrowser please '
            'install some of FullHD skins', 'information'))
        self.advance(6999)
        self.assertTrue(screen.cacheDialog.Shown)
        self.advance(1)
        self.assertFalse(screen.cacheDialog.Shown)


class SmallDesktopTest(Base):
    desktop = (1024, 576)

    def test_below_720_line(self):
        self.open_screen()
        self.assertIn('MovieBrowser - skin je ispod 720p... ne bum islo',
                      self.output())
        self.assertNotIn('1080p', self.output())


class DeadServiceTest(Base):
    service_args = None

    @mbtest.needs_the_client
    def test_screen_stays_usable_and_says_so(self):
        screen = self.open_screen()
        self.assertIn('language tables not refreshed', self.output())
        self.select(6)
        self.ok()
        shown, title, text, kind = self.notice()
        self.assertEqual((shown, title, kind), (True, 'Error', 'error'))
        self.assertIn('not reachable', text)
        self.assertEqual((screen.razina, len(screen['list'].list)), (1, 10))
        self.press('down')
        self.assertEqual(screen['subTitle'].getText(), 'Count: 8 / 10')
        self.select(1)
        self.ok()
        self.assertEqual(self.last_open().screen.__name__, 'QTVmain')


class GarbageServiceTest(Base):
    service_args = ('--mode', 'garbage')

    @mbtest.needs_the_client
    def test_invalid_answer_is_reported(self):
        screen = self.open_screen()
        self.select(7)
        self.ok()
        self.assertEqual(self.notice()[0:2], (True, 'Error'))
        self.assertIn('invalid answer', self.notice()[2])
        self.assertEqual(screen.razina, 1)


if __name__ == '__main__':
    mbtest.vestatest.main()
