"""Plugin descriptors: how a plugin tells the framework where it appears."""


class PluginDescriptor(object):
    WHERE_EXTENSIONSMENU = 0
    WHERE_MAINMENU = 1
    WHERE_PLUGINMENU = 2
    WHERE_MOVIELIST = 3
    WHERE_MENU = 4
    WHERE_NETWORKSETUP = 5
    WHERE_SESSIONSTART = 6
    WHERE_AUTOSTART = 7
    WHERE_WIZARD = 8
    WHERE_FILESCAN = 9
    WHERE_EVENTINFO = 10
    WHERE_SOFTWAREMANAGER = 11

    def __init__(self, name='Plugin', where=None, description='', icon=None, fnc=None,
                 wakeupfnc=None, needsRestart=None, internal=False, weight=0):
        if where is None:
            where = []
        self.where = list(where) if isinstance(where, (list, tuple)) else [where]
        for w in self.where:
            if not isinstance(w, int) or not 0 <= w <= 11:
                raise ValueError('unknown plugin place %r' % (w,))
        if fnc is not None and not callable(fnc):
            raise TypeError('fnc must be callable')
        self.name = name
        self.description = description
        self.icon = icon
        self.fnc = fnc
        self.wakeupfnc = wakeupfnc
        self.needsRestart = needsRestart
        self.internal = internal
        self.weight = weight
        self.path = None

    def __call__(self, *args, **kwargs):
        if self.fnc is None:
            raise TypeError('plugin %s has no function' % self.name)
        return self.fnc(*args, **kwargs)

    def updateIcon(self, path):
        self.path = path

    def __repr__(self):
        return '<PluginDescriptor %s where=%r>' % (self.name, self.where)
