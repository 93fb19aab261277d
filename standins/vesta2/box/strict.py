"""Strict mode of the framework stand-in.

The box's framework promises the plugins only what contract.txt lists;
the stand-in has many more conveniences (for tests and its own working).
In strict mode any use by plugin code of a framework or outside module,
name, attribute, method, keyword or positional argument beyond the
contract raises where it is used, naming it, and is recorded in
`violations` (the test harness fails a test that leaves any there).

The box's modules beside each plugin (its sibling modules) promise the
plugin's compiled module only what ../../siblings/contract.txt lists; the
plugin's native code is held to that list as well, while the sibling
modules among themselves are not held.

Whose code is running is tracked with a profile hook: frames of files in a
plugin folder are plugin code; calls of the plugins' C functions (their
`__module__` is the plugin package) are the plugin's native code, and so
are the functions and methods of a plugin's compiled module when C calls
them back (a sort key, a callback run by a C function): they are wrapped
when the module is loaded. Frames of the framework's python folder are the
framework; the standard library and this file take the kind of their
caller; everything else (tests, the emulated box) is not checked. A
`hasattr` made by plugin code is a probe: the name is refused as usual but
not recorded, so a sibling module may look for a feature and fall back.
Native code probes a sibling module through the names the sibling contract
lists under "probe".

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
SIBLING_CONTRACT_FILE = os.path.join(os.path.dirname(os.path.dirname(HERE)), 'siblings',
                                     'contract.txt')

PLUGIN, PROBE, NATIVE, FRAMEWORK, OTHER = 'plugin', 'probe', 'native', 'framework', 'other'
# The kinds of code held to the contracts.
HELD = (PLUGIN, PROBE, NATIVE)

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
    keywords per callable ("Class", "Class.method" or "function"), names
    that may be probed per module, and the positional parameters per
    callable (in order; a callable without an entry is not counted)."""

    def __init__(self):
        self.modules = {}
        self.classes = {}
        self.keywords = {}
        self.probes = {}
        self.args = {}

    @classmethod
    def parse(cls, text, where='contract', into=None):
        contract = into or cls()
        tables = {'module': contract.modules, 'class': contract.classes,
                  'keywords': contract.keywords, 'probe': contract.probes}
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
            if not sep or len(parts) != 2 or (parts[0] not in tables and parts[0] != 'args'):
                raise ValueError('%s:%d: expected "module|class|keywords|probe|args <name>: '
                                 'names"' % (where, number))
            entries.append((parts[0], parts[1], rest.split()))
        for kind, name, names in entries:
            if kind == 'args':
                if name in contract.args:
                    raise ValueError('%s: the parameters of %s are given twice' % (where, name))
                contract.args[name] = names
            else:
                tables[kind].setdefault(name, set()).update(names)
        return contract

    @classmethod
    def load(cls, paths=(CONTRACT_FILE, SIBLING_CONTRACT_FILE), extra=''):
        """The contracts of the files (the framework's and the siblings'),
        and the entries of the text extra."""
        contract = cls()
        for path in paths:
            with open(path) as f:
                cls.parse(f.read(), path, contract)
        return cls.parse(extra, 'extra', contract)


class _State(threading.local):
    def __init__(self):
        self.stack = [OTHER]


_state = _State()
_config = {}


def current():
    """The kind of code running now (as seen by a function of this file)."""
    return _state.stack[-1]


def _record(what, error, contract='framework'):
    if _state.stack[-1] != PROBE:
        violations.append(what)
    raise error('%s is not part of the %s contract' % (what, contract))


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
    if fn is hasattr and caller in HELD:
        return PROBE
    try:
        module = fn.__module__
    except Exception:
        return caller
    if isinstance(module, types.ModuleType):
        module = module.__name__
    if isinstance(module, str) and module.startswith(_config['plugin_packages']):
        return NATIVE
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


# -- keywords and positional arguments -----------------------------------------
def _check_keywords(what, kwargs, contract='framework'):
    allowed = _config['contract'].keywords.get(what, ())
    for key in sorted(kwargs):
        if key not in allowed:
            _record('keyword %s= of %s' % (key, what), ContractTypeError, contract)


def _check_args(what, count, contract='framework'):
    """count positional arguments (a screen's session among them) passed to
    what; more than its listed parameters are refused."""
    params = _config['contract'].args.get(what)
    if params is not None and count > len(params):
        _record('positional argument %d of %s' % (len(params) + 1, what), ContractTypeError,
                contract)


def _check_call(what, args, kwargs, contract='framework'):
    if _state.stack[-1] in HELD:
        _check_args(what, len(args), contract)
        if kwargs:
            _check_keywords(what, kwargs, contract)


def _keyword_checked(fn, what, contract='framework'):
    def checked(*args, **kwargs):
        _check_call(what, args, kwargs, contract)
        return fn(*args, **kwargs)
    checked.__name__ = getattr(fn, '__name__', what)
    checked.__doc__ = getattr(fn, '__doc__', None)
    checked.__wrapped__ = fn
    return checked


# -- modules -------------------------------------------------------------------
class ContractModule(types.ModuleType):
    """A framework module as the plugins see it: only the contract's names
    of it; the framework itself sees all of it. A sibling module's view
    holds only the plugins' native code (held), which may also take the
    names listed as probes where the module has them."""

    def __init__(self, real, allowed, probes=(), contract='framework', held=HELD):
        types.ModuleType.__init__(self, real.__name__)
        object.__setattr__(self, '_contract_real', real)
        object.__setattr__(self, '_contract_allowed', frozenset(allowed))
        object.__setattr__(self, '_contract_probes', frozenset(probes))
        object.__setattr__(self, '_contract_name', contract)
        object.__setattr__(self, '_contract_held', held)
        object.__setattr__(self, '_contract_wrapped', {})

    def __getattribute__(self, name):
        real = object.__getattribute__(self, '_contract_real')
        if name.startswith('_contract_'):
            return object.__getattribute__(self, name)
        # The importer files submodules in the module's own dict.
        own = object.__getattribute__(self, '__dict__')
        if name in own and not name.startswith('__') and name not in real.__dict__:
            setattr(real, name, own[name])
        if _state.stack[-1] not in object.__getattribute__(self, '_contract_held'):
            return getattr(real, name)
        allowed = object.__getattribute__(self, '_contract_allowed')
        contract = object.__getattribute__(self, '_contract_name')
        if name in ('__all__', '__dict__') and contract == 'framework':
            names = [n for n in sorted(allowed) if hasattr(real, n)]
            if name == '__all__':
                return names
            return dict((n, getattr(self, n)) for n in names)
        if _dunder(name):
            return getattr(real, name)
        if name in object.__getattribute__(self, '_contract_probes'):
            return getattr(real, name)
        value = getattr(real, name, None)
        if name not in allowed and not isinstance(value, types.ModuleType):
            _record('%s.%s' % (real.__name__, name), ContractImportError, contract)
        value = getattr(real, name)
        if isinstance(value, types.FunctionType) and value.__module__ == real.__name__:
            wrapped = object.__getattribute__(self, '_contract_wrapped')
            if name not in wrapped:
                wrapped[name] = _keyword_checked(value, name, contract)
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


def _install_view(real, sibling=False):
    name = real.__name__
    contract = _config['contract']
    if sibling:
        view = ContractModule(real, contract.modules.get(name, ()), contract.probes.get(name, ()),
                              'sibling', (NATIVE,))
    else:
        view = ContractModule(real, contract.modules.get(name, ()))
    sys.modules[name] = view
    parent, _, leaf = name.rpartition('.')
    if parent and parent in sys.modules:
        setattr(_real(sys.modules[parent]), leaf, view)
    return view


class _Finder(object):
    """Loads framework modules and outside stand-ins (their classes built on
    the checking base) as contract views, the plugins' C modules as native
    code, and the sibling modules that the sibling contract names as views
    for that native code."""

    def find_module(self, fullname, path=None):
        if fullname in sys.modules:
            return None
        if fullname in _config['managed'] or fullname in _config['siblings'] or \
                self._plugin_so(fullname):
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
            _config['native_modules'].add(fullname)
            with running(NATIVE):
                module = imp.load_dynamic(fullname, so)
            _wrap_native(module)
            return module
        parent, _, leaf = fullname.rpartition('.')
        search = _real(sys.modules[parent]).__path__ if parent else [_config['python_dir']]
        handle, path, desc = imp.find_module(leaf, list(search))
        if fullname in _config['siblings']:
            # The module's own code runs as plugin code (its file says so).
            try:
                module = imp.load_module(fullname, handle, path, desc)
            finally:
                if handle:
                    handle.close()
            return _install_view(module, sibling=True)
        if handle:
            handle.close()
        with running(FRAMEWORK):
            module = _exec_framework(fullname, path, desc)
        return _install_view(module)


def _native(fn, name):
    """fn (a plugin's C function) as native code whoever calls it, C too."""
    def native(*args, **kwargs):
        with running(NATIVE):
            return fn(*args, **kwargs)
    native.__name__ = name
    native.__doc__ = getattr(fn, '__doc__', None)
    native.__wrapped__ = fn
    return native


def _plugin_builtin(value, module):
    return isinstance(value, types.BuiltinFunctionType) and \
        getattr(value, '__module__', None) == module


def _wrap_native(module):
    """Wraps the functions of a plugin's compiled module and the C methods
    of its classes, so that a call from C (a sort key, a callback) runs as
    the plugin's native code too."""
    name = module.__name__
    for key, value in list(vars(module).items()):
        if _plugin_builtin(value, name):
            setattr(module, key, _native(value, key))
        elif isinstance(value, (type, types.ClassType)) and value.__module__ == name:
            for attr, member in list(vars(value).items()):
                if isinstance(member, types.MethodType) and _plugin_builtin(member.im_func, name):
                    setattr(value, attr, _native(member.im_func, attr))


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
    """A class of the framework or of an outside stand-in."""
    return cls.__module__ in _config['managed']


def _sibling_class(cls):
    module = cls.__module__
    return isinstance(module, str) and module.startswith(_config['plugin_packages']) and \
        module not in _config['native_modules']


def _check_sibling_instance(obj, name):
    """Native code on an instance of a sibling class: names of the sibling
    class and those its code set on the object must be listed for the class
    (the framework's names are checked as the framework's)."""
    if _dunder(name):
        return
    cls = type(obj)
    sibling = None
    for base in cls.__mro__:
        if _sibling_class(base):
            sibling = base
            break
    if sibling is None:
        return
    for base in cls.__mro__:
        if name in base.__dict__:
            if _framework_class(base):
                return
            break
    else:
        try:
            own = _object.__getattribute__(obj, '__dict__')
        except AttributeError:
            own = {}
        if name not in own.get(_OWN, ()):
            return
    if name not in _config['contract'].classes.get(sibling.__name__, ()):
        _record('%s.%s' % (sibling.__name__, name), ContractAttributeError, 'sibling')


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
        if _state.stack[-1] in HELD:
            _check_class(cls, name)
        return type.__getattribute__(cls, name)

    def __call__(cls, *args, **kwargs):
        if _framework_class(cls):
            _check_call(cls.__name__, args, kwargs)
        elif _state.stack[-1] == NATIVE and _sibling_class(cls):
            _check_call(cls.__name__, args, kwargs, 'sibling')
        if _plugin_init(cls):
            # The interpreter calls a plugin's constructor from C.
            with running(NATIVE):
                return type.__call__(cls, *args, **kwargs)
        return type.__call__(cls, *args, **kwargs)


_object = object


class CheckedObject(_object):
    """Base of the framework's classes in strict mode."""
    __metaclass__ = _CheckedType
    __slots__ = ()

    def __getattribute__(self, name):
        kind = _state.stack[-1]
        if kind in HELD:
            _check_instance(self, name)
            if kind == NATIVE:
                _check_sibling_instance(self, name)
            return _keyword_method(self, name, _object.__getattribute__(self, name))
        return _object.__getattribute__(self, name)

    def __setattr__(self, name, value):
        kind = _state.stack[-1]
        if kind in HELD and _framework_class(type(self)):
            _check_instance(self, name, ' (set)')
        if kind != FRAMEWORK:
            _remember_own(self, name)
        _object.__setattr__(self, name, value)


def _checked_setattr(own_setattr):
    def __setattr__(self, name, value):
        kind = _state.stack[-1]
        if kind in HELD and _framework_class(type(self)):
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
            if _framework_class(base):
                contract = 'framework'
            elif _state.stack[-1] == NATIVE and _sibling_class(base):
                contract = 'sibling'
            else:
                return value
            break
    else:
        return value
    what = '%s.%s' % (base.__name__, name)

    def checked(*args, **kwargs):
        _check_call(what, args, kwargs, contract)
        return value(*args, **kwargs)
    checked.__name__ = name
    return checked


def _check_open(open_fn):
    """Session.open / openWithCallback: the arguments go to the screen's
    constructor (after the session), so they are checked against its
    entries."""
    def checked(self, *args, **kwargs):
        first = 2 if open_fn.__name__ == 'openWithCallback' else 1
        if len(args) >= first and _state.stack[-1] in HELD:
            screen = args[first - 1]
            given = (self,) + args[first:]
            if isinstance(screen, type) and _framework_class(screen):
                _check_call(screen.__name__, given, kwargs)
            elif isinstance(screen, type) and _state.stack[-1] == NATIVE and \
                    _sibling_class(screen):
                _check_call(screen.__name__, given, kwargs, 'sibling')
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
    contract = contract or Contract.load()
    packages = tuple(plugin_dirs)
    siblings = set(n for n in list(contract.modules) + list(contract.probes)
                   if n in packages or n.startswith(tuple(p + '.' for p in packages)))
    _config.update(
        contract=contract,
        siblings=siblings,
        native_modules=set(),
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
