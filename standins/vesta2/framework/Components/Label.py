"""Text widgets."""
from Components.GUIComponent import GUIComponent, eWidget


class eLabel(eWidget):
    def __init__(self, component, skin):
        eWidget.__init__(self, component, skin)
        self.text = component.text

    def setText(self, text):
        self.component.setText(text)

    def getText(self):
        return self.component.text


def _check_text(text):
    if not isinstance(text, str):
        raise TypeError('label text must be str, not %s' % type(text).__name__)
    return text


class Label(GUIComponent):
    instance_class = eLabel

    def __init__(self, text=''):
        GUIComponent.__init__(self)
        self.text = _check_text(text)
        self.onChanged = []

    def setText(self, text):
        self.check_ui('setText')
        self.text = _check_text(text)
        if self.instance is not None:
            self.instance.text = text
        self._check_fit()
        for fn in list(self.onChanged):
            fn()

    def getText(self):
        return self.text

    def postWidgetCreate(self, instance):
        self._check_fit()

    def _check_fit(self):
        """Warns of a text the layout cannot show whole."""
        import skin
        if not skin.LAYOUT_CHECKS or self.skin is None or not self.skin.size:
            return
        where = 'screen %s widget %s' % (getattr(self.screen, 'skinName', '?'), self.name)
        size = [v if isinstance(v, int) else None for v in self.skin.size]
        skin.check_text(where, self.text, self.skin.attrs, size)


class ScrollLabel(Label):
    """A label whose text scrolls page by page."""

    def __init__(self, text=''):
        Label.__init__(self, text)
        self.first_line = 0

    def setText(self, text):
        Label.setText(self, text)
        self.first_line = 0

    def _check_fit(self):
        pass  # scrolls a page at a time

    def appendText(self, text):
        Label.setText(self, self.text + _check_text(text))

    def _page(self):
        if self.skin is not None and self.skin.size and isinstance(self.skin.size[1], int):
            return max(1, self.skin.size[1] // 30)
        return 10

    def pageUp(self):
        self.first_line = max(0, self.first_line - self._page())

    def pageDown(self):
        lines = self.text.count('\n') + 1
        self.first_line = max(0, min(lines - 1, self.first_line + self._page()))

    def lastPage(self):
        lines = self.text.count('\n') + 1
        self.first_line = max(0, lines - self._page())

    def visibleLines(self):
        return self.text.split('\n')[self.first_line:self.first_line + self._page()]
