"""Identity, service addresses and user settings of the movie browser.

The settings live under config.plugins.ziruzududi. The catalogue address is
one of them ("server"), so a box is pointed at another service from the
settings screen; the module constants below are taken from it at import.
"""
import os
import tempfile

import Components.config as config_module
from Components.ActionMap import ActionMap
from Components.config import (config, ConfigSelection, ConfigSubsection,
                               ConfigText, ConfigYesNo)
from Components.Label import Label
from Components.MenuList import MenuList
from Screens.MessageBox import MessageBox
from Screens.Screen import Screen
from Screens.VirtualKeyBoard import VirtualKeyBoard
from Tools.Directories import resolveFilename, SCOPE_PLUGINS

from . import _

_PLUGIN_NAME = 'MovieBrowser'
_PLUGIN_VERSION = '1.0'
_GODINA = '2026'
_PLUGIN_DESCRIPTION = _('Movies and TV series from the online catalogue')
_FAV_FILE = 'moviebrowser_favorites.txt'
_FOLDER_NAME = 'MovieBrowser'
# Ends with "/" however the framework's plugin folder ends: image paths are
# joined to it both with and without one.
_PLUGIN_PATH = os.path.join(resolveFilename(SCOPE_PLUGINS),
                            'Extensions/moviebrowser/')

DEFAULT_SERVER = 'http://127.0.0.1:8750/'

LANGUAGES = [('donttranslate', _("Don't translate")), ('en', 'English'),
             ('de', 'Deutsch'), ('fr', 'Francais'), ('hr', 'Hrvatski'),
             ('es', 'Espanol')]

if not hasattr(config.plugins, 'ziruzududi'):
    config.plugins.ziruzududi = ConfigSubsection()
    _section = config.plugins.ziruzududi
    _section.server = ConfigText(default=DEFAULT_SERVER)
    _section.TempPath = ConfigText(default=tempfile.gettempdir() +
                                   '/moviebrowser/')
    _section.caching = ConfigYesNo(default=True)
    _section.downloadpath = ConfigText(default=tempfile.gettempdir() + '/')
    _section.FavoritePath = ConfigText(default='/etc/vesta2/')
    _section.makebackups = ConfigYesNo(default=False)
    _section.backuppath = ConfigText(default='/home/root/')
    _section.ShowDonationMessage = ConfigYesNo(default=False)
    _section.translatetolang = ConfigSelection(choices=LANGUAGES,
                                               default='donttranslate')


def server_base():
    """The catalogue's root address, ending with "/"."""
    try:
        base = config.plugins.ziruzududi.server.value.strip()
    except Exception:
        base = ''
    base = base or DEFAULT_SERVER
    return base if base.endswith('/') else base + '/'


def api_base():
    return server_base() + 'api/v2/'


def unwatched_image():
    return _PLUGIN_PATH + 'skin/images/unwatched.png'


_TLD = server_base()
_TLD2 = _TLD + 'covers/'
_TLD_API = api_base()


class QTVconfig(Screen):
    """The settings screen: up/down choose an entry, left/right/OK change
    it (OK opens the keyboard for texts), green saves, red or Exit drop the
    changes."""

    skin = """
<screen name="QTVconfig" position="center,center" size="1200,720" title="Settings" backgroundColor="#1a1a24">
	<widget name="config" position="30,30" size="1140,580" font="Regular;30" itemHeight="50" />
	<widget name="key_red" position="30,650" size="300,40" font="Regular;28" foregroundColor="#dc3c32" />
	<widget name="key_green" position="360,650" size="300,40" font="Regular;28" foregroundColor="#46be5a" />
</screen>"""

    FOLDERS = ('TempPath', 'downloadpath', 'FavoritePath', 'backuppath')

    def __init__(self, session):
        Screen.__init__(self, session)
        section = config.plugins.ziruzududi
        self.entries = [
            (_('Catalogue service address'), 'server'),
            (_('Folder for temporary files'), 'TempPath'),
            (_('Keep downloaded covers'), 'caching'),
            (_('Folder of the cover cache'), 'downloadpath'),
            (_('Folder of the favourites file'), 'FavoritePath'),
            (_('Back up the favourites'), 'makebackups'),
            (_('Backup folder'), 'backuppath'),
            (_('Donation message on exit'), 'ShowDonationMessage'),
            (_('Translate descriptions to'), 'translatetolang'),
        ]
        self.elements = [getattr(section, key) for _t, key in self.entries]
        self['config'] = MenuList(self.rows())
        self['key_red'] = Label(_('Cancel'))
        self['key_green'] = Label(_('Save'))
        self['actions'] = ActionMap(
            ['SetupActions', 'ColorActions', 'OkCancelActions'],
            {'up': self.keyUp, 'down': self.keyDown, 'left': self.keyLeft,
             'right': self.keyRight, 'ok': self.keyOk, 'green': self.keySave,
             'red': self.keyCancel, 'cancel': self.keyCancel}, -2)
        self.onLayoutFinish.append(lambda: self.setTitle(
            _PLUGIN_NAME + ' - ' + _('Settings')))

    def rows(self):
        return [(title + ': ' + element.getText(), key)
                for (title, key), element in zip(self.entries, self.elements)]

    def refresh(self):
        index = self['config'].getSelectedIndex()
        self['config'].setList(self.rows())
        self['config'].moveToIndex(index)

    def current(self):
        index = self['config'].getSelectedIndex()
        return self.entries[index][1], self.elements[index]

    def keyUp(self):
        self['config'].up()

    def keyDown(self):
        self['config'].down()

    def change(self, key):
        name, element = self.current()
        if isinstance(element, ConfigText):
            if key == 'ok':
                self.session.openWithCallback(
                    self.textEntered, VirtualKeyBoard,
                    title=self.entries[self['config'].getSelectedIndex()][0],
                    text=element.value)
            return
        if name == 'translatetolang':
            codes = [code for code, _text in LANGUAGES]
            at = codes.index(element.value) if element.value in codes else 0
            step = -1 if key == 'left' else 1
            element.value = codes[(at + step) % len(codes)]
        else:
            element.value = not element.value
        self.refresh()

    def keyLeft(self):
        self.change('left')

    def keyRight(self):
        self.change('right')

    def keyOk(self):
        self.change('ok')

    def textEntered(self, text=None):
        if text is None:
            return
        name, element = self.current()
        text = text.strip()
        if name == 'server' and not text.startswith(('http://', 'https://')):
            self.session.open(MessageBox, _('The address must begin with '
                                            'http:// or https://'),
                              MessageBox.TYPE_ERROR)
            return
        if name in self.FOLDERS:
            if not text.startswith('/'):
                self.session.open(MessageBox, _('A folder must be an '
                                                'absolute path'),
                                  MessageBox.TYPE_ERROR)
                return
            if not text.endswith('/'):
                text += '/'
        element.value = text
        self.refresh()

    def keySave(self):
        for element in self.elements:
            element.save()
        config_module.configfile.save()
        self.close(True)

    def keyCancel(self):
        for element in self.elements:
            element.cancel()
        self.close(False)


# The screen above edits through more of the settings tree and of the menu
# list than every framework offers (entry texts, saving, cursor moves).
# Where one of them is missing, the Menu key shows a notice instead.
EDITING = hasattr(config_module, 'configfile') and all(
    hasattr(cls, name) for cls, name in (
        (ConfigText, 'getText'), (ConfigText, 'save'), (ConfigText, 'cancel'),
        (MenuList, 'getSelectedIndex'), (MenuList, 'moveToIndex'),
        (MenuList, 'setList'), (MenuList, 'up'), (MenuList, 'down')))

if not EDITING:
    class QTVconfig(MessageBox):  # noqa: F811
        def __init__(self, session):
            MessageBox.__init__(
                self, session,
                _('The settings cannot be changed here: the framework of this '
                  'box offers no settings editing.'), MessageBox.TYPE_INFO)
