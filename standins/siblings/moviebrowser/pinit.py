"""Identity of the plugin build: (name, donation address, version)."""
import settings


def globalconfig():
    return (settings._PLUGIN_NAME,
            'https://donate.moviebrowser.example/',
            settings._PLUGIN_VERSION)
