"""Selection logic shared by list sources and list widgets."""
import vesta


class ListModel(object):
    def __init__(self, entries, wrap):
        self.list = self._own(entries)
        self._index = 0
        self.wrap = wrap
        self.onSelectionChanged = []
        self.template = None

    @staticmethod
    def _own(entries):
        if entries is None:
            return []
        if not isinstance(entries, list):
            raise TypeError('a list widget shows a list, not %s' % type(entries).__name__)
        return entries

    def _check(self, what):
        vesta.getLoop().check_thread('%s.%s' % (type(self).__name__, what))
        if self.template is not None:
            for entry in self.list:
                self.template.check_entry(entry, 'list %s' % self.name)
        self._check_fit()

    def _check_fit(self):
        """Warns of rows whose texts the layout cannot show whole."""
        import skin
        layout = getattr(self, 'skin', None)
        if layout is None or not skin.LAYOUT_CHECKS:
            return
        where = 'screen %s list %s' % (getattr(getattr(self, 'screen', None), 'skinName', '?'),
                                       self.name)
        if self.template is not None:
            for entry in self.list:
                skin.check_row(self.template, entry, where)
            return
        if not layout.size or not all(isinstance(v, int) for v in layout.size):
            return
        try:
            height = int(layout.attrs.get('itemHeight', 30))
        except ValueError:
            height = 30
        for entry in self.list:
            text = entry[0] if isinstance(entry, (tuple, list)) and entry else entry
            if isinstance(text, basestring):
                skin.check_text(where, text, layout.attrs, (layout.size[0] - 16, height),
                                wrap=False)

    def _selection_changed(self):
        for fn in list(self.onSelectionChanged):
            fn()

    def _clamp(self, index):
        if not self.list:
            return 0
        return max(0, min(int(index), len(self.list) - 1))

    # -- content ---------------------------------------------------------
    def setList(self, entries):
        """New content; the cursor goes to the first row."""
        self.list = self._own(entries)
        self._index = 0
        self._check('setList')
        self._selection_changed()

    def updateList(self, entries):
        """New content keeping the cursor where it was (if still in range)."""
        self.list = self._own(entries)
        self._index = self._clamp(self._index)
        self._check('updateList')
        self._selection_changed()

    def count(self):
        return len(self.list)

    def getCurrent(self):
        if 0 <= self._index < len(self.list):
            return self.list[self._index]
        return None

    # -- cursor ----------------------------------------------------------
    def getIndex(self):
        return self._index

    def setIndex(self, index):
        """Moves the cursor (clamped to the rows) and reports a selection
        change, also when the row stays the same."""
        vesta.getLoop().check_thread('%s.index' % type(self).__name__)
        self._index = self._clamp(index)
        self._selection_changed()

    index = property(getIndex, setIndex)

    def getSelectedIndex(self):
        return self._index if self.list else -1

    getSelectionIndex = getSelectedIndex

    def moveToIndex(self, index):
        self.setIndex(index)

    def _step(self, delta, wrap=None):
        vesta.getLoop().check_thread('%s.move' % type(self).__name__)
        n = len(self.list)
        if n == 0:
            return
        new = self._index + delta
        if self.wrap if wrap is None else wrap:
            new %= n
        else:
            new = max(0, min(new, n - 1))
        if new != self._index:
            self._index = new
            self._selection_changed()

    def up(self):
        self._step(-1)

    def down(self):
        self._step(1)

    selectPrevious = up
    selectNext = down

    # A page turn stops at the first or last row, wrap-around or not.
    def pageUp(self):
        self._step(-self.page_rows(), wrap=False)

    def pageDown(self):
        self._step(self.page_rows(), wrap=False)

    def top(self):
        if self.list:
            self.setIndex(0)

    def bottom(self):
        if self.list:
            self.setIndex(len(self.list) - 1)

    def page_rows(self):
        skin = getattr(self, 'skin', None)
        if skin is not None and skin.size and isinstance(skin.size[1], int):
            height = self.template.item_height if self.template else 25
            return max(1, skin.size[1] // max(1, height))
        return 10
