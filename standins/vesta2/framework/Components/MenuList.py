"""A list widget of menu rows ((text, value) tuples or similar)."""
from Components.GUIComponent import GUIComponent, eWidget
from Components.ListModel import ListModel


class eListbox(eWidget):
    def moveSelectionTo(self, index):
        self.component.moveToIndex(index)

    def getCurrentIndex(self):
        return self.component.getSelectedIndex()

    def setWrapAround(self, wrap):
        self.component.wrap = bool(wrap)

    def setSelectionEnable(self, enabled):
        self.component.selectionEnabled = bool(enabled)


class MenuList(ListModel, GUIComponent):
    instance_class = eListbox

    def __init__(self, list, enableWrapAround=True, content=None):
        GUIComponent.__init__(self)
        ListModel.__init__(self, list, enableWrapAround)
        self.selectionEnabled = True
        self.l = self

    def applySkin(self, skin):
        GUIComponent.applySkin(self, skin)
        self.template = skin.template
        self._check('layout')

    def selectionEnable(self, enabled):
        self.selectionEnabled = bool(enabled)
