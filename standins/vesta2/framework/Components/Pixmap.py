"""Picture widgets."""
import vesta
from Components.GUIComponent import GUIComponent, eWidget


class ePixmap(eWidget):
    def __init__(self, component, skin):
        eWidget.__init__(self, component, skin)
        self.pixmap = None
        self.scale = False
        if skin is not None and skin.attrs.get('pixmap'):
            self.setPixmapFromFile(skin.attrs['pixmap'])

    def setPixmap(self, pixmap):
        vesta.getLoop().check_thread('ePixmap.setPixmap')
        if pixmap is not None and not isinstance(pixmap, vesta.gPixmap):
            raise TypeError('setPixmap needs a picture, not %s' % type(pixmap).__name__)
        self.pixmap = pixmap

    def setPixmapFromFile(self, path):
        vesta.getLoop().check_thread('ePixmap.setPixmapFromFile')
        self.pixmap = vesta.loadPic(path)

    def setScale(self, scale):
        self.scale = bool(scale)

    def setAlphatest(self, mode):
        pass


class Pixmap(GUIComponent):
    instance_class = ePixmap


class MultiPixmap(Pixmap):
    """A pixmap with several pictures chosen by index (pixmaps="a,b,c")."""

    def postWidgetCreate(self, instance):
        self.pixmaps = [p for p in instance.skin.attrs.get('pixmaps', '').split(',') if p]

    def setPixmapNum(self, index):
        if self.instance is not None and 0 <= index < len(self.pixmaps):
            self.instance.setPixmapFromFile(self.pixmaps[index])
