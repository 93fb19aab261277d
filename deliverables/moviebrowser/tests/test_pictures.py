"""Cover scaling (util.resizePic) and loading on the runtime's imaging
library: the aspect ratio kept, the format the file name says, the file
replaced whole or not at all, covers from the sample service."""
import os
import threading

import mbtest


class PictureTest(mbtest.TestCase):
    def setUp(self):
        mbtest.TestCase.setUp(self)
        self.main = self.load()
        self.util = self.main.UTIL
        import Image
        self.Image = Image

    def cover(self, path, size, mode='RGB', color=(200, 40, 90)):
        picture = self.Image.new(mode, size, color)
        picture.save(path, 'PNG')
        return path

    def leftovers(self, folder='/tmp'):
        return [n for n in os.listdir(folder) if n.endswith('.part')]

    def test_scales_to_width_keeping_aspect_in_the_named_format(self):
        for name, size, fmt, expect in (('a_c.jpg', (600, 900), 'JPEG', (330, 495)),
                                        ('b.png', (640, 360), 'PNG', (330, 186)),
                                        ('c.jpeg', (100, 150), 'JPEG', (330, 495))):
            path = self.cover('/tmp/' + name, size)
            self.assertEqual(self.util.resizePic(path, 330), path)
            picture = self.Image.open(path)
            self.assertEqual((picture.format, picture.size), (fmt, expect), name)
            r, g, b = picture.convert('RGB').getpixel((100, 100))
            self.assertTrue(abs(r - 200) < 6 and abs(g - 40) < 6 and abs(b - 90) < 6)
        # A picture with transparency under a .jpg name becomes RGB.
        path = self.cover('/tmp/alpha.jpg', (40, 40), 'RGBA', (1, 2, 3, 0))
        self.util.resizePic(path, 20)
        self.assertEqual(self.Image.open(path).mode, 'RGB')
        # PNG data of the right width under a .jpg name is rewritten as JPEG.
        path = self.cover('/tmp/right_width.jpg', (330, 10))
        self.util.resizePic(path, 330)
        self.assertEqual(self.Image.open(path).format, 'JPEG')
        self.assertEqual(self.leftovers(), [])

    def test_bad_files_fail_and_stay_as_they_were(self):
        cases = {'text.jpg': 'not a picture'}
        self.cover('/tmp/whole.jpg', (200, 300))
        data = open('/tmp/whole.jpg', 'rb').read()
        cases['cut.jpg'] = data[:len(data) // 2]
        for name, content in sorted(cases.items()):
            self.write('/tmp/' + name, content)
            self.assertRaises(IOError, self.util.resizePic, '/tmp/' + name, 330)
            self.assertEqual(open('/tmp/' + name, 'rb').read(), content)
        self.assertRaises(ValueError, self.util.resizePic, '/tmp/whole.jpg', 0)

        def failing_save(picture, fp, *args, **kw):
            fp.write('half a picture')
            raise IOError('disk full')
        saved = self.Image.Image.save
        self.Image.Image.save = failing_save
        try:
            self.assertRaises(IOError, self.util.resizePic, '/tmp/whole.jpg', 330)
        finally:
            self.Image.Image.save = saved
        self.assertEqual(open('/tmp/whole.jpg', 'rb').read(), data)
        self.assertEqual(self.leftovers(), [])

    def test_loaders_sharing_one_file_never_leave_a_broken_one(self):
        # Without caching every cover loader writes the same thumb.jpg.
        path = self.cover('/tmp/thumb.jpg', (600, 900))
        errors = []

        def scale(width):
            try:
                self.util.resizePic(path, width)
            except Exception as e:
                errors.append(e)
        threads = [threading.Thread(target=scale, args=(w,))
                   for w in (330, 200, 330, 120, 330, 250)]
        for t in threads:
            t.start()
        for t in threads:
            t.join()
        self.assertEqual(errors, [])
        picture = self.Image.open(path)
        picture.load()
        self.assertIn(picture.size[0], (330, 200, 120, 250))
        self.assertEqual(self.leftovers(), [])

    def test_cover_from_the_service_loads_scaled(self):
        import requests
        wrapper = self.main.WRAPPER
        cover = wrapper._get_movies('movies', 1, '', '', '', '', '')[0][11]
        path = '/tmp/thumb.jpg'
        self.write(path, requests.get(cover, headers=wrapper.headersHOST, timeout=10).content)
        self.util.resizePic(path, 330)
        from Tools.LoadPixmap import LoadPixmap
        pixmap = LoadPixmap(path=path)
        self.assertEqual((pixmap.format, pixmap.size().width()), ('jpeg', 330))


if __name__ == '__main__':
    mbtest.vestatest.main()
