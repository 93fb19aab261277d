"""The keys of an on-screen keyboard: rows of keys with one selected, moved
by the arrow keys. Each key is (label, what it does, width in units); the
widest row sets the unit, so rows of fewer units are centred."""
from Components.GUIComponent import GUIComponent, eWidget

# Row and column gaps between keys, in pixels of the widget.
GAP = 6


class KeyGrid(GUIComponent):
    instance_class = eWidget

    def __init__(self, rows, row=0, column=0):
        GUIComponent.__init__(self)
        if not rows or not all(rows):
            raise ValueError('a key grid needs keys in every row')
        self.rows = [list(r) for r in rows]
        self.row, self.column = row, column
        self.shifted = False

    # -- the selection ----------------------------------------------------
    def current(self):
        return self.rows[self.row][self.column]

    def label(self, key):
        text = key[0]
        return text.upper() if self.shifted and len(text) == 1 else text

    def select(self, what):
        """Puts the selection on the first key that does `what`."""
        for r, keys in enumerate(self.rows):
            for c, key in enumerate(keys):
                if key[1] == what:
                    self.row, self.column = r, c
                    return
        raise ValueError('no key does %r' % (what,))

    def left(self):
        self.column = (self.column - 1) % len(self.rows[self.row])

    def right(self):
        self.column = (self.column + 1) % len(self.rows[self.row])

    def up(self):
        self._to_row((self.row - 1) % len(self.rows))

    def down(self):
        self._to_row((self.row + 1) % len(self.rows))

    def _to_row(self, row):
        """To the key of the other row that lies under the middle of the
        selected one."""
        start, width = self._span(self.row, self.column)
        middle = start + width / 2.0
        at = 0
        for c, key in enumerate(self.rows[row]):
            s, w = self._span(row, c)
            at = c
            if middle < s + w:
                break
        self.row, self.column = row, at

    # -- geometry ---------------------------------------------------------
    def _units(self, row):
        return sum(k[2] for k in self.rows[row])

    def _span(self, row, column):
        """Start and width of a key, in units, with the row centred on the
        widest row."""
        widest = max(self._units(r) for r in range(len(self.rows)))
        start = (widest - self._units(row)) / 2.0
        start += sum(k[2] for k in self.rows[row][:column])
        return start, self.rows[row][column][2]

    def boxes(self, width, height):
        """[(x, y, w, h, label, selected)] of every key in a widget of
        width x height."""
        widest = max(self._units(r) for r in range(len(self.rows)))
        unit = float(width) / widest
        pitch = float(height) / len(self.rows)
        out = []
        for r, keys in enumerate(self.rows):
            for c, key in enumerate(keys):
                start, units = self._span(r, c)
                x = int(round(start * unit))
                y = int(round(r * pitch))
                w = int(round((start + units) * unit)) - x - GAP
                h = int(round((r + 1) * pitch)) - y - GAP
                out.append((x, y, w, h, self.label(key), (r, c) == (self.row, self.column)))
        return out
