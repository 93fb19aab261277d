"""List rows and picture helpers of the movie browser.

Every row is a tuple of ROW_SIZE positions, read by position:
  0 picture (None without one), 1 title (id of a movie row), 2 id (title
  of a movie row), 3 icon file or the title with year, ... 16 the row kind
  ("id_next" for the paging row; the quality of a movie row), 17 the
  rating in percent.
The menu template shows the picture and position 1, the title lists show
position 3.
"""
import os

import Image
from Tools.LoadPixmap import LoadPixmap

from client import utf8
from gt.core import translate

ROW_SIZE = 18
KIND = 16
PAGING_KINDS = ('id_next', 'id_previous')

# Catalogue fields in row order, positions 1 to 17.
MOVIE_FIELDS = ('id', 'title', 'title_long', 'imdb_code', 'rating', 'year',
                'runtime', 'url', 'yt_trailer_code', 'language', 'cover',
                'summary', 'genres', 'title_original', 'title_alternative',
                'quality', 'rating_percent')


def picture(path):
    """The picture of a file for a row, or None when path names no file."""
    if path and os.path.isfile(path):
        return LoadPixmap(path=path, cached=True)
    return None


def buildListWithImage(image, title, id, icon=''):
    """A menu row (picture, title, id, icon). A row whose id or icon is a
    paging marker is a paging row: its label (the title, else the first
    argument) stands at positions 1 to 3 and the marker at position 16.
    Texts may be unicode or UTF-8; the row holds UTF-8."""
    image, title, id, icon = [utf8(v) for v in (image, title, id, icon)]
    row = [None] + [''] * (ROW_SIZE - 1)
    kind = id if id in PAGING_KINDS else icon if icon in PAGING_KINDS else None
    if kind:
        label = title or image
        row[1:4] = [label, label, label]
        row[KIND] = kind
    else:
        row[0:4] = [picture(image), title, id, icon]
        row[KIND] = id
    return tuple(row)


def movie_row(item):
    """A title row from a catalogue record (a mapping of byte strings)."""
    import settings
    return ((picture(settings.unwatched_image()),) +
            tuple(item.get(k, '') for k in MOVIE_FIELDS))


def resizePic(path, width):
    """Scales the picture file in place to the given width, keeping its
    aspect ratio; returns the path. Raises IOError for a file that is not a
    picture."""
    width = int(width)
    if width < 1:
        raise ValueError('width must be positive')
    picture = Image.open(path)
    old_w, old_h = picture.size
    kind = picture.format or 'PNG'
    if old_w != width:
        height = max(1, int(round(old_h * width / float(old_w))))
        picture = picture.resize((width, height), Image.ANTIALIAS)
        tmp = path + '.part'
        picture.save(tmp, kind)
        os.rename(tmp, path)
    return path


def gTranslate(text, source, target):
    """Text translated from source ("auto" detects it) into target; the
    text unchanged when it cannot be translated."""
    return translate(text, target, source)
