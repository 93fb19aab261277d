"""Base of data sources that a layout shows with source= and a renderer."""


class Source(object):
    SKIN_ATTR = 'source'

    def __init__(self):
        self.skin = None
        self.screen = None
        self.name = None
        self.onChanged = []

    def attach(self, screen, name):
        self.screen, self.name = screen, name

    def applySkin(self, skin):
        self.skin = skin

    def changed(self):
        for fn in list(self.onChanged):
            fn()

    def execBegin(self):
        pass

    def execEnd(self):
        pass

    def destroy(self):
        pass
