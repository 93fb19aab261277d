"""The runtime's Image module on the native core: files opened lazily,
decoded, scaled, converted and written; bad files refused with IOError."""
import os
import shutil
import sys
import tempfile
import unittest

IMAGING = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(IMAGING, 'runtime'))
import Image  # noqa: E402


def gradient(width, height):
    return Image.frombytes('RGB', (width, height), ''.join(
        chr(x * 200 // width) + chr(y * 200 // height) + '\x40'
        for y in range(height) for x in range(width)))


class ImageTest(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix='image-test-')
        self.addCleanup(shutil.rmtree, self.dir)

    def path(self, name):
        return os.path.join(self.dir, name)

    def test_files_round_trip_in_the_format_their_name_says(self):
        picture = gradient(60, 90)
        picture.save(self.path('a.jpg'))
        picture.convert('RGBA').save(self.path('a.png'))
        with open(self.path('a.jpg'), 'rb') as f:
            self.assertEqual(f.read(3), '\xff\xd8\xff')
        jpeg = Image.open(self.path('a.jpg'))
        self.assertEqual((jpeg.format, jpeg.mode, jpeg.size), ('JPEG', 'RGB', (60, 90)))
        r, g, b = jpeg.getpixel((30, 45))
        self.assertTrue(abs(r - 100) < 6 and abs(g - 100) < 6 and abs(b - 64) < 6)
        png = Image.open(self.path('a.png'))
        self.assertEqual((png.format, png.mode), ('PNG', 'RGBA'))
        self.assertEqual(png.convert('RGB').tobytes(), picture.tobytes())
        self.assertRaises(ValueError, picture.save, self.path('a.tiff'))
        self.assertRaises(IOError, png.save, self.path('b.jpg'))

    def test_draft_decodes_a_jpeg_smaller(self):
        gradient(600, 900).save(self.path('cover.jpg'), quality=85)
        picture = Image.open(self.path('cover.jpg'))
        picture.draft('RGB', (280, 420))
        self.assertEqual(picture.size, (300, 450))
        self.assertEqual(picture.resize((280, 420), Image.ANTIALIAS).size, (280, 420))

    def test_a_drafted_cover_acts_as_rgb_pixels(self):
        gradient(600, 900).save(self.path('cover.jpg'), quality=85)
        plain = Image.open(self.path('cover.jpg')).resize((331, 497), Image.BOX)
        picture = Image.open(self.path('cover.jpg'))
        picture.draft('RGB', (331, 497))
        small = picture.resize((331, 497), Image.BOX)
        self.assertEqual((small.mode, small.size), ('RGB', (331, 497)))
        self.assertEqual(len(small.tobytes()), 331 * 497 * 3)
        for xy in ((0, 0), (330, 496), (165, 248)):
            for a, b in zip(small.getpixel(xy), plain.getpixel(xy)):
                self.assertLessEqual(abs(a - b), 3, xy)
        # Every 101st sample (the whole picture would be slow on the box).
        pairs = zip(bytearray(small.tobytes()[::101]), bytearray(plain.tobytes()[::101]))
        self.assertLess(sum(abs(a - b) for a, b in pairs) / float(len(pairs)), 1.0)
        self.assertEqual(small.convert('L').size, (331, 497))
        small.save(self.path('small.png'))
        small.save(self.path('small.jpg'), quality=85)
        for name in ('small.png', 'small.jpg'):
            again = Image.open(self.path(name))
            self.assertEqual(again.size, (331, 497))
            r, g, b = again.getpixel((165, 248))
            self.assertTrue(abs(r - 100) < 6 and abs(g - 100) < 6 and abs(b - 64) < 6)

    def test_bad_files_raise_ioerror_naming_the_file(self):
        good = self.path('good.jpg')
        gradient(64, 64).save(good)
        data = open(good, 'rb').read()
        cases = {
            'text.jpg': ('not a picture', 'cannot identify image file'),
            'empty.png': ('', 'cannot identify image file'),
            'cut.jpg': (data[:len(data) // 2], 'Premature end of JPEG file'),
            'huge.jpg': (data.replace('\xff\xc0\x00\x11\x08\x00\x40\x00\x40',
                                      '\xff\xc0\x00\x11\x08\xea\x60\xea\x60'),
                         'picture too large: 60000x60000'),
        }
        for name, (content, reason) in sorted(cases.items()):
            with open(self.path(name), 'wb') as f:
                f.write(content)
            with self.assertRaises(IOError) as cm:
                Image.open(self.path(name)).load()
            self.assertIn(name, str(cm.exception))
            self.assertIn(reason, str(cm.exception))

    def test_new_and_frombytes(self):
        red = Image.new('RGB', (3, 2), (255, 0, 0))
        self.assertEqual(red.getpixel((2, 1)), (255, 0, 0))
        self.assertEqual(Image.new('L', (2, 2), 7).tobytes(), '\x07' * 4)
        self.assertRaises(ValueError, Image.frombytes, 'RGB', (2, 2), 'short')
        self.assertRaises(ValueError, Image.new, 'CMYK', (1, 1))


if __name__ == '__main__':
    unittest.main()
