"""A settings list: rows (text, element) edited with left/right."""
from Components.ActionMap import ActionMap
from Components.MenuList import MenuList


class ConfigList(MenuList):
    def __init__(self, list, session=None):
        MenuList.__init__(self, list, enableWrapAround=True)
        self.session = session

    def getCurrentElement(self):
        cur = self.getCurrent()
        return cur[1] if cur else None

    def handleKey(self, key):
        element = self.getCurrentElement()
        if element is not None:
            element.handleKey(key)
            self.updateList(self.list)


class ConfigListScreen(object):
    """Mix-in for screens with a "config" list: left/right change the
    current setting, keySave stores all, keyCancel drops the changes."""

    def __init__(self, list, session=None, on_change=None):
        self["config"] = ConfigList(list, session=session)
        self.onChangedEntry = []
        self._on_change = on_change
        self["config_actions"] = ActionMap(["SetupActions"], {
            "left": self.keyLeft, "right": self.keyRight}, -2)

    def keyLeft(self):
        self["config"].handleKey('left')
        self._changed()

    def keyRight(self):
        self["config"].handleKey('right')
        self._changed()

    def _changed(self):
        if self._on_change:
            self._on_change()
        for fn in self.onChangedEntry:
            fn()

    def saveAll(self):
        from Components.config import configfile
        for row in self["config"].list:
            row[1].save()
        configfile.save()

    def keySave(self):
        self.saveAll()
        self.close()

    def cancelAll(self):
        for row in self["config"].list:
            row[1].cancel()

    def keyCancel(self):
        self.cancelAll()
        self.close()
