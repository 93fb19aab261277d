"""Plugin loader: imports each plugin folder as a member of the Plugins
package and collects the descriptors that its Plugins() returns."""
import os
import sys
import traceback

from Plugins.Plugin import PluginDescriptor
from Tools.Directories import SCOPE_PLUGINS, resolveFilename

CATEGORIES = ('Extensions', 'SystemPlugins')
ENTRY_MODULES = ('plugin.py', 'plugin.pyo', 'plugin.pyc', 'plugin.so')


class PluginComponent(object):
    def __init__(self):
        self.plugins = []
        self.errors = []

    def readPluginList(self, directory=None):
        """Imports Plugins.<category>.<folder>.plugin for every folder with
        an entry module; a plugin that fails to load is logged and left
        out."""
        directory = directory or resolveFilename(SCOPE_PLUGINS)
        self.plugins = []
        self.errors = []
        for category in CATEGORIES:
            base = os.path.join(directory, category)
            if not os.path.isdir(base):
                continue
            for folder in sorted(os.listdir(base)):
                path = os.path.join(base, folder)
                if not any(os.path.exists(os.path.join(path, m)) for m in ENTRY_MODULES):
                    continue
                self.loadPlugin(category, folder, path)
        return self.plugins

    def loadPlugin(self, category, folder, path):
        name = 'Plugins.%s.%s.plugin' % (category, folder)
        try:
            module = __import__(name, fromlist=['Plugins'])
            if not hasattr(module, 'Plugins'):
                # A module other plugins import from, without a menu place.
                return []
            found = module.Plugins(path=path)
            if isinstance(found, PluginDescriptor):
                found = [found]
            for d in found:
                if not isinstance(d, PluginDescriptor):
                    raise TypeError('Plugins() returned %r, not PluginDescriptor' % (d,))
                d.path = path
                self.plugins.append(d)
            return found
        except Exception:
            text = traceback.format_exc()
            self.errors.append((name, text))
            sys.stdout.write('[vesta] plugin %s failed to load:\n%s' % (name, text))
            return []

    def getPlugins(self, where):
        where = where if isinstance(where, (list, tuple)) else [where]
        return [p for p in self.plugins if set(p.where) & set(where)]

    def menuEntries(self, menuid):
        """Entries (text, function, identifier, weight) that WHERE_MENU
        plugins add to the menu menuid, sorted by weight."""
        entries = []
        for p in self.getPlugins(PluginDescriptor.WHERE_MENU):
            for entry in p(menuid):
                if not (isinstance(entry, tuple) and len(entry) == 4):
                    raise TypeError('plugin %s: menu entry %r is not (text, function, id, '
                                    'weight)' % (p.name, entry))
                if not callable(entry[1]):
                    raise TypeError('plugin %s: menu entry %r has no function' % (p.name, entry))
                entries.append(entry)
        entries.sort(key=lambda e: e[3])
        return entries


plugins = PluginComponent()
