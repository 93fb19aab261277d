"""Contract double of the tuneDeck package module: `_` and nothing more.
Texts are looked up in the plugin folder's own catalogue; every call is
recorded in `calls`."""
import gettext
import os

calls = []
_catalogue = gettext.translation(
    'tuneDeck', os.path.join(os.path.dirname(os.path.abspath(__file__)),
                             'locale'), fallback=True)


def _(text):
    calls.append(text)
    return _catalogue.gettext(text)
