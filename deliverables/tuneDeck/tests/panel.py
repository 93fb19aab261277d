"""Base of the panel tests: each test runs in a box of its own (the host's
harness: a forked process in a private mount namespace, fixed paths from a
fresh folder) with the plugin staged as the image lays it out."""
import os
import shutil
import sys

sys.path.insert(0, os.environ['VESTA_TESTING'])
import vestatest  # noqa: E402

PYTHON_DIR = vestatest.BOX_PYTHON
EXTENSIONS = vestatest.BOX_EXTENSIONS + '/'
PLUGIN_DIR = EXTENSIONS + 'tuneDeck'
PICS = PLUGIN_DIR + '/pics/'
SKINS = '/usr/share/vesta2/'
CAM_DIR = '/usr/script/cam'
CLIST = '/etc/clist.list'
YELLOW = '\\c00??;?00'

SIBLINGS = os.environ.get('TUNEDECK_SIBLINGS', os.path.join(
    os.path.dirname(os.path.abspath(__file__)), '..', '..', '..', 'standins', 'siblings',
    'tuneDeck'))

TUNEDECK = vestatest.Plugin(
    'tuneDeck', os.environ['TUNEDECK_SRC'], siblings=SIBLINGS,
    files=['skins', 'pics', 'script'],
    built={'plugin.so': os.environ['TUNEDECK_SO'],
           'locale': os.path.join(os.environ['TUNEDECK_MO'], 'locale')})


def titles(rows):
    return [r[1] for r in rows]


def ids(rows):
    return [r[3] for r in rows]


class PanelCase(vestatest.TestCase):
    """self.plugin is the module as the framework imports it; open_panel()
    opens the screen in the test's session."""
    plugins = [TUNEDECK]
    open_at_start = True
    import_at_start = True

    def setUp(self):
        vestatest.TestCase.setUp(self)
        os.makedirs(CAM_DIR)
        if not self.import_at_start:
            return
        self.plugin = self.import_plugin('tuneDeck')
        if self.open_at_start:
            self.open_panel()

    def open_panel(self):
        self.screen = self.session.open(self.plugin.tuneDeck)
        return self.screen

    def text(self, name):
        return self.screen[name].getText()

    def shown(self, name):
        return self.screen[name].instance.visible

    def left_rows(self):
        return self.screen['mainList'].list

    def right_rows(self):
        return self.screen['extraList'].list

    def go_category(self, ident):
        """Focus left, cursor onto the category `ident` (which refills the
        right list)."""
        self.press('left')
        self.screen['mainList'].index = ids(self.left_rows()).index(ident)

    def pick(self, ident):
        """Focus on the right list with its cursor on the row `ident`."""
        rows = ids(self.right_rows())
        self.press('right')
        self.screen['extraList'].index = rows.index(ident)

    def ok_on(self, category, entry):
        """OK on `entry` of `category`; the open records it made."""
        self.go_category(category)
        self.pick(entry)
        before = len(self.session.opened)
        self.press('ok')
        return self.session.opened[before:]

    def opened(self, name=None):
        """Open records after the panel itself."""
        return [r for r in self.session.records(name) if r.screen is not self.plugin.tuneDeck]

    def write_partitions(self, text):
        self.write('/proc/partitions', text)

    def make_plugin(self, name, marker='plugin.py'):
        folder = os.path.join(EXTENSIONS, name)
        os.makedirs(folder)
        if marker:
            open(os.path.join(folder, marker), 'w').close()
        return folder

    def make_skin(self, name, with_xml=True):
        folder = os.path.join(SKINS, name)
        os.makedirs(folder)
        if with_xml:
            open(os.path.join(folder, 'skin.xml'), 'w').close()
        return folder

    def box(self):
        """The message box on top, as (text, type, timeout)."""
        from Screens.MessageBox import MessageBox
        dlg = self.current()
        self.assertIsInstance(dlg, MessageBox)
        return dlg


main = vestatest.main
rmtree = shutil.rmtree
