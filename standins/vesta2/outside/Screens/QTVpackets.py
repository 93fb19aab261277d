"""Stand-in of the most-used plugins download screen."""
from Screens.Recorded import screen

QTVpackets = screen('QTVpackets', 'Most used plugins.')
