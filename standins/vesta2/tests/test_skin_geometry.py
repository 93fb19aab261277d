"""What the skin reader warns of: screens and widgets off their area,
overlapping widgets, texts that do not fit at the real font widths (checked
against FreeType), the scaling of a layout drawn for another desktop, and no
warnings for the skins the plugins ship."""
import glob
import json
import os
import subprocess
import sys
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
VESTA2 = os.path.dirname(HERE)
TOP = os.path.dirname(os.path.dirname(VESTA2))
sys.path.insert(0, os.path.join(VESTA2, 'framework'))
import fontmetrics  # noqa: E402
import skin  # noqa: E402

DESKTOPS = ((1280, 720), (1920, 1080))


def warnings_of(text, desktop=(1280, 720)):
    skin.take_warnings()
    for layout in skin.parse(text):
        layout = skin.scale(layout, desktop)
        skin.check_geometry(layout, desktop, 'test')
    return skin.take_warnings()


def screen(body, attrs='position="0,40" size="400,300"'):
    return '<screen name="t" %s>%s</screen>' % (attrs, body)


class FontMetricsTest(unittest.TestCase):
    TEXTS = [u'Hello World', u'AVAWAY To Ty', u'\u0160o\u0161i\u0107 \u20ac 12,50',
             u'The Frozen Garden (2024)', u'\u65e5\u672c']

    def test_widths_match_freetype(self):
        script = ('import json, sys\nfrom PIL import ImageFont\n'
                  'out = {}\n'
                  'for face, name in json.loads(sys.argv[1]).items():\n'
                  '    f = ImageFont.truetype(name, 2048)\n'
                  '    out[face] = [f.getlength(t) for t in json.loads(sys.argv[2])]\n'
                  'print(json.dumps(out))\n')
        files = dict((face, os.path.join(fontmetrics.FONT_DIR, name))
                     for face, name in fontmetrics.FONTS.items())
        real = json.loads(subprocess.check_output(
            ['/usr/bin/python3', '-c', script, json.dumps(files), json.dumps(self.TEXTS)]))
        for face, widths in real.items():
            ours = [fontmetrics.get(face).width(t, 2048) for t in self.TEXTS]
            self.assertEqual(ours, widths, face)

    def test_other_faces_draw_as_regular_and_bad_files_are_refused(self):
        self.assertIs(fontmetrics.get('Fancy'), fontmetrics.get('Regular'))
        self.assertRaises(fontmetrics.FontError, fontmetrics.Font, __file__)


class GeometryTest(unittest.TestCase):
    def test_screen_off_the_desktop_and_its_title_bar(self):
        self.assertEqual(warnings_of(screen('', 'position="0,40" size="1280,680"')), [])
        self.assertIn('lies outside the 1280x720 desktop',
                      warnings_of(screen('', 'position="center,center" size="1920,1080"'))[0])
        found = warnings_of(screen('', 'position="0,0" size="400,300"'))
        self.assertIn('and its title bar', found[0])
        self.assertEqual(warnings_of(screen('', 'position="0,0" size="400,300" '
                                            'flags="wfNoBorder"')), [])

    def test_widget_off_the_screen(self):
        found = warnings_of(screen('<widget name="a" position="350,10" size="100,20"/>'
                                   '<ePixmap position="-5,0" size="10,10"/>'))
        self.assertEqual(len(found), 2)
        self.assertIn('a (350,10 100x20) lies outside the screen (400x300)', found[1])

    def test_overlaps_backdrops_and_layers(self):
        found = warnings_of(screen('<widget name="a" position="0,0" size="100,100"/>'
                                   '<widget name="b" position="90,90" size="100,100"/>'))
        self.assertEqual(found, ['test: a and b overlap at zPosition 0'])
        backdrop = ('<eLabel position="0,0" size="400,100" backgroundColor="#000000"/>'
                    '<widget name="a" position="10,10" size="100,50"/>')
        self.assertEqual(warnings_of(screen(backdrop)), [])
        covering = ('<widget name="a" position="10,10" size="100,50"/>'
                    '<widget name="b" position="0,0" size="400,100"/>')
        self.assertEqual(len(warnings_of(screen(covering))), 1)
        layered = ('<widget name="a" position="0,0" size="100,100"/>'
                   '<widget name="b" position="90,90" size="100,100" zPosition="1"/>')
        self.assertEqual(warnings_of(screen(layered)), [])
        touching = ('<widget name="a" position="0,0" size="100,100"/>'
                    '<widget name="b" position="100,0" size="100,100"/>')
        self.assertEqual(warnings_of(screen(touching)), [])

    def test_fixed_texts(self):
        width = fontmetrics.get('Regular').width(u'Programme guide', 20)
        fits = '<eLabel text="Programme guide" font="Regular;20" position="0,0" size="%d,30"/>'
        self.assertEqual(warnings_of(screen(fits % (width + 1))), [])
        found = warnings_of(screen(fits % (width - 2)))
        self.assertIn("'Programme guide' does not fit: 2 lines (46 px) in 30 px", found[0])
        template = ('<widget source="l" render="Listbox" position="0,0" size="300,100">'
                    '<convert type="TemplatedMultiContent">{"template": ['
                    'MultiContentEntryText(pos=(0, 0), size=(%d, 25), text="Programme guide")],'
                    '"fonts": [gFont("Regular", 20)]}</convert></widget>')
        self.assertEqual(warnings_of(screen(template % (width + 1))), [])
        self.assertIn("template text 'Programme guide' does not fit: %d px wide in %d" %
                      (round(width), width - 2), warnings_of(screen(template % (width - 2)))[0])
        bold = fits.replace('Regular', 'Bold') % (width + 1)
        self.assertEqual(len(warnings_of(screen(bold))), 1)
        wrapped = ('<eLabel text="one two three four" font="Regular;20" position="0,0" '
                   'size="60,%d"/>')
        self.assertEqual(warnings_of(screen(wrapped % 100)), [])
        self.assertIn('4 lines (92 px) in 60 px', warnings_of(screen(wrapped % 60))[0])

    def test_colour_escapes_take_no_room(self):
        self.assertIsNone(skin.text_fits('\\c00ff0000Red', ('Regular', 20), (40, 30)))
        self.assertIsNotNone(skin.text_fits('Red Red', ('Regular', 20), (40, 23), True))


class ScalingTest(unittest.TestCase):
    LAYOUT = ('<screen name="s" position="center,center" size="1920,1080" '
              'resolution="1920,1080" flags="wfNoBorder">'
              '<widget name="a" position="60,90" size="1200,50" font="Regular;30"/>'
              '<eLabel position="0,0" size="1920,60" font="Bold;24" text="x"/>'
              '<widget source="l" render="Listbox" position="60,160" size="1100,800">'
              '<convert type="TemplatedMultiContent">{"template": ['
              'MultiContentEntryText(pos=(60, 0), size=(1020, 51), font=0, text=1)],'
              '"fonts": [gFont("Regular", 32)], "itemHeight": 51}</convert></widget>'
              '</screen>')

    def test_a_1080_layout_on_720_lines(self):
        layout = skin.scale(skin.parse(self.LAYOUT)[0], (1280, 720))
        self.assertEqual(layout.size, (1280, 720))
        a = layout.widget('a')
        self.assertEqual((a.position, a.size, a.attrs['font']), ((40, 60), (800, 33), 'Regular;20'))
        self.assertEqual((layout.decorations[0]['size'], layout.decorations[0]['font']),
                         ('1280,40', 'Bold;16'))
        t = layout.widget('l').template
        self.assertEqual((t.item_height, t.fonts[0].size, t.fields[0].args['pos'],
                          t.fields[0].args['size']), (34, 21, (40, 0), (680, 34)))
        self.assertEqual(warnings_of(self.LAYOUT), [])

    def test_same_desktop_and_no_resolution_stay(self):
        same = skin.scale(skin.parse(self.LAYOUT)[0], (1920, 1080))
        self.assertEqual(same.widget('a').size, (1200, 50))
        self.assertIs(same, skin.parse(self.LAYOUT)[0])
        plain = self.LAYOUT.replace('resolution="1920,1080"', '')
        self.assertEqual(skin.scale(skin.parse(plain)[0], (1280, 720)).size, (1920, 1080))
        self.assertIn('lies outside', warnings_of(plain)[0])


class ShippedSkinsTest(unittest.TestCase):
    def test_no_warnings_at_either_desktop(self):
        """The movie browser draws its 1080-line skins at every desktop,
        tuneDeck picks its skin by the desktop's width."""
        for desktop in DESKTOPS:
            files = glob.glob(os.path.join(TOP, 'deliverables/moviebrowser/skin/*.xml'))
            files.append(os.path.join(TOP, 'deliverables/tuneDeck/skins/tuneDeck_skin_%d.xml' %
                                      (1080 if desktop[0] >= 1920 else 720)))
            self.assertEqual(len(files), 4)
            for path in files:
                self.assertEqual(warnings_of(open(path).read(), desktop), [],
                                 '%s at %dx%d' % (path, desktop[0], desktop[1]))


if __name__ == '__main__':
    unittest.main()
