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
import tempfile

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

# Picture formats by file name extension.
_FORMATS = {'.jpg': 'JPEG', '.jpeg': 'JPEG', '.png': 'PNG'}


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


def movie_row(item, text, pic=None):
    """A title row from a catalogue record (a mapping from field names to
    JSON values); text(value) makes a field's byte string and pic is the
    row's picture (see row_picture). Only the fields the row holds are
    converted; the common kinds (texts and whole numbers) right here, as a
    page converts hundreds of them."""
    row = [pic]
    for value in map(item.get, MOVIE_FIELDS):
        kind = type(value)
        if kind is unicode:
            row.append(value.encode('utf-8'))
        elif kind is int or kind is str:
            row.append(str(value))
        else:
            row.append(text(value))
    return tuple(row)


def row_picture():
    """The picture every title row shows (the "unwatched" mark), loaded once
    for a whole page."""
    import settings
    return picture(settings.unwatched_image())


def resizePic(path, width):
    """Scales the picture file in place to the given width, keeping its
    aspect ratio; returns the path. The file is written in the format its
    name says (JPEG for .jpg, PNG for .png, else its own) into a temporary
    file that is then renamed over it, so a reader never sees half a picture
    and a failure leaves the old file. Raises IOError for a file that is not
    a picture or cannot be decoded."""
    width = int(width)
    if width < 1:
        raise ValueError('width must be positive')
    picture = Image.open(path)
    old_w, old_h = picture.size
    kind = _FORMATS.get(os.path.splitext(path)[1].lower(), picture.format)
    if old_w == width and picture.format == kind:
        return path
    height = max(1, int(round(old_h * width / float(old_w))))
    if width < old_w:
        # Each output pixel the mean of the pixels it covers.
        picture.draft('RGB', (width, height))
        picture = picture.resize((width, height), Image.BOX)
    else:
        picture = picture.resize((width, height), Image.BILINEAR)
    if kind == 'JPEG' and picture.mode not in ('L', 'RGB'):
        picture = picture.convert('RGB')
    _replace(path, lambda f: picture.save(f, kind, quality=85))
    return path


def _replace(path, write):
    """Replaces the file at path with what write(file) writes."""
    fd, tmp = tempfile.mkstemp(prefix='.resize-', suffix='.part',
                               dir=os.path.dirname(path) or '.')
    try:
        os.fchmod(fd, 0o644)
        with os.fdopen(fd, 'wb') as f:
            write(f)
            f.flush()
            os.fsync(f.fileno())
        os.rename(tmp, path)
    except BaseException:
        try:
            os.remove(tmp)
        except OSError:
            pass
        raise


def gTranslate(text, source, target):
    """Text translated from source ("auto" detects it) into target; the
    text unchanged when it cannot be translated."""
    return translate(text, target, source)
