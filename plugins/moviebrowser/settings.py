"""Identity, service addresses and user settings of the movie browser.

The settings live under config.plugins.ziruzududi. The catalogue address is
one of them ("server"), so a box is pointed at another service from the
settings screen; the module constants below are taken from it at import.
"""
import tempfile

from Components.config import (config, ConfigSelection, ConfigSubsection,
                               ConfigText, ConfigYesNo)
from Tools.Directories import resolveFilename, SCOPE_PLUGINS

from . import _

_PLUGIN_NAME = 'MovieBrowser'
_PLUGIN_VERSION = '1.0'
_GODINA = '2026'
_PLUGIN_DESCRIPTION = _('Movies and TV series from the online catalogue')
_FAV_FILE = 'moviebrowser_favorites.txt'
_FOLDER_NAME = 'MovieBrowser'
# Ends with "/": image paths are joined to it both with and without one.
_PLUGIN_PATH = resolveFilename(SCOPE_PLUGINS) + 'Extensions/moviebrowser/'

DEFAULT_SERVER = 'http://127.0.0.1:8750/'

LANGUAGES = [('donttranslate', _("Don't translate")), ('en', 'English'),
             ('de', 'Deutsch'), ('fr', 'Francais'), ('hr', 'Hrvatski'),
             ('es', 'Espanol')]

if not hasattr(config.plugins, 'ziruzududi'):
    config.plugins.ziruzududi = ConfigSubsection()
    _section = config.plugins.ziruzududi
    _section.server = ConfigText(default=DEFAULT_SERVER, fixed_size=False)
    _section.TempPath = ConfigText(default=tempfile.gettempdir() +
                                   '/moviebrowser/', fixed_size=False)
    _section.caching = ConfigYesNo(default=True)
    _section.downloadpath = ConfigText(default=tempfile.gettempdir() + '/',
                                       fixed_size=False)
    _section.FavoritePath = ConfigText(default='/etc/vesta2/',
                                       fixed_size=False)
    _section.makebackups = ConfigYesNo(default=False)
    _section.backuppath = ConfigText(default='/home/root/', fixed_size=False)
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

from QTVconfig import QTVconfig  # noqa: E402  (needs the entries above)
