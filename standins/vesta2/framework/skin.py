"""Skin reader: screen layouts written as XML.

A layout is one <screen> element (or several inside <skin>):

  <screen name="tuneDeck" position="center,center" size="1280,720" title="...">
    <widget name="title" position="20,10" size="600,40" font="Regular;28"/>
    <widget source="mainList" render="Listbox" position="20,60" size="400,600">
      <convert type="TemplatedMultiContent">
        {"template": [MultiContentEntryPixmapAlphaTest(pos=(5, 5), size=(40, 40), png=0),
                      MultiContentEntryText(pos=(55, 5), size=(340, 40), font=0, text=1)],
         "fonts": [gFont("Regular", 24)], "itemHeight": 50}
      </convert>
    </widget>
    <eLabel text="decoration" position="0,0" size="10,10"/>
    <ePixmap pixmap="/path/picture.png" position="0,0" size="10,10"/>
  </screen>

Widgets (Label, Pixmap, MenuList, ...) are placed with name=, sources (List)
with source=. A screen's widgets and its layout must match both ways; a
mismatch is a SkinError when the screen is laid out.

A screen drawn for one desktop says so with resolution="1920,1080"; on
another desktop every position, size, font and row height is scaled to it.

Geometry that the TV would show wrongly is a skin warning (logged, kept in
`warnings`): a screen outside the desktop, a widget outside its screen,
widgets at the same zPosition that overlap (one fully inside another drawn
before it is a backdrop, not an overlap), and a text that does not fit its
widget at the skin's font (fixed texts when laid out, label texts when set).
These checks are this stand-in's own work, not the box's: the benchmarks,
which count the box's instructions, switch them off with
VESTA_LAYOUT_CHECKS=0.
"""
import copy
import os
import re
import sys
import xml.etree.ElementTree as ET

import fontmetrics


class SkinError(Exception):
    pass


RT_HALIGN_LEFT = 0
RT_HALIGN_RIGHT = 1
RT_HALIGN_CENTER = 2
RT_HALIGN_BLOCK = 4
RT_VALIGN_TOP = 0
RT_VALIGN_CENTER = 8
RT_VALIGN_BOTTOM = 16
RT_WRAP = 32


class TemplateField(object):
    """One field of a list template: kind 'text' or 'pixmap', and the
    position in the entry tuple it shows (or a fixed text/picture)."""

    def __init__(self, kind, **args):
        self.kind = kind
        self.args = args
        self.index = args.get('text' if kind == 'text' else 'png')
        if kind == 'text' and 'text' not in args:
            raise SkinError('MultiContentEntryText needs text=')
        if kind == 'pixmap' and 'png' not in args:
            raise SkinError('a pixmap template entry needs png=')
        if 'pos' not in args or 'size' not in args:
            raise SkinError('template entry needs pos= and size=')

    def __repr__(self):
        return '<%s field %r>' % (self.kind, self.index)


class gFont(object):
    def __init__(self, face, size):
        self.face, self.size = face, int(size)


def _text(**kw):
    return TemplateField('text', **kw)


def _pixmap(**kw):
    return TemplateField('pixmap', **kw)


_TEMPLATE_NAMES = {
    'MultiContentEntryText': _text,
    'MultiContentEntryPixmap': _pixmap,
    'MultiContentEntryPixmapAlphaTest': _pixmap,
    'MultiContentEntryPixmapAlphaBlend': _pixmap,
    'gFont': gFont,
    'True': True, 'False': False, 'None': None,
}
for _n, _v in globals().items():
    if _n.startswith('RT_'):
        _TEMPLATE_NAMES[_n] = _v


class Template(object):
    def __init__(self, fields, fonts, item_height):
        self.fields = fields
        self.fonts = fonts
        self.item_height = item_height

    def check_entry(self, entry, what):
        """A list entry must have every position the template shows: text
        fields byte strings (or None), picture fields pictures (or None)."""
        import vesta
        if not isinstance(entry, (tuple, list)):
            raise SkinError('%s: list entry %r is not a tuple' % (what, entry))
        for f in self.fields:
            if not isinstance(f.index, int):
                continue
            if f.index >= len(entry):
                raise SkinError('%s: template shows position %d of an entry with %d fields' %
                                (what, f.index, len(entry)))
            v = entry[f.index]
            if f.kind == 'text' and v is not None and not isinstance(v, str):
                raise SkinError('%s: position %d is %s, a text field needs str' %
                                (what, f.index, type(v).__name__))
            if f.kind == 'pixmap' and v is not None and not isinstance(v, vesta.gPixmap):
                raise SkinError('%s: position %d is %s, a picture field needs a picture' %
                                (what, f.index, type(v).__name__))


def parse_template(text, where):
    try:
        value = eval(text.strip(), {'__builtins__': {}}, dict(_TEMPLATE_NAMES))
    except SkinError:
        raise
    except Exception as e:
        raise SkinError('%s: bad list template: %s' % (where, e))
    if not isinstance(value, dict) or 'template' not in value:
        raise SkinError('%s: a list template is a dict with "template"' % where)
    fields = value['template']
    if not isinstance(fields, list) or not all(isinstance(f, TemplateField) for f in fields):
        raise SkinError('%s: "template" must list template entries' % where)
    return Template(fields, value.get('fonts', []), int(value.get('itemHeight', 25)))


def _pair(value, where, attr):
    if value is None:
        return None
    parts = value.split(',')
    if len(parts) != 2:
        raise SkinError('%s: %s="%s" is not "x,y"' % (where, attr, value))
    out = []
    for p in parts:
        p = p.strip()
        if p in ('center', 'fill'):
            out.append(p)
            continue
        try:
            out.append(int(p))
        except ValueError:
            raise SkinError('%s: %s="%s" is not "x,y"' % (where, attr, value))
    return tuple(out)


class WidgetSkin(object):
    def __init__(self, element, where):
        self.attrs = dict(element.attrib)
        self.name = element.get('name')
        self.source = element.get('source')
        if bool(self.name) == bool(self.source):
            raise SkinError('%s: a widget has either name= or source=' % where)
        self.key = self.name or self.source
        w = '%s widget %s' % (where, self.key)
        self.position = _pair(element.get('position'), w, 'position')
        self.size = _pair(element.get('size'), w, 'size')
        self.render = element.get('render')
        self.template = None
        for conv in element.findall('convert'):
            if conv.get('type') == 'TemplatedMultiContent':
                self.template = parse_template(conv.text or '', w)


class ScreenSkin(object):
    def __init__(self, element):
        self.name = element.get('name', '')
        self.attrs = dict(element.attrib)
        where = 'skin of screen %s' % (self.name or '?')
        self.title = element.get('title', '')
        self.position = _pair(element.get('position'), where, 'position')
        self.size = _pair(element.get('size'), where, 'size')
        self.widgets = []
        self.decorations = []
        seen = set()
        for child in element:
            if child.tag == 'widget':
                w = WidgetSkin(child, where)
                if w.key in seen:
                    raise SkinError('%s: widget %s is placed twice' % (where, w.key))
                seen.add(w.key)
                self.widgets.append(w)
            elif child.tag in ('eLabel', 'ePixmap', 'panel', 'applet'):
                self.decorations.append(dict(child.attrib, tag=child.tag))
            else:
                raise SkinError('%s: unknown element <%s>' % (where, child.tag))

    def widget(self, key):
        for w in self.widgets:
            if w.key == key:
                return w
        return None


# Parsed skins by their text: a screen class parses its skin once, as the
# framework does; the layouts are only read after parsing. Failures are not
# kept, so each open reports them with its own screen name.
_parsed = {}
_PARSED_MAX = 64


def parse(text, where='skin'):
    """All <screen> layouts of a skin text."""
    if not isinstance(text, str):
        raise SkinError('%s: the layout must be text (str), not %s' % (where, type(text).__name__))
    screens = _parsed.get(text)
    if screens is None:
        screens = _parse(text, where)
        if len(_parsed) >= _PARSED_MAX:
            _parsed.clear()
        _parsed[text] = screens
    return screens


def _parse(text, where):
    try:
        root = ET.fromstring(text.strip())
    except ET.ParseError as e:
        raise SkinError('%s: %s' % (where, e))
    if root.tag == 'screen':
        return [ScreenSkin(root)]
    if root.tag == 'skin':
        return [ScreenSkin(s) for s in root.findall('screen')]
    raise SkinError('%s: root element is <%s>, not <screen> or <skin>' % (where, root.tag))


def find_screen(text, names, where):
    """The layout for a screen called by one of names (first match wins);
    a skin of one screen serves whatever its name."""
    screens = parse(text, where)
    for n in names:
        for s in screens:
            if s.name == n:
                return s
    if len(screens) == 1:
        return screens[0]
    raise SkinError('%s: no <screen> named %s' % (where, ' or '.join(names)))


# -- scaling to the desktop ------------------------------------------------
def _scale_pair(pair, sx, sy):
    if pair is None:
        return None
    return tuple(int(round(v * s)) if isinstance(v, int) else v for v, s in zip(pair, (sx, sy)))


def _pair_text(pair):
    return ','.join(str(v) for v in pair)


def _scale_font(spec, sy):
    face, sep, size = spec.partition(';')
    try:
        return '%s;%d' % (face, max(1, int(round(int(size) * sy))))
    except ValueError:
        return spec


def _scale_attrs(attrs, sx, sy):
    for name in ('position', 'size'):
        pair = _parse_attr_pair(attrs.get(name))
        if pair is not None:
            attrs[name] = _pair_text(_scale_pair(pair, sx, sy))
    if attrs.get('font'):
        attrs['font'] = _scale_font(attrs['font'], sy)
    if attrs.get('itemHeight', '').isdigit():
        attrs['itemHeight'] = str(int(round(int(attrs['itemHeight']) * sy)))


def _parse_attr_pair(text):
    if not text:
        return None
    try:
        return _pair(text, 'layout', 'pair')
    except SkinError:
        return None


def design_size(layout):
    """The desktop a layout was drawn for (resolution="w,h"), or None."""
    pair = _parse_attr_pair(layout.attrs.get('resolution'))
    if pair is None or not all(isinstance(v, int) and v > 0 for v in pair):
        return None
    return pair


def scale(layout, desktop):
    """A layout drawn for another desktop scaled to desktop (w, h); a copy,
    as parsed layouts are shared."""
    design = design_size(layout)
    if design is None or tuple(design) == tuple(desktop):
        return layout
    layout = copy.deepcopy(layout)
    sx, sy = float(desktop[0]) / design[0], float(desktop[1]) / design[1]
    layout.position = _scale_pair(layout.position, sx, sy)
    layout.size = _scale_pair(layout.size, sx, sy)
    for w in layout.widgets:
        w.position = _scale_pair(w.position, sx, sy)
        w.size = _scale_pair(w.size, sx, sy)
        _scale_attrs(w.attrs, sx, sy)
        t = w.template
        if t is not None:
            t.item_height = int(round(t.item_height * sy))
            for f in t.fonts:
                f.size = max(1, int(round(f.size * sy)))
            for f in t.fields:
                for key in ('pos', 'size'):
                    if key in f.args:
                        f.args[key] = _scale_pair(tuple(f.args[key]), sx, sy)
    for d in layout.decorations:
        _scale_attrs(d, sx, sy)
    layout.attrs['resolution'] = _pair_text(desktop)
    return layout


# -- geometry checks ----------------------------------------------------------
warnings = []
KEPT_WARNINGS = 500
TITLE_HEIGHT = 40
DEFAULT_FONT = ('Regular', 22)
LINE_HEIGHT = 1.15
_COLOUR_ESCAPE = re.compile(u'\\\\c.{8}', re.S)
LAYOUT_CHECKS = os.environ.get('VESTA_LAYOUT_CHECKS') != '0'


def warn(message):
    """A skin warning: logged once (on the run's output, which the box
    keeps in its log), kept in `warnings`."""
    if message not in warnings:
        warnings.append(message)
        del warnings[:-KEPT_WARNINGS]
        sys.stdout.write('skin warning: %s\n' % message)


def take_warnings():
    out = list(warnings)
    del warnings[:]
    return out


def place(position, size, area):
    """(x, y, w, h) of a box in an area (w, h); center and fill resolved."""
    w, h = [v if isinstance(v, int) else a for v, a in zip(size or area, area)]
    x, y = [v if isinstance(v, int) else 0 for v in (position or (0, 0))]
    if position is not None and position[0] == 'center':
        x = (area[0] - w) // 2
    if position is not None and position[1] == 'center':
        y = (area[1] - h) // 2
    return x, y, w, h


def font_of(spec, default=DEFAULT_FONT):
    """"Regular;28" as (face, size)."""
    if not spec:
        return default
    face, _, size = spec.partition(';')
    try:
        return (face.strip() or default[0], int(size))
    except ValueError:
        return default


def _shown(text):
    if not isinstance(text, unicode):
        text = str(text).decode('utf-8', 'replace')
    return _COLOUR_ESCAPE.sub(u'', text)


def _wrapped_lines(fnt, size, text, width):
    """Lines of a text broken at spaces to width, as the page breaks them;
    a word longer than the width is a line of its own (and too wide)."""
    lines = []
    for para in text.split(u'\n'):
        line = u''
        for word in para.split(u' '):
            candidate = word if not line else line + u' ' + word
            if line and fnt.width(candidate, size) > width:
                lines.append(line)
                line = word
            else:
                line = candidate
        lines.append(line)
    return lines


def text_fits(text, font, box, wrap=True):
    """Why text cannot be shown whole in a box (w, h) at font (face, size),
    or None when it fits."""
    text = _shown(text)
    if not text:
        return None
    fnt = fontmetrics.get(font[0])
    w, h = box
    lines = _wrapped_lines(fnt, font[1], text, w) if wrap else text.split(u'\n')
    widest = max(fnt.width(line, font[1]) for line in lines)
    tall = len(lines) * font[1] * LINE_HEIGHT
    if widest > w + 0.5:
        return '%d px wide in %d' % (int(round(widest)), w)
    if tall > h + 0.5:
        return '%d lines (%d px) in %d px' % (len(lines), int(round(tall)), h)
    return None


def check_text(where, text, attrs, size, wrap=True):
    if not LAYOUT_CHECKS or not size or not all(isinstance(v, int) for v in size):
        return
    why = text_fits(text, font_of(attrs.get('font')), size, wrap)
    if why is not None:
        warn('%s: text %r does not fit: %s' % (where, _shown(text)[:40], why))


def _boxes(layout, area):
    """(name, z, order, box, is_backdrop) of everything a layout places."""
    out = []
    for order, d in enumerate(layout.decorations):
        box = place(_parse_attr_pair(d.get('position')), _parse_attr_pair(d.get('size')),
                    area)
        out.append(('<%s %s>' % (d['tag'], d.get('name') or d.get('text') or d.get('position')),
                    _zpos(d), order, box))
    for order, w in enumerate(layout.widgets):
        out.append((w.key, _zpos(w.attrs), len(layout.decorations) + order,
                    place(w.position, w.size, area)))
    return out


def _zpos(attrs):
    try:
        return int(attrs.get('zPosition', 0))
    except ValueError:
        return 0


def _inside(inner, outer):
    return (inner[0] >= outer[0] and inner[1] >= outer[1] and
            inner[0] + inner[2] <= outer[0] + outer[2] and
            inner[1] + inner[3] <= outer[1] + outer[3])


def _overlap(a, b):
    return (min(a[0] + a[2], b[0] + b[2]) > max(a[0], b[0]) and
            min(a[1] + a[3], b[1] + b[3]) > max(a[1], b[1]))


def check_geometry(layout, desktop, where):
    """Warns of what a layout shows wrongly on a desktop (w, h)."""
    if not LAYOUT_CHECKS:
        return
    x, y, w, h = place(layout.position, layout.size, desktop)
    top = y if 'wfNoBorder' in layout.attrs.get('flags', '') else y - TITLE_HEIGHT
    if x < 0 or top < 0 or x + w > desktop[0] or y + h > desktop[1]:
        warn('%s: the screen (%d,%d %dx%d%s) lies outside the %dx%d desktop' %
             (where, x, y, w, h, '' if top == y else ' and its title bar', desktop[0],
              desktop[1]))
    boxes = _boxes(layout, (w, h))
    for name, _, _, box in boxes:
        if not _inside(box, (0, 0, w, h)):
            warn('%s: %s (%d,%d %dx%d) lies outside the screen (%dx%d)' %
                 ((where, name) + tuple(box) + (w, h)))
    for i, (na, za, oa, a) in enumerate(boxes):
        for nb, zb, ob, b in boxes[i + 1:]:
            if za != zb or not _overlap(a, b):
                continue
            first, second = (a, b) if oa < ob else (b, a)
            if _inside(second, first):
                continue
            warn('%s: %s and %s overlap at zPosition %d' % (where, na, nb, za))
    for d in layout.decorations:
        if d.get('text'):
            box = place(_parse_attr_pair(d.get('position')), _parse_attr_pair(d.get('size')),
                        (w, h))
            check_text('%s <%s>' % (where, d['tag']), d['text'], d, box[2:])
    for wskin in layout.widgets:
        if wskin.attrs.get('text'):
            check_text('%s widget %s' % (where, wskin.key), wskin.attrs['text'], wskin.attrs,
                       place(wskin.position, wskin.size, (w, h))[2:])
        if wskin.template is not None:
            _check_template(wskin.template, '%s widget %s' % (where, wskin.key))


def _check_template(template, where):
    fonts = [(f.face, f.size) for f in template.fonts] or [DEFAULT_FONT]
    for f in template.fields:
        if f.kind != 'text' or not isinstance(f.index, basestring):
            continue
        index = f.args.get('font', 0)
        fnt = fonts[index] if 0 <= index < len(fonts) else fonts[0]
        why = text_fits(f.index, fnt, f.args['size'], bool((f.args.get('flags') or 0) & RT_WRAP))
        if why is not None:
            warn('%s: template text %r does not fit: %s' % (where, f.index, why))


def check_row(template, entry, where):
    """Warns of row texts that do not fit their template fields."""
    if not LAYOUT_CHECKS:
        return
    fonts = [(f.face, f.size) for f in template.fonts] or [DEFAULT_FONT]
    for f in template.fields:
        if f.kind != 'text' or not isinstance(f.index, int) or f.index >= len(entry):
            continue
        value = entry[f.index]
        if not value:
            continue
        index = f.args.get('font', 0)
        fnt = fonts[index] if 0 <= index < len(fonts) else fonts[0]
        why = text_fits(value, fnt, f.args['size'],
                        bool((f.args.get('flags') or 0) & RT_WRAP))
        if why is not None:
            warn('%s: row text %r does not fit: %s' % (where, _shown(value)[:40], why))
