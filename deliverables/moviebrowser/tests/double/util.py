"""Contract double of util: buildListWithImage, resizePic and gTranslate,
nothing more.

A row has 18 positions: 0 the picture, then the texts the screens read by
position. A paging row ("id_next" or "id_previous" as id or icon) carries
its label at positions 1 to 3 and the marker at position 16, where the
list screens look for it.
"""
import os

import Image
from Tools.LoadPixmap import LoadPixmap

import recorder

ROW_SIZE = 18
KIND = 16
PAGING = ('id_next', 'id_previous')


def _utf8(value):
    if isinstance(value, unicode):
        return value.encode('utf-8')
    return value


def _picture(path):
    if path and os.path.isfile(path):
        return LoadPixmap(path=path, cached=True)
    return None


def buildListWithImage(image, title, id, icon=''):
    recorder.record('util.buildListWithImage', image, title, id, icon)
    image, title, id, icon = [_utf8(v) for v in (image, title, id, icon)]
    row = [None] + [''] * (ROW_SIZE - 1)
    kind = id if id in PAGING else icon if icon in PAGING else None
    if kind:
        label = title or image
        row[1:4] = [label, label, label]
        row[KIND] = kind
    else:
        row[0:4] = [_picture(image), title, id, icon]
        row[KIND] = id
    return tuple(row)


def resizePic(path, width):
    """Scales the picture file to the width in place (aspect kept)."""
    recorder.record('util.resizePic', path, width)
    picture = Image.open(path)
    old_w, old_h = picture.size
    height = max(1, int(round(old_h * int(width) / float(old_w))))
    picture = picture.resize((int(width), height), Image.BILINEAR)
    if picture.mode not in ('L', 'RGB'):
        picture = picture.convert('RGB')
    kind = 'PNG' if path.lower().endswith('.png') else 'JPEG'
    picture.save(path, kind)
    return path


def gTranslate(text, source, target):
    """A marked "translation": "[target] text"."""
    recorder.record('util.gTranslate', text, source, target)
    return '[%s] %s' % (_utf8(target), _utf8(text))
