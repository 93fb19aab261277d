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
"""
import xml.etree.ElementTree as ET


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
