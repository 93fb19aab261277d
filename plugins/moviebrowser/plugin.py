"""Registers the movie browser with the framework."""
from Plugins.Plugin import PluginDescriptor

from . import _
import settings


def main(session, **kwargs):
    import main as browser
    session.open(browser.QTVcategories)


def Plugins(**kwargs):
    return [PluginDescriptor(
        name=settings._PLUGIN_NAME,
        description=_('Movies and TV series from the online catalogue'),
        where=[PluginDescriptor.WHERE_PLUGINMENU,
               PluginDescriptor.WHERE_EXTENSIONSMENU],
        icon='skin/images/id_roll.png', fnc=main)]
