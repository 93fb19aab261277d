"""Base class of every screen."""
import skin as skin_reader
import vesta
from Components.ActionMap import ActionMap


class eWindow(object):
    """The drawn window of a laid-out screen."""

    def __init__(self, screen, layout):
        self.screen = screen
        self.layout = layout
        self.title = layout.title if layout is not None else ''
        self.visible = False

    def setTitle(self, title):
        self.title = title

    def getTitle(self):
        return self.title

    def show(self):
        self.visible = True

    def hide(self):
        self.visible = False

    def size(self):
        return self.layout.size if self.layout is not None else None


class Screen(object):
    """A screen: widgets registered with self[name] = widget, placed by the
    layout text in `skin`; opened and closed through its session."""

    skin = None
    # A screen without widgets of its own may have no layout at all.
    needs_layout = True

    def __init__(self, session, parent=None):
        self.session = session
        self.parent = parent
        if 'skinName' not in self.__dict__:
            self.skinName = self.__class__.__name__
        self.onLayoutFinish = []
        self.onShow = []
        self.onShown = []
        self.onHide = []
        self.onClose = []
        self.onExecBegin = []
        self.onExecEnd = []
        self.onFirstExecBegin = []
        self.instance = None
        self.shown = False
        self.execing = False
        self.callback = None
        self.layout = None
        self.closed = False
        self._order = []
        self._widgets = {}
        self._title = None
        self._first_exec = True

    # -- widgets ---------------------------------------------------------
    def __setitem__(self, name, widget):
        if not isinstance(name, str):
            raise TypeError('widget names are str, not %s' % type(name).__name__)
        if self.layout is not None:
            raise RuntimeError('screen %s: widget %s registered after the layout was made' %
                               (self.skinName, name))
        if not hasattr(widget, 'attach'):
            raise TypeError('screen %s: %r is not a widget' % (self.skinName, widget))
        if name not in self._widgets:
            self._order.append(name)
        self._widgets[name] = widget
        widget.attach(self, name)

    def __getitem__(self, name):
        return self._widgets[name]

    def __contains__(self, name):
        return name in self._widgets

    def __delitem__(self, name):
        del self._widgets[name]
        self._order.remove(name)

    def keys(self):
        return list(self._order)

    def get(self, name, default=None):
        return self._widgets.get(name, default)

    def actionMaps(self):
        return [self._widgets[n] for n in self._order if isinstance(self._widgets[n], ActionMap)]

    # -- title -----------------------------------------------------------
    def setTitle(self, title):
        self._title = title
        if self.instance is not None:
            self.instance.setTitle(title)

    def getTitle(self):
        if self._title is not None:
            return self._title
        return self.instance.getTitle() if self.instance is not None else ''

    title = property(getTitle, setTitle)

    # -- layout ----------------------------------------------------------
    def _skin_names(self):
        names = self.skinName if isinstance(self.skinName, (list, tuple)) else [self.skinName]
        names = list(names)
        for cls in type(self).__mro__:
            if cls.__name__ not in names and issubclass(cls, Screen):
                names.append(cls.__name__)
        return names

    def applySkin(self):
        """Reads the layout and checks it against the registered widgets:
        each widget must be placed (name= for widgets, source= for
        sources) and each placed widget must exist."""
        where = 'screen %s' % (self.skinName,)
        text = self.skin
        placed = [n for n in self._order if getattr(self._widgets[n], 'SKIN_ATTR', None)]
        if text is None:
            if placed or self.needs_layout:
                raise skin_reader.SkinError('%s: no layout (skin) for a screen with widgets %s' %
                                            (where, ', '.join(placed) or '(none)'))
            layout = None
        else:
            layout = skin_reader.find_screen(text, self._skin_names(), where)
            size = vesta.getDesktop(0).size()
            desktop = (size.width(), size.height())
            layout = skin_reader.scale(layout, desktop)
            skin_reader.check_geometry(layout, desktop, where)
        if layout is not None:
            for name in placed:
                w = self._widgets[name]
                found = layout.widget(name)
                if found is None:
                    raise skin_reader.SkinError('%s: the layout has no widget %s (%s)' %
                                                (where, name, type(w).__name__))
                attr = 'name' if found.name else 'source'
                if attr != w.SKIN_ATTR:
                    raise skin_reader.SkinError('%s: %s is a %s, placed with %s= instead of %s=' %
                                                (where, name, type(w).__name__, attr, w.SKIN_ATTR))
            for wskin in layout.widgets:
                if wskin.key not in self._widgets and '.' not in wskin.key:
                    raise skin_reader.SkinError('%s: the layout places %s, which the screen '
                                                'does not have' % (where, wskin.key))
        self.layout = layout
        self.instance = eWindow(self, layout)
        if self._title is not None:
            self.instance.setTitle(self._title)
        for name in placed:
            self._widgets[name].applySkin(layout.widget(name))
        for fn in list(self.onLayoutFinish):
            fn()

    # -- life cycle (driven by the session) ------------------------------
    def show(self):
        vesta.getLoop().check_thread('Screen.show')
        if self.layout is None and self.instance is None:
            self.applySkin()
        if self.shown:
            return
        self.shown = True
        self.instance.show()
        for fn in list(self.onShow):
            fn()
        for fn in list(self.onShown):
            fn()

    def hide(self):
        vesta.getLoop().check_thread('Screen.hide')
        if not self.shown:
            return
        self.shown = False
        self.instance.hide()
        for fn in list(self.onHide):
            fn()

    def execBegin(self):
        self.execing = True
        if self._first_exec:
            self._first_exec = False
            for fn in list(self.onFirstExecBegin):
                fn()
        for fn in list(self.onExecBegin):
            fn()
        for name in self._order:
            self._widgets[name].execBegin()

    def execEnd(self):
        self.execing = False
        for fn in list(self.onExecEnd):
            fn()
        for name in self._order:
            self._widgets[name].execEnd()

    def close(self, *retval):
        """Closes the screen; the session hands retval to the callback
        given to openWithCallback."""
        self.session.close(self, *retval)

    def doClose(self):
        self.hide()
        for fn in list(self.onClose):
            fn()
        for name in self._order:
            self._widgets[name].destroy()
        self.closed = True

    def __repr__(self):
        return '<%s screen>' % type(self).__name__
