"""Contract double of pinit: globalconfig() and nothing more."""
import recorder


def globalconfig():
    recorder.record('pinit.globalconfig')
    return ('MovieBrowser', 'https://donate.double.example/', '1.0')
