"""List source: rows (tuples) shown by a Listbox renderer with a template."""
from Components.ListModel import ListModel
from Components.Sources.Source import Source


class List(ListModel, Source):
    def __init__(self, list=None, enableWrapAround=False, item_height=25, fonts=None):
        Source.__init__(self)
        ListModel.__init__(self, [] if list is None else list, enableWrapAround)
        self.item_height = item_height
        self.fonts = fonts or []

    def applySkin(self, skin):
        Source.applySkin(self, skin)
        if skin.render not in (None, 'Listbox'):
            raise_skin('list %s: render="%s" cannot show a list' % (self.name, skin.render))
        self.template = skin.template
        self._check('layout')

    def entry_changed(self, index):
        self._check('entry_changed')

    def modifyEntry(self, index, entry):
        self.list[index] = entry
        self._check('modifyEntry')

    @property
    def current(self):
        return self.getCurrent()


def raise_skin(text):
    from skin import SkinError
    raise SkinError(text)
