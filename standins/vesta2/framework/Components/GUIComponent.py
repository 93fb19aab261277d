"""Base of every widget that a layout places with name=."""


class eWidget(object):
    """The drawn counterpart of a widget, made when its screen is laid out."""

    def __init__(self, component, skin):
        self.component = component
        self.skin = skin
        self.visible = True

    def show(self):
        self.visible = True

    def hide(self):
        self.visible = False

    def isVisible(self):
        return self.visible

    def position(self):
        return self.skin.position

    def size(self):
        return self.skin.size


class GUIComponent(object):
    SKIN_ATTR = 'name'
    instance_class = eWidget

    def __init__(self):
        self.instance = None
        self.skin = None
        self.screen = None
        self.name = None
        self._visible = True

    def attach(self, screen, name):
        self.screen, self.name = screen, name

    def check_ui(self, what):
        import vesta
        vesta.getLoop().check_thread('%s.%s' % (type(self).__name__, what))

    def applySkin(self, skin):
        """Makes the instance from the layout's widget."""
        self.skin = skin
        self.instance = self.instance_class(self, skin)
        if not self._visible:
            self.instance.hide()
        self.postWidgetCreate(self.instance)

    def postWidgetCreate(self, instance):
        pass

    def show(self):
        self.check_ui('show')
        self._visible = True
        if self.instance is not None:
            self.instance.show()

    def hide(self):
        self.check_ui('hide')
        self._visible = False
        if self.instance is not None:
            self.instance.hide()

    @property
    def visible(self):
        if self.instance is not None:
            return self.instance.visible
        return self._visible

    def setVisible(self, visible):
        if visible:
            self.show()
        else:
            self.hide()

    def execBegin(self):
        pass

    def execEnd(self):
        pass

    def destroy(self):
        self.instance = None
