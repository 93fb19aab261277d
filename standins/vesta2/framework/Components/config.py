"""The settings tree: config.<section>...<entry>.value, saved as
"config.path=value" lines in /etc/vesta2/settings."""
import os

SETTINGS_FILE = '/etc/vesta2/settings'


class ConfigElement(object):
    def __init__(self, default):
        self.default = default
        self._value = default
        self.saved_value = None
        self.path = None
        self.notifiers = []
        self.enabled = True

    def getValue(self):
        return self._value

    def setValue(self, value):
        value = self.validate(value)
        changed = value != self._value
        self._value = value
        if changed:
            for fn in list(self.notifiers):
                fn(self)

    value = property(getValue, setValue)

    def validate(self, value):
        return value

    def tostring(self, value):
        return str(value)

    def fromstring(self, text):
        return text

    def load(self):
        saved = configfile.saved.get(self.path)
        if saved is not None:
            try:
                self._value = self.validate(self.fromstring(saved))
                self.saved_value = saved
            except (ValueError, TypeError):
                pass

    def save(self):
        if self._value == self.default:
            self.saved_value = None
            configfile.saved.pop(self.path, None)
        else:
            self.saved_value = self.tostring(self._value)
            configfile.saved[self.path] = self.saved_value

    def cancel(self):
        self._value = self.default
        self.load()

    def isChanged(self):
        current = None if self._value == self.default else self.tostring(self._value)
        return current != self.saved_value

    def addNotifier(self, fn, initial_call=True, immediate_feedback=True):
        self.notifiers.append(fn)
        if initial_call:
            fn(self)

    def removeNotifier(self, fn):
        if fn in self.notifiers:
            self.notifiers.remove(fn)

    def getText(self):
        return self.tostring(self._value)

    # Keys of a settings list row.
    def handleKey(self, key):
        pass


class ConfigBoolean(ConfigElement):
    def __init__(self, default=False, descriptions=None):
        ConfigElement.__init__(self, bool(default))
        self.descriptions = descriptions or {False: 'no', True: 'yes'}

    def validate(self, value):
        return bool(value)

    def tostring(self, value):
        return 'true' if value else 'false'

    def fromstring(self, text):
        if text.lower() in ('true', 'yes', 'on', '1', 'enable'):
            return True
        if text.lower() in ('false', 'no', 'off', '0', 'disable'):
            return False
        raise ValueError(text)

    def getText(self):
        return self.descriptions[self._value]

    def handleKey(self, key):
        if key in ('left', 'right', 'ok'):
            self.value = not self._value


class ConfigYesNo(ConfigBoolean):
    pass


class ConfigOnOff(ConfigBoolean):
    def __init__(self, default=False):
        ConfigBoolean.__init__(self, default, {False: 'off', True: 'on'})


class ConfigEnableDisable(ConfigBoolean):
    def __init__(self, default=False):
        ConfigBoolean.__init__(self, default, {False: 'disable', True: 'enable'})


class ConfigText(ConfigElement):
    def __init__(self, default='', fixed_size=True, visible_width=False):
        ConfigElement.__init__(self, default)

    def validate(self, value):
        if not isinstance(value, str):
            raise TypeError('a text setting holds str, not %s' % type(value).__name__)
        return value


class ConfigPassword(ConfigText):
    pass


class ConfigDirectory(ConfigText):
    def __init__(self, default='', visible_width=60):
        ConfigText.__init__(self, default)


class ConfigNumber(ConfigElement):
    def __init__(self, default=0):
        ConfigElement.__init__(self, int(default))

    def validate(self, value):
        return int(value)

    def fromstring(self, text):
        return int(text)


class ConfigInteger(ConfigNumber):
    def __init__(self, default, limits=(0, 9999)):
        self.limits = limits
        ConfigNumber.__init__(self, default)

    def validate(self, value):
        value = int(value)
        lo, hi = self.limits
        if not lo <= value <= hi:
            raise ValueError('%d is outside %d..%d' % (value, lo, hi))
        return value


class ConfigSelection(ConfigElement):
    def __init__(self, choices, default=None):
        self.choices = []
        self.descriptions = {}
        for c in choices:
            if isinstance(c, tuple):
                self.choices.append(c[0])
                self.descriptions[c[0]] = c[1]
            else:
                self.choices.append(c)
                self.descriptions[c] = str(c)
        if not self.choices:
            raise ValueError('a selection needs choices')
        if default is None:
            default = self.choices[0]
        ConfigElement.__init__(self, self.validate(default))

    def validate(self, value):
        if value not in self.choices:
            raise ValueError('%r is not one of %r' % (value, self.choices))
        return value

    def fromstring(self, text):
        for c in self.choices:
            if str(c) == text:
                return c
        raise ValueError(text)

    def getText(self):
        return self.descriptions[self._value]

    def handleKey(self, key):
        i = self.choices.index(self._value)
        if key == 'left':
            self.value = self.choices[(i - 1) % len(self.choices)]
        elif key in ('right', 'ok'):
            self.value = self.choices[(i + 1) % len(self.choices)]


class ConfigNothing(ConfigSelection):
    def __init__(self):
        ConfigSelection.__init__(self, [('', '')])


class ConfigSubsection(object):
    def __init__(self):
        object.__setattr__(self, '_path', None)
        object.__setattr__(self, '_items', {})

    def __setattr__(self, name, value):
        if isinstance(value, (ConfigElement, ConfigSubsection)):
            path = '%s.%s' % (self._path, name) if self._path else name
            self._items[name] = value
            value._set_path(path)
        object.__setattr__(self, name, value)

    def _set_path(self, path):
        object.__setattr__(self, '_path', path)
        for name, item in self._items.items():
            item._set_path('%s.%s' % (path, name))

    def dict(self):
        return dict(self._items)

    def save(self):
        for item in self._items.values():
            item.save()

    def load(self):
        for item in self._items.values():
            item.load()

    def cancel(self):
        for item in self._items.values():
            item.cancel()


def _element_set_path(self, path):
    self.path = path
    self.load()


ConfigElement._set_path = _element_set_path


class ConfigFile(object):
    def __init__(self, path=SETTINGS_FILE):
        self.path = path
        self.saved = {}

    def load(self):
        self.saved = {}
        try:
            with open(self.path) as f:
                for line in f:
                    line = line.rstrip('\n')
                    if '=' in line and line.startswith('config.'):
                        key, value = line.split('=', 1)
                        self.saved[key] = value
        except IOError:
            pass

    def save(self):
        folder = os.path.dirname(self.path)
        if not os.path.isdir(folder):
            os.makedirs(folder)
        tmp = self.path + '.tmp'
        with open(tmp, 'w') as f:
            for key in sorted(self.saved):
                f.write('%s=%s\n' % (key, self.saved[key]))
        os.rename(tmp, self.path)


configfile = ConfigFile()
configfile.load()

config = ConfigSubsection()
config._set_path('config')
config.plugins = ConfigSubsection()
config.misc = ConfigSubsection()
config.usage = ConfigSubsection()


def getConfigListEntry(*args):
    """A settings list row: (text, element[, description])."""
    return args
