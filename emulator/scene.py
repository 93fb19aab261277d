"""What the TV shows, as plain data for the browser page: every shown screen
laid out from its skin (boxes, texts, pictures, lists with their visible
rows), in desktop pixels. Runs on the UI thread.

Colours are CSS strings; pictures are referred to by their path on the box
and served by the page as the files they are, so the browser decodes them.
"""
import itertools
import os
import string

DEFAULT_FONT = ('Regular', 22)
DEFAULT_ITEM_HEIGHT = 30
FOREGROUND = '#ffffff'
SELECTION = '#2a5a8a'
WINDOW = '#181c24'
TITLE_BAR = '#30405a'
KEY = '#2b3442'
SCROLLBAR_WIDTH = 10
SCROLLBAR_GAP = 5


def colour(spec, default=None):
    """#RRGGBB or #AARRGGBB (AA = transparency, 00 opaque) as CSS."""
    if not spec or not isinstance(spec, str):
        return default
    h = spec.strip().lstrip('#')
    try:
        value = int(h, 16)
    except ValueError:
        return default
    if len(h) == 8:
        alpha = 1.0 - ((value >> 24) & 0xff) / 255.0
        return 'rgba(%d,%d,%d,%.3f)' % ((value >> 16) & 0xff, (value >> 8) & 0xff,
                                        value & 0xff, alpha)
    if len(h) == 6:
        return '#%06x' % value
    return default


def font(spec, default=DEFAULT_FONT):
    """"Regular;28" as [face, size]."""
    import skin
    return list(skin.font_of(spec, default))


def _flags(value):
    """Alignment of a template text from its RT_* flags: (horizontal,
    vertical, wraps)."""
    import skin
    value = value or 0

    def first(choices, default):
        return next((name for bit, name in choices if value & bit), default)
    h = first(((skin.RT_HALIGN_CENTER, 'center'), (skin.RT_HALIGN_RIGHT, 'right'),
               (skin.RT_HALIGN_BLOCK, 'justify')), 'left')
    v = first(((skin.RT_VALIGN_CENTER, 'center'), (skin.RT_VALIGN_BOTTOM, 'bottom')), 'top')
    return h, v, bool(value & skin.RT_WRAP)


def as_text(value):
    """Any shown value as unicode: str is taken as UTF-8 (bytes that are
    not become U+FFFD), other values by their str()."""
    if isinstance(value, unicode):
        return value
    if not isinstance(value, str):
        try:
            value = str(value)
        except UnicodeError:
            return unicode(value)
    return value.decode('utf-8', 'replace')


def colour_runs(text):
    """Splits a text at its colour escapes (a backslash, "c" and eight
    digits AARRGGBB; a digit that is no hex digit counts as its character
    code minus "0", so "?" is 15) into [colour or None, text] runs."""
    text = as_text(text)
    runs = [[None, u'']]
    i = 0
    while i < len(text):
        if text.startswith('\\c', i) and i + 10 <= len(text):
            digits = [int(c, 16) if c in string.hexdigits else (ord(c) - ord('0')) & 0xf
                      for c in text[i + 2:i + 10]]
            value = 0
            for d in digits:
                value = value * 16 + d
            runs.append(['#%06x' % (value & 0xffffff), ''])
            i += 10
            continue
        runs[-1][1] += text[i]
        i += 1
    return [r for r in runs if r[1]]


def picture_path(pic):
    path = getattr(pic, 'path', None)
    return path if isinstance(path, str) and os.path.isabs(path) else None


def picture_item(pic, x, y, w, h, scale=False):
    path = picture_path(pic)
    if path is None:
        return None
    size = pic.size()
    pw, ph = size.width(), size.height()
    if scale:
        pw, ph = w, h
    return {'t': 'pic', 'x': x, 'y': y, 'w': min(w, pw), 'h': min(h, ph), 'pw': pw,
            'ph': ph, 'src': path}


def scrollbar(attrs, width, height, top, per_page, count):
    """The scroll bar that a list's scrollbarMode asks for: always
    (showAlways), only when the rows fill more than a page (showOnDemand),
    or never. A strip at the list's right edge with a thumb for the page
    shown."""
    mode = attrs.get('scrollbarMode', 'showNever')
    if mode not in ('showAlways', 'showOnDemand') or \
            (mode == 'showOnDemand' and count <= per_page):
        return None
    try:
        bar = int(attrs.get('scrollbarWidth', SCROLLBAR_WIDTH))
    except ValueError:
        bar = SCROLLBAR_WIDTH
    bar = max(1, min(bar, width))
    if count <= per_page:
        return {'x': width - bar, 'w': bar, 'thumb': [0, height]}
    thumb = min(height, max(8, height * per_page // count))
    return {'x': width - bar, 'w': bar,
            'thumb': [min(height - thumb, height * top // count), thumb]}


class Layout(object):
    """Lays out the session's screens on a desktop of width x height."""

    def __init__(self, width, height):
        self.width, self.height = width, height
        self.pictures = set()
        self.shown_order = {}
        self.sequence = itertools.count(1)

    # -- pieces --------------------------------------------------------------
    def _place(self, attrs, position, size, origin, area):
        import skin
        x, y, w, h = skin.place(position, size, area)
        return origin[0] + x, origin[1] + y, w, h

    def _text(self, text, box, attrs, halign='left', valign='top', wrap=True):
        x, y, w, h = box
        return {'t': 'text', 'x': x, 'y': y, 'w': w, 'h': h, 'text': colour_runs(text),
                'font': font(attrs.get('font')),
                'fg': colour(attrs.get('foregroundColor'), FOREGROUND),
                'bg': None if attrs.get('transparent') == '1' else
                colour(attrs.get('backgroundColor')),
                'halign': {'block': 'justify'}.get(attrs.get('halign'),
                                                   attrs.get('halign', halign)),
                'valign': attrs.get('valign', valign), 'wrap': wrap}

    def _picture(self, pic, box, scale):
        item = picture_item(pic, *box, scale=scale)
        if item is not None:
            self.pictures.add(item['src'])
        return item

    def _decoration(self, attrs, origin, area):
        box = self._place(attrs, _parse_pair(attrs.get('position')),
                          _parse_pair(attrs.get('size')), origin, area)
        if attrs['tag'] == 'ePixmap' and attrs.get('pixmap'):
            import vesta
            return self._picture(vesta.loadPic(attrs['pixmap']), box,
                                 attrs.get('scale') == '1')
        if attrs.get('text'):
            return self._text(attrs['text'], box, attrs)
        bg = colour(attrs.get('backgroundColor'))
        if bg is None:
            return None
        x, y, w, h = box
        return {'t': 'box', 'x': x, 'y': y, 'w': w, 'h': h, 'bg': bg}

    def _list(self, widget, wskin, box):
        attrs = wskin.attrs
        template = getattr(widget, 'template', None)
        if template is not None:
            item_height = template.item_height
            fonts = [[f.face, f.size] for f in template.fonts] or [list(DEFAULT_FONT)]
        else:
            try:
                item_height = int(attrs.get('itemHeight', DEFAULT_ITEM_HEIGHT))
            except ValueError:
                item_height = DEFAULT_ITEM_HEIGHT
            fonts = [font(attrs.get('font'))]
        x, y, w, h = box
        rows = list(getattr(widget, 'list', []))
        per_page = max(1, h // max(1, item_height))
        index = widget.getIndex() if rows else -1
        top = index - index % per_page if index > 0 else 0
        shown = []
        for i in range(top, min(len(rows), top + per_page)):
            shown.append(self._row(rows[i], template, fonts, w, item_height))
        selectable = getattr(widget, 'selectionEnabled', True)
        out = {'t': 'list', 'x': x, 'y': y, 'w': w, 'h': h, 'itemHeight': item_height,
               'rows': shown, 'top': top, 'count': len(rows), 'rowWidth': w,
               'cursor': index - top if rows and selectable else -1,
               'bg': None if attrs.get('transparent') == '1' else
               colour(attrs.get('backgroundColor')),
               'fg': colour(attrs.get('foregroundColor'), FOREGROUND),
               'selection': colour(attrs.get('backgroundColorSelected'), SELECTION),
               'scrollbar': scrollbar(attrs, w, h, top, per_page, len(rows))}
        if out['scrollbar'] is not None:
            # The rows give the scroll bar its strip, as the list box does.
            out['rowWidth'] = max(0, out['scrollbar']['x'] - SCROLLBAR_GAP)
        return out

    def _row(self, entry, template, fonts, width, item_height):
        if template is None:
            return self._plain_row(entry, fonts[0], width, item_height)
        fields = []
        for f in template.fields:
            pos = f.args.get('pos', (0, 0))
            size = f.args.get('size', (0, 0))
            if isinstance(f.index, int):
                value = entry[f.index] if isinstance(entry, (tuple, list)) and \
                    f.index < len(entry) else None
            else:
                value = f.index
            if f.kind == 'pixmap':
                item = self._picture(value, (pos[0], pos[1], size[0], size[1]), False) \
                    if value is not None else None
            elif value:
                halign, valign, wrap = _flags(f.args.get('flags'))
                index = f.args.get('font', 0)
                item = {'t': 'text', 'x': pos[0], 'y': pos[1], 'w': size[0], 'h': size[1],
                        'text': colour_runs(value),
                        'font': fonts[index] if 0 <= index < len(fonts) else fonts[0],
                        'halign': halign, 'valign': valign, 'wrap': wrap}
                if f.args.get('color') is not None:
                    item['fg'] = '#%06x' % (int(f.args['color']) & 0xffffff)
            else:
                item = None
            if item is not None:
                fields.append(item)
        return fields

    def _plain_row(self, entry, fnt, width, item_height):
        """A row of a list without template: its first field, and the value
        of a setting on the right."""
        if isinstance(entry, (tuple, list)):
            text = entry[0] if entry else ''
        else:
            text = entry
        fields = [{'t': 'text', 'x': 8, 'y': 0, 'w': width - 16, 'h': item_height,
                   'text': colour_runs(text), 'font': fnt, 'halign': 'left',
                   'valign': 'center', 'wrap': False}]
        element = entry[1] if isinstance(entry, (tuple, list)) and len(entry) > 1 else None
        value = getattr(element, 'getText', None)
        if callable(value) and not callable(element):
            try:
                shown = value()
            except Exception:  # a setting that cannot show itself stays blank
                shown = None
            if isinstance(shown, basestring):
                fields.append({'t': 'text', 'x': width // 2, 'y': 0, 'w': width // 2 - 8,
                               'h': item_height, 'text': colour_runs(shown), 'font': fnt,
                               'halign': 'right', 'valign': 'center', 'wrap': False})
        return fields

    def _keys(self, widget, wskin, box):
        x, y, w, h = box
        attrs = wskin.attrs
        keys = [[kx, ky, kw, kh, as_text(label), selected]
                for kx, ky, kw, kh, label, selected in widget.boxes(w, h)]
        return {'t': 'keys', 'x': x, 'y': y, 'w': w, 'h': h, 'keys': keys,
                'font': font(attrs.get('font')),
                'fg': colour(attrs.get('foregroundColor'), FOREGROUND),
                'bg': colour(attrs.get('backgroundColor'), KEY),
                'selection': colour(attrs.get('backgroundColorSelected'), SELECTION)}

    def _widget(self, widget, wskin, origin, area):
        from Components.Input import Input
        from Components.KeyGrid import KeyGrid
        from Components.Label import Label, ScrollLabel
        from Components.ListModel import ListModel
        from Components.Pixmap import Pixmap
        box = self._place(wskin.attrs, wskin.position, wskin.size, origin, area)
        if isinstance(widget, KeyGrid):
            return self._keys(widget, wskin, box) if widget.visible else None
        if isinstance(widget, Input):
            if not widget.visible:
                return None
            item = self._text(widget.getText(), box, wskin.attrs, wrap=False)
            # Where the next character goes, counted in characters.
            item['caret'] = len(as_text(widget.getText()[:widget.currPos]))
            return item
        if isinstance(widget, ListModel):
            if not getattr(widget, 'visible', True):
                return None
            return self._list(widget, wskin, box)
        if isinstance(widget, Pixmap):
            inst = widget.instance
            if inst is None or not widget.visible or inst.pixmap is None:
                return None
            return self._picture(inst.pixmap, box,
                                 inst.scale or wskin.attrs.get('scale') == '1')
        if isinstance(widget, Label):
            if not widget.visible:
                return None
            if isinstance(widget, ScrollLabel):
                text = '\n'.join(widget.visibleLines())
            else:
                text = widget.getText()
            if not text and wskin.attrs.get('transparent') == '1':
                return None
            return self._text(text, box, wskin.attrs)
        text = getattr(widget, 'text', None)
        if isinstance(text, basestring) and text:
            return self._text(text, box, wskin.attrs)
        return None

    # -- screens -------------------------------------------------------------
    def frame(self, screen):
        """Where a screen lies: (x, y, w, h), its layout's attributes, and
        the box it covers with its title bar."""
        import skin
        layout = screen.layout
        if layout is None:
            w, h = 600, 200
            x, y = (self.width - w) // 2, (self.height - h) // 2
            attrs = {}
        else:
            x, y, w, h = self._place({}, layout.position, layout.size, (0, 0),
                                     (self.width, self.height))
            attrs = getattr(layout, 'attrs', None) or {}
        bar = 0 if 'wfNoBorder' in attrs.get('flags', '') else skin.TITLE_HEIGHT
        return (x, y, w, h), attrs, (x, y - bar, w, h + bar)

    def screen(self, screen, kind):
        import skin
        layout = screen.layout
        (x, y, w, h), attrs, _ = self.frame(screen)
        flags = attrs.get('flags', '')
        title = as_text(screen.getTitle() or '')
        out = {'kind': kind, 'name': type(screen).__name__, 'title': title,
               'x': x, 'y': y, 'w': w, 'h': h,
               'bg': colour(attrs.get('backgroundColor'), WINDOW),
               'titleBar': None if 'wfNoBorder' in flags else
               {'x': x, 'y': y - skin.TITLE_HEIGHT, 'w': w, 'h': skin.TITLE_HEIGHT,
                'bg': TITLE_BAR},
               'items': []}
        if layout is None:
            return out
        placed = []
        for order, d in enumerate(layout.decorations):
            placed.append((_z(d), order, 'decoration', d))
        for order, wskin in enumerate(layout.widgets):
            placed.append((_z(wskin.attrs), len(layout.decorations) + order, 'widget', wskin))
        placed.sort(key=lambda p: (p[0], p[1]))
        for _, _, what, thing in placed:
            if what == 'decoration':
                item = self._decoration(thing, (x, y), (w, h))
            else:
                widget = screen.get(thing.key)
                item = None if widget is None else self._widget(widget, thing, (x, y), (w, h))
            if item is not None:
                item['name'] = thing.get('name', '') if what == 'decoration' else thing.key
                out['items'].append(item)
        return out

    def scene(self, session):
        """The screen stack and the shown notices, the one shown last on top
        (the order in which this sees them shown): a dialog lies over the
        screens it was opened from. A screen that one above it covers whole
        is left out, translucent or not: through a translucent screen the
        page shows the TV picture, not the menus it was opened from."""
        shown = [(dlg, 'screen') for dlg in session.dialog_stack]
        shown += [(dlg, 'notice') for dlg in session.dialogs if dlg.shown]
        order = {}
        for dlg, _ in shown:
            order[id(dlg)] = self.shown_order.get(id(dlg)) or next(self.sequence)
        self.shown_order = order
        shown.sort(key=lambda s: order[id(s[0])])
        covers = [self.frame(dlg)[2] for dlg, _ in shown]
        screens = []
        for i, (dlg, kind) in enumerate(shown):
            if any(_inside(covers[i], above) for above in covers[i + 1:]):
                continue
            out = self.screen(dlg, kind)
            out['current'] = dlg is session.current_dialog
            screens.append(out)
        current = session.current_dialog
        return {'desktop': [self.width, self.height], 'screens': screens,
                # Typed characters are text for this screen, not shortcuts.
                'textEntry': current is not None and hasattr(current, 'type_text')}


def _inside(inner, outer):
    return outer[0] <= inner[0] and outer[1] <= inner[1] and \
        inner[0] + inner[2] <= outer[0] + outer[2] and inner[1] + inner[3] <= outer[1] + outer[3]


def _z(attrs):
    try:
        return int(attrs.get('zPosition', 0))
    except ValueError:
        return 0


def _parse_pair(text):
    if not text:
        return None
    out = []
    for part in text.split(','):
        part = part.strip()
        try:
            out.append(int(part))
        except ValueError:
            out.append(part)
    return tuple(out) if len(out) == 2 else None


def drawn_texts(data):
    """Every text that a scene draws on the TV (titles, texts, the shown
    rows of lists), as unicode."""
    out = []

    def joined(item):
        return u''.join(run[1] for run in item['text'])
    for s in data['screens']:
        if s.get('titleBar') and s.get('title'):
            out.append(s['title'])
        for item in s['items']:
            if item['t'] == 'text':
                out.append(joined(item))
            elif item['t'] == 'list':
                out += [joined(f) for row in item['rows'] for f in row if f['t'] == 'text']
    return out
