"""Stand-in of the media scanner plugin: main(session) opens its scanner
screen, which records how it was opened."""
from Screens.Recorded import screen

MediaScanner = screen('MediaScanner', 'Looks for packages and media on a storage device.')


def main(session, **kwargs):
    session.open(MediaScanner)
