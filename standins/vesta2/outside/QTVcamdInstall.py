"""Stand-in of the softcam installer plugin module."""
from Screens.Recorded import screen

QTVcamdInstall = screen('QTVcamdInstall', 'Softcam installer.')
