"""Pictures for lists and pixmap widgets."""
import vesta

_cache = {}


def LoadPixmap(path, desktop=None, cached=False):
    """The picture in the file, or None (logged) when it cannot be read."""
    if cached and path in _cache:
        return _cache[path]
    pic = vesta.loadPic(path)
    if cached and pic is not None:
        _cache[path] = pic
    return pic
