"""tuneDeck plugin package: the translation function of its texts."""
import gettext
import os

PLUGIN_PATH = os.path.dirname(os.path.abspath(__file__))
DOMAIN = 'tuneDeck'

# The catalogue follows LANGUAGE / LC_ALL / LC_MESSAGES / LANG; without a
# catalogue for the language the texts stay as written.
_catalogue = gettext.translation(DOMAIN, os.path.join(PLUGIN_PATH, 'locale'),
                                 fallback=True)


def _(text):
    return _catalogue.gettext(text)
