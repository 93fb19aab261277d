"""Contract double of the movie browser's package module: `_` and nothing
more. Texts are looked up in the plugin folder's own catalogue, as the
box's package does."""
import gettext
import os

import recorder

gettext.bindtextdomain('moviebrowser', os.path.join(
    os.path.dirname(os.path.abspath(__file__)), 'locale'))


def _(text):
    recorder.record('_', text)
    return gettext.dgettext('moviebrowser', text) or text
