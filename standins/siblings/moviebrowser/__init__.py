"""Movie browser package: the translation function of its texts."""
import gettext
import os

DOMAIN = 'moviebrowser'
LOCALE_DIR = os.path.join(os.path.dirname(os.path.abspath(__file__)),
                          'locale')
gettext.bindtextdomain(DOMAIN, LOCALE_DIR)


def _(text):
    """Text in the box's language (from the locale folder of the plugin);
    the text itself when there is no translation."""
    return gettext.dgettext(DOMAIN, text) or text
