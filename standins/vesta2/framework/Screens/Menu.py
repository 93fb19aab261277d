"""The box's main menu: the entries that plugins add to "mainmenu" and the
plugins that have a place in the plugin or extensions menu."""
from Components.ActionMap import ActionMap
from Components.Label import Label
from Components.MenuList import MenuList
from Plugins.Plugin import PluginDescriptor
from Screens.Screen import Screen


def main_menu_entries(component):
    """(text, function of the session) rows, as the main menu shows them."""
    rows = [(e[0], e[1]) for e in component.menuEntries('mainmenu')]
    for p in component.getPlugins([PluginDescriptor.WHERE_PLUGINMENU,
                                   PluginDescriptor.WHERE_EXTENSIONSMENU]):
        rows.append((p.name, lambda session, p=p: p(session=session)))
    return rows


class MainMenu(Screen):
    skin = """
    <screen name="MainMenu" position="center,center" size="700,500" title="Main menu">
      <widget name="menu" position="20,20" size="660,400"/>
      <widget name="hint" position="20,430" size="660,40" font="Regular;22"/>
    </screen>"""

    def __init__(self, session, entries):
        Screen.__init__(self, session)
        self["menu"] = MenuList(list(entries))
        self["hint"] = Label("OK opens the entry")
        self["actions"] = ActionMap(["OkCancelActions", "DirectionActions"], {
            "ok": self.ok,
            "cancel": lambda: None,
            "up": self["menu"].up,
            "down": self["menu"].down,
        }, -1)
        self.setTitle("Main menu")

    def ok(self):
        cur = self["menu"].getCurrent()
        if cur is not None:
            cur[1](self.session)
