# -*- coding: utf-8 -*-
"""The catalogue client against the sample service as real catalogues and
bad networks behave: non-ASCII texts, one kept-alive connection, gzip, JPEG
covers behind a redirect, the error envelope, and the fault modes (trickle,
stall, 429, 500, garbage, a body cut short)."""
import struct
import time

import mbtest
import servicectl

DOZOR = u'Ночной дозор'.encode('utf-8')
PIZZA = u'Pizza Nights 🍕'.encode('utf-8')


def jpeg_size(data):
    """(width, height) from the frame header of JPEG data."""
    pos = 2
    while pos + 9 <= len(data) and data[pos] == '\xff':
        marker = ord(data[pos + 1])
        if 0xc0 <= marker <= 0xc3:
            h, w = struct.unpack('>HH', data[pos + 5:pos + 9])
            return w, h
        pos += 2 + struct.unpack('>H', data[pos + 2:pos + 4])[0]
    return None


class ClientCase(mbtest.TestCase):
    def setUp(self):
        mbtest.TestCase.setUp(self)
        self.main = self.load()
        self.wrapper = self.main.WRAPPER
        self.client = self.wrapper.client

    def search(self, text):
        return self.wrapper._get_movies('movies', 1, '', '', '', '', text)


class TextAndConnectionTest(ClientCase):
    def test_non_ascii_texts_arrive_as_utf8(self):
        for query in (u'дозор', 'дозор', u'ДОЗОР'):
            rows = self.search(query)
            self.assertEqual([r[2] for r in rows], [DOZOR])
        row = self.search(u'pizza')[0]
        self.assertEqual(row[2], PIZZA)
        self.assertTrue(all(type(v) is str for v in row[1:]))
        self.assertTrue(row[12].startswith('Four friends'))
        info, _, plot = \
            self.wrapper._get_movie_metadata_summary_trailer_id(
                unicode(row[8]))
        self.assertIn(PIZZA, info)
        self.assertEqual(plot, row[12])
        # Translation takes unicode and UTF-8 alike and hands UTF-8 back.
        for text in (u'Ένα ταξίδι', 'Ένα ταξίδι'):
            self.assertEqual(self.main.UTIL.gTranslate(text, 'auto', 'de'),
                             '[de] Ένα ταξίδι')
        self.assertEqual(self.main.UTIL.gTranslate(u'Ένα', 'auto',
                                                   'donttranslate'), 'Ένα')
        # Rows built from unicode texts hold UTF-8 too.
        util = self.main.UTIL
        self.assertEqual(util.buildListWithImage(None, u'Ночной дозор',
                                                 u'id_x', u'x.png')[1:4],
                         (DOZOR, 'id_x', 'x.png'))
        self.assertEqual(util.buildListWithImage(u'Дальше…', u'',
                                                 u'id_next')[1:4],
                         ('Дальше…',) * 3)
        # Numbers of the catalogue reach the rows as text.
        self.assertEqual(row[1], str(int(row[1])))
        float(row[5])

    def test_browsing_uses_one_connection_and_gzip(self):
        before = self.catalogue.stats()
        self.wrapper._get_kategorije()
        self.wrapper._get_godine()
        rows = [self.wrapper._get_movies('movies', p, 'drama', '', '', '',
                                         '') for p in (1, 2, 3)]
        for row in rows[0][:2]:
            self.assertTrue(self.wrapper.download(row[11])
                            .startswith('\xff\xd8'))
        self.main.YUTUBE.getTrailerURL('yt1000')
        after = self.catalogue.stats()
        # One for the client, one for the second stats request.
        self.assertEqual(after['connections'] - before['connections'], 2)
        # Each cover behind a redirect: two requests.
        self.assertEqual(after['requests'] - before['requests'], 11)
        # A page of titles compressed: a small share of the plain one.
        url = self.catalogue.api + 'list_movies.json?page=1&limit=20'
        sizes = []
        for coding in ('gzip', 'identity'):
            start = self.catalogue.stats()['bytes_sent']
            self.client.session().get(url,
                                      headers={'Accept-Encoding': coding})
            sizes.append(self.catalogue.stats()['bytes_sent'] - start)
        self.assertLess(sizes[0] * 3, sizes[1])

    def test_errors_in_the_envelope_reach_the_caller(self):
        with self.assertRaises(self.wrapper.CatalogueError) as caught:
            self.wrapper._get_movies('movies', 1, '', '', '', 'bogus', '')
        self.assertEqual(str(caught.exception), 'unknown sort order')
        with self.assertRaises(self.wrapper.CatalogueError) as caught:
            self.wrapper._get_movie_metadata_summary_trailer_id(
                self.catalogue.base + 'movie/none')
        self.assertIn('not found', str(caught.exception))

    def test_similar_titles_follow_the_server_setting(self):
        url = self.main._TLD_API + 'movie_suggestions.json?movie_id=1003'
        self.assertTrue(self.wrapper._get_movies('movies', 1, url, None,
                                                 None, None, ''))
        other = servicectl.Catalogue('--titles', '12')
        self.addCleanup(other.stop)
        from Components.config import config
        config.plugins.ziruzududi.server.value = other.base
        before = other.stats()['requests']
        rows = self.wrapper._get_movies('movies', 1, url, None, None, None,
                                        '')
        self.assertEqual(other.stats()['requests'] - before, 2)
        self.assertTrue(all(int(r[1]) < 1012 for r in rows))


class JpegCoverTest(ClientCase):

    def test_cover_is_a_real_jpeg_behind_a_redirect(self):
        row = self.wrapper._get_movies('movies', 1, '', '', '', '', '')[0]
        self.assertTrue(row[11].endswith('.jpg'))
        before = self.catalogue.stats()['requests']
        data = self.wrapper.download(row[11])
        self.assertEqual(self.catalogue.stats()['requests'] - before, 3)
        self.assertTrue(data.startswith('\xff\xd8'))
        self.assertTrue(data.endswith('\xff\xd9'))
        self.assertEqual(jpeg_size(data), (600, 900))
        self.assertTrue(40000 < len(data) < 300000, len(data))


class FaultTest(ClientCase):
    service_args = None

    def service(self, *args):
        service = servicectl.Catalogue(*args)
        self.addCleanup(service.stop)
        return service

    def attempt(self, service, base=None):
        """(error text or None, seconds) of one genre list request, to the
        service or to another address of it."""
        from Components.config import config
        config.plugins.ziruzududi.server.value = base or service.base
        start = time.time()
        try:
            self.wrapper._get_kategorije()
            error = None
        except self.wrapper.CatalogueError as e:
            error = str(e)
        return error, time.time() - start

    def test_slow_servers_are_cut_at_the_deadline(self):
        self.client.DEADLINE = 1.5
        for args in (('--mode', 'trickle', '--trickle-ms', '40'),
                     ('--mode', 'stall')):
            error, seconds = self.attempt(self.service(*args))
            self.assertEqual(error, 'Catalogue service did not answer in '
                             'time', args)
            self.assertTrue(1.4 < seconds < 2.5, (args, seconds))

    def test_a_name_lookup_is_bounded_by_the_deadline(self):
        # A name server that does not answer holds the C resolver for 5 s a
        # try, with no time-out to set; here the resolver of "slow.test"
        # answers after 3 s, that of "quick.test" at once, and it knows no
        # "nowhere.test" (no query leaves the machine).
        import socket
        real = socket.getaddrinfo

        def resolver(host, port, *args):
            if host == 'nowhere.test':
                raise socket.gaierror(socket.EAI_NONAME, 'Name or service '
                                      'not known')
            if host in ('slow.test', 'quick.test'):
                time.sleep(3 if host == 'slow.test' else 0)
                host = '127.0.0.1'
            return real(host, port, *args)

        socket.getaddrinfo = resolver
        self.addCleanup(setattr, socket, 'getaddrinfo', real)
        self.client.DEADLINE = 1.0
        service = self.service()
        error, seconds = self.attempt(
            service, 'http://quick.test:%d/' % service.port)
        self.assertEqual(error, None)
        error, seconds = self.attempt(
            service, 'http://slow.test:%d/' % service.port)
        self.assertEqual(error, 'Catalogue service did not answer in time')
        self.assertTrue(0.9 < seconds < 1.6, seconds)
        # A name that does not resolve is an error at once, not a hang.
        error, seconds = self.attempt(service, 'http://nowhere.test/')
        self.assertIn('not reachable', error)
        self.wait_threads()

    def test_the_screen_waits_no_longer_than_the_deadline(self):
        self.client.DEADLINE = 1.0
        service = self.service('--mode', 'stall')
        from Components.config import config
        config.plugins.ziruzududi.server.value = service.base
        screen = self.session.open(self.main.QTVcategories)
        self.wait_threads()
        screen['list'].index = 6
        start = time.time()
        self.press('ok')
        self.advance(50)
        self.assertLess(time.time() - start, 2.0)
        dialog = screen.cacheDialog
        self.assertEqual((dialog.Shown, dialog.kind), (True, 'error'))
        self.assertIn('Catalogue service did not answer in time',
                      dialog['message_text'].getText())
        self.assertEqual((screen.razina, len(screen['list'].list)), (1, 10))

    def test_busy_and_failing_servers_get_one_retry(self):
        self.client.DEADLINE = 3
        cases = [
            (('--mode', 'busy', '--faults', '1'), None, 1.0),
            (('--mode', 'error', '--faults', '1'), None, 0.0),
            (('--mode', 'busy', '--faults', '2'),
             'Catalogue service is busy, try again later', 1.0),
            (('--mode', 'error'), 'Catalogue service answered 500', 0.0),
        ]
        for args, expect, least in cases:
            error, seconds = self.attempt(self.service(*args))
            self.assertEqual(error, expect, args)
            self.assertTrue(least <= seconds < 2.5, (args, seconds))
        # A pause that does not fit in the deadline is not waited for.
        error, seconds = self.attempt(self.service(
            '--mode', 'busy', '--faults', '1', '--retry-after', '30'))
        self.assertEqual(error, 'Catalogue service is busy, try again later')
        self.assertLess(seconds, 1)

    def test_bad_bodies_are_clear_errors(self):
        for mode, expect in (('garbage', 'sent an invalid answer'),
                             ('truncated', 'sent an incomplete answer')):
            service = self.service('--mode', mode)
            error, _ = self.attempt(service)
            self.assertEqual(error, 'Catalogue service ' + expect)
            self.assertEqual(self.main.UTIL.gTranslate(u'Ένα', 'auto', 'de'),
                             'Ένα')
            self.assertIsNone(self.main.YUTUBE.getTrailerURL('yt1000'))


if __name__ == '__main__':
    mbtest.vestatest.main()
