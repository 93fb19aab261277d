"""Text picture of the framework's screens, for the terminal and for the
headless mode of the emulated box."""
import os

MAX_ROWS = 12
WIDTH = 110


def _clip(text, width=WIDTH):
    text = text.replace('\n', ' / ')
    return text if len(text) <= width else text[:width - 3] + '...'


def _picture(pic):
    if pic is None:
        return ''
    path = getattr(pic, 'path', None)
    return '[%s]' % (os.path.basename(path) if path else 'picture')


def _row(entry, template):
    if not isinstance(entry, (tuple, list)):
        return str(entry)
    if template is None:
        return str(entry[0]) if entry else ''
    parts = []
    for field in template.fields:
        if not isinstance(field.index, int) or field.index >= len(entry):
            continue
        value = entry[field.index]
        if field.kind == 'pixmap':
            if value is not None:
                parts.append(_picture(value))
        elif value:
            parts.append(str(value).strip())
    return ' | '.join(p for p in parts if p)


def _list_lines(name, widget):
    rows = getattr(widget, 'list', [])
    index = widget.getIndex() if rows else -1
    template = getattr(widget, 'template', None)
    lines = ['%s: (%d rows)' % (name, len(rows))]
    start = max(0, min(index - MAX_ROWS // 2, len(rows) - MAX_ROWS))
    if start > 0:
        lines.append('    ... %d above' % start)
    for i in range(start, min(len(rows), start + MAX_ROWS)):
        mark = '>' if i == index else ' '
        lines.append('  %s %s' % (mark, _clip(_row(rows[i], template))))
    below = len(rows) - (start + MAX_ROWS)
    if below > 0:
        lines.append('    ... %d below' % below)
    return lines


def _key_lines(name, widget):
    """The keys row by row, the selected one in brackets."""
    lines = ['%s:' % name]
    for r, keys in enumerate(widget.rows):
        shown = []
        for c, key in enumerate(keys):
            label = widget.label(key)
            shown.append('[%s]' % label if (r, c) == (widget.row, widget.column) else
                         ' %s ' % label)
        lines.append('  ' + ''.join(shown))
    return lines


def widget_lines(name, widget):
    from Components.KeyGrid import KeyGrid
    from Components.ListModel import ListModel
    from Components.Pixmap import Pixmap
    from Components.Label import Label
    if isinstance(widget, KeyGrid):
        return _key_lines(name, widget) if widget.visible else []
    if isinstance(widget, ListModel):
        if hasattr(widget, 'instance') and not widget.visible:
            return []
        return _list_lines(name, widget)
    if isinstance(widget, Pixmap):
        if widget.instance is None or not widget.visible or widget.instance.pixmap is None:
            return []
        return ['%s: %s' % (name, _picture(widget.instance.pixmap))]
    if isinstance(widget, Label):
        if not widget.visible or not widget.getText():
            return []
        lines = widget.getText().split('\n')
        out = ['%s: %s' % (name, _clip(lines[0]))]
        out += ['    ' + _clip(l) for l in lines[1:MAX_ROWS]]
        if len(lines) > MAX_ROWS:
            out.append('    ... %d more lines' % (len(lines) - MAX_ROWS))
        return out
    text = getattr(widget, 'text', None)
    if isinstance(text, str) and text:
        return ['%s: %s' % (name, _clip(text))]
    return []


def screen_lines(screen):
    title = screen.getTitle() or ''
    if title:
        lines = ['== %s ==  (%s)' % (title, type(screen).__name__)]
    else:
        lines = ['== (%s) ==' % type(screen).__name__]
    order = [w.key for w in screen.layout.widgets] if screen.layout is not None else []
    for name in order + [n for n in screen.keys() if n not in order]:
        if name in screen:
            lines += widget_lines(name, screen[name])
    return lines


def session_lines(session):
    """The current screen, then the shown notices and overlays."""
    lines = []
    if session.current_dialog is None:
        lines.append('== (no screen) ==')
    else:
        lines += screen_lines(session.current_dialog)
    for dlg in session.dialogs:
        if dlg.shown:
            lines.append('')
            lines += ['  ' + l for l in screen_lines(dlg)]
    return lines
