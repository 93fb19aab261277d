"""Strict mode of the framework stand-in.

The box's framework promises the plugins only what contract.txt lists;
the stand-in has many more conveniences (for tests and its own working).
In strict mode any use by plugin code of a framework module, name,
attribute, method or keyword outside the contract raises where it is used,
naming it, and is recorded in `violations` (the test harness fails a test
that leaves any there).

Whose code is running is tracked with a profile hook: frames of files in a
plugin folder and calls of the plugins' C functions (their `__module__` is
the plugin package) are plugin code; frames of the framework's python folder
are the framework; the standard library and this file take the kind of
their caller; everything else (tests, the emulated box) is not checked. A
`hasattr` made by plugin code is a probe: the name is refused as usual but
not recorded, so a sibling module may look for a feature and fall back.

Framework modules reach the plugins as contract views (`ContractModule`);
framework classes get attribute hooks that check plugin accesses only.
Attribute names that anything but the framework set on an object (the
plugin, a test) are not the framework's.
"""
import imp
import os
import sys
import threading
import types

HERE = os.path.dirname(os.path.abspath(__file__))
CONTRACT_FILE = os.path.join(os.path.dirname(HERE), 'contract.txt')

PLUGIN, PROBE, FRAMEWORK, OTHER = 'plugin', 'probe', 'framework', 'other'

violations = []


class ContractError(Exception):
    """Base of the errors strict mode raises."""


class ContractAttributeError(ContractError, AttributeError):
    pass


class ContractImportError(ContractError, ImportError):
    pass


class ContractTypeError(ContractError, TypeError):
    pass


class Contract(object):
    """The allow-list: importable names per module, attributes per class,
    keywords per callable ("Class", "Class.method" or "function")."""

    def __init__(self):
        self.modules = {}
        self.classes = {}
        self.keywords = {}

    @classmethod
    def parse(cls, text, where='contract'):
        contract = cls()
        tables = {'module': contract.modules, 'class': contract.classes,
                  'keywords': contract.keywords}
        entries = []
        for number, line in enumerate(text.splitlines(), 1):
            line = line.split('#', 1)[0].rstrip()
            if not line:
                continue
            if line[0].isspace():
                if not entries:
                    raise ValueError('%s:%d: continuation without an entry' % (where, number))
                entries[-1][2].extend(line.split())
                continue
            head, sep, rest = line.partition(':')
            parts = head.split()
            if not sep or len(parts) != 2 or parts[0] not in tables:
                raise ValueError('%s:%d: expected "module|class|keywords <name>: names"' %
                                 (where, number))
            entries.append((parts[0], parts[1], rest.split()))
        for kind, name, names in entries:
            tables[kind].setdefault(name, set()).update(names)
        return contract

    @classmethod
    def load(cls, path=CONTRACT_FILE):
        with open(path) as f:
            return cls.parse(f.read(), path)


class _State(threading.local):
    def __init__(self):
        self.stack = [OTHER]


_state = _State()
_config = {}


def current():
    """The kind of code running now (as seen by a function of this file)."""
    return _state.stack[-1]


def _record(what, error):
    if _state.stack[-1] != PROBE:
        violations.append(what)
    raise error('%s is not part of the framework contract' % what)


# -- whose code runs ---------------------------------------------------------
def _code_kind(filename, caller):
    kind = _config['files'].get(filename)
    if kind is None:
        path = os.path.abspath(filename)
        kind = OTHER
        if filename.startswith('<') or path == _config['self'] or any(
                path.startswith(p) for p in _config['library']):
            kind = None
        elif any(path.startswith(p) for p in _config['plugin_dirs']):
            kind = PLUGIN
        elif path.startswith(_config['python_dir']):
            kind = FRAMEWORK
        _config['files'][filename] = kind
    return caller if kind is None else kind


def _cfunc_kind(fn, caller):
    if fn is hasattr and caller in (PLUGIN, PROBE):
        return PROBE
    try:
        module = fn.__module__
    except Exception:
        return caller
    if isinstance(module, types.ModuleType):
        module = module.__name__
    if isinstance(module, str) and module.startswith(_config['plugin_packages']):
        return PLUGIN
    return caller


def _profile(frame, event, arg):
    stack = _state.stack
    if event == 'call':
        stack.append(_code_kind(frame.f_code.co_filename, stack[-1]))
    elif event == 'c_call':
        stack.append(_cfunc_kind(arg, stack[-1]))
    elif len(stack) > 1:
        stack.pop()


class running(object):
    """`with running(PLUGIN):` runs a block as the given kind of code."""

    def __init__(self, kind):
        self.kind = kind

    # These methods run as frames of their own, whose entry the profile hook
    # pushes and pops: the block's entry goes just below it (with no call
    # in between, since each call would push an entry too).
    def __enter__(self):
        _state.stack[-1:-1] = [self.kind]

    def __exit__(self, *exc):
        del _state.stack[-2]


# -- keywords ------------------------------------------------------------------
def _check_keywords(what, kwargs):
    allowed = _config['contract'].keywords.get(what, ())
    for key in sorted(kwargs):
        if key not in allowed:
            _record('keyword %s= of %s' % (key, what), ContractTypeError)


def _keyword_checked(fn, what):
    def checked(*args, **kwargs):
        if kwargs and _state.stack[-1] in (PLUGIN, PROBE):
            _check_keywords(what, kwargs)
        return fn(*args, **kwargs)
    checked.__name__ = getattr(fn, '__name__', what)
    checked.__doc__ = getattr(fn, '__doc__', None)
    checked.__wrapped__ = fn
    return checked


# -- modules -------------------------------------------------------------------
class ContractModule(types.ModuleType):
    """A framework module as the plugins see it: only the contract's names
    of it; the framework itself sees all of it."""

    def __init__(self, real, allowed):
        types.ModuleType.__init__(self, real.__name__)
        object.__setattr__(self, '_contract_real', real)
        object.__setattr__(self, '_contract_allowed', frozenset(allowed))
        object.__setattr__(self, '_contract_wrapped', {})

    def __getattribute__(self, name):
        real = object.__getattribute__(self, '_contract_real')
        if name.startswith('_contract_'):
            return object.__getattribute__(self, name)
        # The importer files submodules in the module's own dict.
        own = object.__getattribute__(self, '__dict__')
        if name in own and not name.startswith('__') and name not in real.__dict__:
            setattr(real, name, own[name])
        if _state.stack[-1] not in (PLUGIN, PROBE):
            return getattr(real, name)
        allowed = object.__getattribute__(self, '_contract_allowed')
        if name in ('__all__', '__dict__'):
            names = [n for n in sorted(allowed) if hasattr(real, n)]
            if name == '__all__':
                return names
            return dict((n, getattr(self, n)) for n in names)
        if _dunder(name):
            return getattr(real, name)
        value = getattr(real, name, None)
        if name not in allowed and not isinstance(value, types.ModuleType):
            _record('%s.%s' % (real.__name__, name), ContractImportError)
        value = getattr(real, name)
        if isinstance(value, types.FunctionType) and value.__module__ == real.__name__:
            wrapped = object.__getattribute__(self, '_contract_wrapped')
            if name not in wrapped:
                wrapped[name] = _keyword_checked(value, name)
            value = wrapped[name]
        return value

    def __setattr__(self, name, value):
        setattr(object.__getattribute__(self, '_contract_real'), name, value)

    def __delattr__(self, name):
        delattr(object.__getattribute__(self, '_contract_real'), name)

    def __repr__(self):
        return '<contract view of %r>' % (object.__getattribute__(self, '_contract_real'),)


def _real(module):
    if isinstance(module, ContractModule):
        return object.__getattribute__(module, '_contract_real')
    return module


def _install_view(real):
    name = real.__name__
    view = ContractModule(real, _config['contract'].modules.get(name, ()))
    sys.modules[name] = view
    parent, _, leaf = name.rpartition('.')
    if parent and parent in sys.modules:
        setattr(_real(sys.modules[parent]), leaf, view)
    return view


class _Finder(object):
    """Loads framework modules (their classes built on the checking base)
    and outside stand-ins as contract views, and the plugins' C modules as
    plugin code."""

    def find_module(self, fullname, path=None):
        if fullname in sys.modules:
            return None
        if fullname in _config['managed'] or self._plugin_so(fullname):
            return self
        return None

    def _plugin_so(self, fullname):
        for package, folder in _config['plugin_map'].items():
            if fullname.startswith(package + '.'):
                rest = fullname[len(package) + 1:].split('.')
                so = os.path.join(folder, *rest) + '.so'
                return so if os.path.isfile(so) else None
        return None

    def load_module(self, fullname):
        if fullname in sys.modules:
            return sys.modules[fullname]
        so = None if fullname in _config['managed'] else self._plugin_so(fullname)
        if so:
            with running(PLUGIN):
                return imp.load_dynamic(fullname, so)
        parent, _, leaf = fullname.rpartition('.')
        search = _real(sys.modules[parent]).__path__ if parent else [_config['python_dir']]
        handle, path, desc = imp.find_module(leaf, list(search))
        if handle:
            handle.close()
        with running(FRAMEWORK):
            if fullname in _config['framework_modules']:
                module = _exec_framework(fullname, path, desc)
            else:
                module = imp.load_module(fullname, None, path, desc) \
                    if desc[2] == imp.PKG_DIRECTORY else imp.load_source(fullname, path)
        return _install_view(module)


def _exec_framework(fullname, path, desc):
    module = imp.new_module(fullname)
    if desc[2] == imp.PKG_DIRECTORY:
        module.__path__ = [path]
        path = os.path.join(path, '__init__.py')
    module.__file__ = path
    sys.modules[fullname] = module
    try:
        with open(path) as f:
            code = compile(f.read(), path, 'exec')
        # Classes written "class X(object)" get the checking base.
        module.object = CheckedObject
        exec(code, module.__dict__)
    except BaseException:
        del sys.modules[fullname]
        raise
    if module.__dict__.get('object') is CheckedObject:
        del module.object
    for value in list(vars(module).values()):
        if isinstance(value, type) and value.__module__ == fullname and \
                '__setattr__' in value.__dict__ and value is not CheckedObject:
            type.__setattr__(value, '__setattr__', _checked_setattr(value.__dict__['__setattr__']))
    return module


# -- classes ---------------------------------------------------------------------
_OWN = '_contract_own'


def _framework_class(cls):
    return cls.__module__ in _config['framework_modules']


def _allowed_for(cls, name):
    classes = _config['contract'].classes
    for base in cls.__mro__:
        if _framework_class(base) and name in classes.get(base.__name__, ()):
            return True
    return False


def _dunder(name):
    return name.startswith('__') and name.endswith('__')


def _check_instance(obj, name, verb=''):
    """Raises when the name belongs to the framework and is not listed."""
    if _dunder(name):
        return
    try:
        own = _object.__getattribute__(obj, '__dict__')
    except AttributeError:
        own = {}
    if name in own.get(_OWN, ()):
        return
    cls = type(obj)
    if name not in own:
        for base in cls.__mro__:
            if name in base.__dict__:
                if not _framework_class(base):
                    return
                break
        else:
            return
    if not _allowed_for(cls, name):
        _record('%s.%s%s' % (_contract_name(cls), name, verb), ContractAttributeError)


def _contract_name(cls):
    for base in cls.__mro__:
        if _framework_class(base):
            return base.__name__
    return cls.__name__


def _check_class(cls, name):
    if _dunder(name):
        return
    for base in cls.__mro__:
        if name in base.__dict__:
            if _framework_class(base) and not _allowed_for(cls, name):
                _record('%s.%s' % (_contract_name(cls), name), ContractAttributeError)
            return


def _remember_own(obj, name):
    try:
        own = _object.__getattribute__(obj, '__dict__')
    except AttributeError:
        return
    if _OWN not in own:
        own[_OWN] = set()
    own[_OWN].add(name)


def _plugin_init(cls):
    for base in cls.__mro__:
        if '__init__' in base.__dict__:
            return base.__module__.startswith(_config['plugin_packages'])
    return False


class _CheckedType(type):
    def __getattribute__(cls, name):
        if _state.stack[-1] in (PLUGIN, PROBE):
            _check_class(cls, name)
        return type.__getattribute__(cls, name)

    def __call__(cls, *args, **kwargs):
        if kwargs and _state.stack[-1] in (PLUGIN, PROBE) and _framework_class(cls):
            _check_keywords(cls.__name__, kwargs)
        if _plugin_init(cls):
            # The interpreter calls a plugin's constructor from C.
            with running(PLUGIN):
                return type.__call__(cls, *args, **kwargs)
        return type.__call__(cls, *args, **kwargs)


_object = object


class CheckedObject(_object):
    """Base of the framework's classes in strict mode."""
    __metaclass__ = _CheckedType
    __slots__ = ()

    def __getattribute__(self, name):
        if _state.stack[-1] in (PLUGIN, PROBE):
            _check_instance(self, name)
            return _keyword_method(self, name, _object.__getattribute__(self, name))
        return _object.__getattribute__(self, name)

    def __setattr__(self, name, value):
        kind = _state.stack[-1]
        if kind in (PLUGIN, PROBE) and _framework_class(type(self)):
            _check_instance(self, name, ' (set)')
        if kind != FRAMEWORK:
            _remember_own(self, name)
        _object.__setattr__(self, name, value)


def _checked_setattr(own_setattr):
    def __setattr__(self, name, value):
        kind = _state.stack[-1]
        if kind in (PLUGIN, PROBE) and _framework_class(type(self)):
            _check_instance(self, name, ' (set)')
        if kind != FRAMEWORK:
            _remember_own(self, name)
        own_setattr(self, name, value)
    return __setattr__


def _keyword_method(obj, name, value):
    if not isinstance(value, types.MethodType) or value.im_self is not obj or _dunder(name) \
            or getattr(value.im_func, '_contract_forwards', False):
        return value
    for base in type(obj).__mro__:
        if name in base.__dict__:
            if not _framework_class(base):
                return value
            break
    else:
        return value
    what = '%s.%s' % (base.__name__, name)

    def checked(*args, **kwargs):
        if kwargs and _state.stack[-1] in (PLUGIN, PROBE):
            _check_keywords(what, kwargs)
        return value(*args, **kwargs)
    checked.__name__ = name
    return checked


def _check_open(open_fn):
    """Session.open / openWithCallback: the keywords go to the screen's
    constructor, so they are checked against its entry."""
    def checked(self, *args, **kwargs):
        if kwargs and args and _state.stack[-1] in (PLUGIN, PROBE):
            screen = args[1] if open_fn.__name__ == 'openWithCallback' and len(args) > 1 \
                else args[0]
            if isinstance(screen, type) and _framework_class(screen):
                _check_keywords(screen.__name__, kwargs)
        return open_fn(self, *args, **kwargs)
    checked.__name__ = open_fn.__name__
    checked._contract_forwards = True
    return checked


# -- switching on ------------------------------------------------------------------
def _module_names(layer):
    names = set()
    for folder, dirs, files in os.walk(layer):
        rel = os.path.relpath(folder, layer)
        package = [] if rel == '.' else rel.split(os.sep)
        for f in files:
            if f.endswith('.py'):
                leaf = f[:-3]
                parts = package + ([] if leaf == '__init__' else [leaf])
                if parts:
                    names.add('.'.join(parts))
    return names


def enable(python_dir, plugin_dirs, layers, contract=None):
    """Switches strict mode on for this process, before any framework module
    is imported. python_dir: the framework's python folder; plugin_dirs:
    {package name: folder} of the plugins under test; layers: the
    framework and outside source folders of the stand-in."""
    if _config:
        raise RuntimeError('strict mode is already on')
    framework_layer, outside_layer = layers
    framework = _module_names(framework_layer)
    outside = _module_names(outside_layer)
    loaded = sorted(n for n in framework | outside if n in sys.modules)
    if loaded:
        raise RuntimeError('strict mode must be on before %s is imported' % ', '.join(loaded))
    library = [os.path.dirname(os.__file__) + '/']
    if os.environ.get('VESTA_PY2_SITE'):
        library.append(os.path.abspath(os.environ['VESTA_PY2_SITE']) + '/')
    _config.update(
        contract=contract or Contract.load(),
        python_dir=os.path.abspath(python_dir) + '/',
        plugin_dirs=tuple(os.path.abspath(d) + '/' for d in plugin_dirs.values()),
        plugin_map=dict((p, os.path.abspath(d)) for p, d in plugin_dirs.items()),
        plugin_packages=tuple(p + '.' for p in plugin_dirs),
        framework_modules=framework,
        managed=framework | outside,
        self=os.path.splitext(os.path.abspath(__file__))[0] + '.py',
        library=library,
        files={})
    sys.meta_path.insert(0, _Finder())
    session = _real(__import__('Session')).Session
    for name in ('open', 'openWithCallback'):
        type.__setattr__(session, name, _check_open(session.__dict__[name]))
    directories = _real(sys.modules['Tools.Directories'] if 'Tools.Directories' in sys.modules
                        else __import__('Tools.Directories', fromlist=['x']))
    # The contract gives the plugin base folder, not how its name ends.
    scopes = directories._SCOPES
    scopes[directories.SCOPE_PLUGINS] = scopes[directories.SCOPE_PLUGINS].rstrip('/')
    sys.setprofile(_profile)
    threading.setprofile(_profile)


def enabled():
    return bool(_config)


def report_to(target):
    """Records violations in the list target from now on."""
    global violations
    violations = target


def take_violations():
    taken = list(violations)
    del violations[:]
    return taken
