"""Stand-in of the Lagune skin's settings.

Reader().getActiveUi() answers ACTIVE_UI: False when Lagune is not the
skin in use, otherwise the name of its active layout.
"""
from Screens.Recorded import screen

ACTIVE_UI = False


class Reader(object):
    def getActiveUi(self):
        return ACTIVE_UI


LaguneSetup = screen('LaguneSetup', 'Lagune skin settings.')
