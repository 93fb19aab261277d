"""Stand-in of the image information screen."""
from Screens.Recorded import screen

QTVinfo = screen('QTVinfo', 'Image information.')
