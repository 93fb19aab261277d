"""Contract double of settings: the identity constants, the settings
screen and the config.plugins.ziruzududi entries that the list screens
read, with fixed values.

"server" is the double's own entry: the address of the sample service
that the fixed rows' cover, detail and trailer addresses point at (the
harness sets it to the service of the test run).
"""
import os
import tempfile

from Components.ActionMap import ActionMap
from Components.config import (config, ConfigSelection, ConfigSubsection,
                               ConfigText, ConfigYesNo)
from Components.Label import Label
from Screens.Screen import Screen
from Tools.Directories import resolveFilename, SCOPE_PLUGINS

_PLUGIN_NAME = 'MovieBrowser'
_PLUGIN_VERSION = '1.0'
_GODINA = '2026'
_PLUGIN_DESCRIPTION = 'Movies and TV series from the online catalogue'
_FAV_FILE = 'moviebrowser_favorites.txt'
_FOLDER_NAME = 'MovieBrowser'
_PLUGIN_PATH = os.path.join(resolveFilename(SCOPE_PLUGINS),
                            'Extensions/moviebrowser/')

if not hasattr(config.plugins, 'ziruzududi'):
    config.plugins.ziruzududi = ConfigSubsection()
    _section = config.plugins.ziruzududi
    _section.server = ConfigText(default='http://127.0.0.1:9/')
    _section.TempPath = ConfigText(default=tempfile.gettempdir() + '/double/')
    _section.caching = ConfigYesNo(default=True)
    _section.downloadpath = ConfigText(default=tempfile.gettempdir() + '/')
    _section.FavoritePath = ConfigText(default='/etc/vesta2/')
    _section.makebackups = ConfigYesNo(default=False)
    _section.backuppath = ConfigText(default='/home/root/')
    _section.ShowDonationMessage = ConfigYesNo(default=False)
    _section.translatetolang = ConfigSelection(
        choices=[('donttranslate', 'no'), ('en', 'en'), ('de', 'de')],
        default='donttranslate')


def server_base():
    base = config.plugins.ziruzududi.server.value
    return base if base.endswith('/') else base + '/'


_TLD = server_base()
_TLD2 = _TLD + 'covers/'
_TLD_API = _TLD + 'api/v2/'


class QTVconfig(Screen):
    """A settings screen that shows one line and closes on OK or Exit."""
    skin = """
<screen name="QTVconfig" position="center,center" size="900,200" title="Settings">
	<widget name="text" position="20,20" size="860,160" font="Regular;28" />
</screen>"""

    def __init__(self, session):
        Screen.__init__(self, session)
        self['text'] = Label('Settings of the contract double')
        self['actions'] = ActionMap(['OkCancelActions'],
                                    {'ok': self.close, 'cancel': self.close},
                                    -1)
