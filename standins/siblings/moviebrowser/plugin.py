"""Registers the movie browser with the framework."""
from Plugins.Plugin import PluginDescriptor

from . import _
import settings


def main(session, **kwargs):
    import main as browser
    session.open(browser.QTVcategories)


def menu(menuid, **kwargs):
    """The entry in the framework's main menu."""
    if menuid == 'mainmenu':
        return [(_(settings._PLUGIN_NAME), main, 'moviebrowser', 4)]
    return []


def Plugins(**kwargs):
    return [PluginDescriptor(
        name=settings._PLUGIN_NAME,
        description=_('Movies and TV series from the online catalogue'),
        where=PluginDescriptor.WHERE_MENU, fnc=menu)]
