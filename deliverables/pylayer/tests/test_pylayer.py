"""The C++ layer over the Python 2.7 C API, driven through the pycheck module.

pycheck.so is placed inside a package `pkg` beside a plain Python sibling
module, and imported as `pkg.pycheck` with only the package's parent on
sys.path, the way the framework imports a plugin.
"""
import gc
import os
import shutil
import subprocess
import sys
import tempfile
import textwrap
import traceback
import unittest
from StringIO import StringIO

SIBLING = textwrap.dedent('''\
    FAIL_INIT = %s


    class OldBase:
        def __init__(self, session):
            self.session = session
            self.widgets = {}

        def __setitem__(self, name, value):
            self.widgets[name] = value


    class NewBase(object):
        def __init__(self, session):
            self.session = session
            self.widgets = {}

        def __setitem__(self, name, value):
            self.widgets[name] = value


    shared_name = 'from sibling'
    _private = 'hidden'
    ''')


def make_package(root, fail_init=False):
    pkg = os.path.join(root, 'pkg')
    if not os.path.isdir(pkg):
        os.makedirs(pkg)
    open(os.path.join(pkg, '__init__.py'), 'w').close()
    with open(os.path.join(pkg, 'sibling.py'), 'w') as f:
        f.write(SIBLING % fail_init)
    with open(os.path.join(pkg, 'other.py'), 'w') as f:
        f.write('late = "late value"\n')
    shutil.copy(os.environ['PYCHECK_SO'], os.path.join(pkg, 'pycheck.so'))


class LayerTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.root = tempfile.mkdtemp()
        make_package(cls.root)
        sys.path.insert(0, cls.root)
        import pkg.pycheck
        cls.m = pkg.pycheck

    @classmethod
    def tearDownClass(cls):
        sys.path.remove(cls.root)
        shutil.rmtree(cls.root)

    def test_module_is_a_package_member(self):
        self.assertEqual(self.m.__name__, 'pkg.pycheck')
        self.assertEqual(self.m.module_name(), 'pkg.pycheck')
        # Implicit relative import found the sibling inside the package.
        self.assertEqual(self.m.sibling_module.__name__, 'pkg.sibling')
        self.assertNotIn('sibling', sys.modules)
        # Star import: public names only.
        self.assertEqual(self.m.shared_name, 'from sibling')
        self.assertFalse(hasattr(self.m, '_private'))
        self.assertEqual(self.m.import_late('other', 'late'), 'late value')
        self.assertRaises(ImportError, self.m.import_late, 'other', 'missing')
        self.assertRaises(ImportError, self.m.import_late, 'no_such_module', 'x')

    def test_strings_are_bytes(self):
        self.assertIs(type(self.m.echo('x')), str)
        self.assertEqual(self.m.echo(text='ab'), 'ab!')
        self.assertEqual(self.m.version, '1.0')
        self.assertRaises(TypeError, self.m.as_string, u'x')
        self.assertRaises(TypeError, self.m.as_string, 5)
        self.assertEqual(self.m.as_string('a\0b'), 'a\0b')

    def test_argument_binding_errors(self):
        self.assertRaises(TypeError, self.m.echo)
        self.assertRaises(TypeError, self.m.echo, 'a', 'b')
        self.assertRaises(TypeError, self.m.echo, 'a', text='b')
        self.assertRaises(TypeError, self.m.echo, other='b')

    def test_calls_with_keywords(self):
        seen = []

        def f(*a, **k):
            seen.append((a, k))
            return 'result'
        self.assertEqual(self.m.call_back(f, 1, x=2), 'result')
        self.assertEqual(seen[-1], ((1,), {'x': 2, 'origin': 'c++'}))
        self.m.call_two(f)
        self.assertEqual(seen[-1], ((1, 'two'), {'three': 3.0, 'four': None}))

    def test_python_errors_pass_through_unchanged(self):
        class Mine(Exception):
            pass

        def fails(**k):
            raise Mine('from python')
        with self.assertRaises(Mine) as cm:
            self.m.call_back(fails)
        self.assertEqual(str(cm.exception), 'from python')
        self.assertRaisesRegexp(ValueError, 'bad value', self.m.raise_value)
        self.assertRaisesRegexp(RuntimeError, 'boom', self.m.cpp_throw)

    def test_except_exception_guard(self):
        def fails():
            raise KeyError('k')
        self.assertEqual(self.m.guarded(lambda: None), 'ran')
        self.assertEqual(self.m.guarded(fails), "caught: 'k'")

        # Not an ordinary exception: passes through the guard.
        def interrupt():
            raise KeyboardInterrupt()
        self.assertRaises(KeyboardInterrupt, self.m.guarded, interrupt)
        self.assertRaises(SystemExit, self.m.guarded, sys.exit)

    def test_reraised_error_keeps_its_traceback(self):
        def deep():
            raise LookupError(u'\u0444')

        try:
            self.m.reraise(deep)
        except LookupError as e:
            frames = traceback.extract_tb(sys.exc_info()[2])
            self.assertEqual(frames[-1][2], 'deep')
            self.assertEqual(e.args, (u'\u0444',))
        else:
            self.fail('nothing raised')

    def test_text_takes_str_and_unicode(self):
        self.assertEqual(self.m.text('caf\xc3\xa9'), 'caf\xc3\xa9')
        self.assertEqual(self.m.text(u'caf\xe9 \U0001f389'), 'caf\xc3\xa9 \xf0\x9f\x8e\x89')
        self.assertEqual(self.m.text(12), '12')
        # An error whose message str() cannot render in ASCII.
        self.assertEqual(self.m.text(ValueError(u'\u043e\u0448')), '\xd0\xbe\xd1\x88')
        self.assertEqual(self.m.utf8(u'\xe9'), '\xc3\xa9')
        self.assertEqual(self.m.utf8(7), 7)
        saved, sys.stdout = sys.stdout, StringIO()
        try:
            self.m.say(u'\xe9')
            out = sys.stdout.getvalue()
        finally:
            sys.stdout = saved
        self.assertIn('\xc3\xa9', out)

    def test_operators_keywords_and_places(self):
        self.assertEqual(self.m.operators('ab', 'b'), ('abb', False, True, True, True))
        self.assertEqual(self.m.operators([2], [2])[1:4], (True, False, False))
        self.assertEqual(self.m.operators([1, 2], [2]), ([1, 2, 2], False, True, True, False))
        seen = []
        self.m.keywords(lambda *a, **k: seen.append((a, k)))
        self.assertEqual(seen, [((1,), {'two': 2, 'three': '3'})])

        class O(object):
            pass
        o, d = O(), {}
        self.assertEqual(self.m.places(o, d), 2)
        self.assertEqual((d, o.seen), ({'k': 1, 'n': 2}, 2))
        self.assertRaises(TypeError, self.m.places, o, ())

    def test_print_goes_to_sys_stdout(self):
        saved, sys.stdout = sys.stdout, StringIO()
        try:
            self.m.say('oops')
            text = sys.stdout.getvalue()
        finally:
            sys.stdout = saved
        self.assertEqual(text, 'tuneDeck Error:  oops 42\n')

    def test_truth_and_comparison_in_python_terms(self):
        # (==, is, bool, is True, is False)
        self.assertEqual(self.m.relation(1, True), (True, False, True, False, False))
        self.assertEqual(self.m.relation(True, True), (True, True, True, True, False))
        self.assertEqual(self.m.relation(0, False), (True, False, False, False, False))
        self.assertEqual(self.m.relation(False, 0), (True, False, False, False, True))
        self.assertEqual(self.m.relation([], [[]]), (False, False, False, False, False))
        self.assertTrue(self.m.has('PLG_x', 'PLG_'))
        self.assertFalse(self.m.has('ID_x', 'PLG_'))
        self.assertRaises(TypeError, self.m.has, True, 'x')

        class Odd(object):
            def __eq__(self, other):
                raise ValueError('cannot compare')
        self.assertRaises(ValueError, self.m.relation, Odd(), 1)

    def test_unpassed_parameter_is_an_error_not_a_crash(self):
        self.assertRaisesRegexp(SystemError, 'null Python reference', self.m.null_use)
        self.assertEqual(self.m.null_use(1), (True, 1))

    def test_iteration_and_containers(self):
        self.assertEqual(self.m.lines(iter(['a\n', 'b'])), ['<a\n>', '<b>'])

        def broken():
            yield 'x'
            raise IOError('read failed')
        self.assertRaises(IOError, self.m.lines, broken())
        self.assertEqual(self.m.entry(None), ('a', 'b', None, [1, 2]))

    def test_tuples_and_item_deletion(self):
        self.assertEqual(self.m.reshape((1, 2, 3, 4)),
                         ((1, 2, 3, 4), [1, 2, 3, 4], True, ['x', 1]))
        self.assertEqual(self.m.reshape(['a', 'b']), (('a', 'b'), ['a', 'b'], False, ['x', 'a']))
        self.assertEqual(self.m.reshape((u'\u0434', 5)),
                         ((u'\u0434', 5), [u'\u0434', 5], True, ['x', u'\u0434']))
        # Too short to delete item 1: the IndexError reaches the caller.
        self.assertRaises(IndexError, self.m.reshape, [1])
        d = {'k': 1, 'm': 2}
        self.m.forget(d, 'k')
        self.assertEqual(d, {'m': 2})
        self.assertRaises(KeyError, self.m.forget, d, 'k')
        seq = [1, 2, 3]
        self.m.forget(seq, -1)
        self.assertEqual(seq, [1, 2])

    def check_screen(self, cls, base):
        s = cls('session-1')
        self.assertIsInstance(s, base)
        self.assertEqual(s.session, 'session-1')
        self.assertEqual(s.extra, 0)
        self.assertEqual(s.widgets, {'title': 'made in C++'})
        self.assertEqual(cls('s', extra=5).extra, 5)
        self.assertRaises(TypeError, cls)
        self.assertEqual(s.describe(), 'screen of session-1')
        self.assertEqual(cls.describe(s), 'screen of session-1')
        self.assertRaises(TypeError, s.describe, 1)
        s.backupDone()
        self.assertEqual(s.outcome, 'failed')
        s.backupDone(1)
        self.assertEqual(s.outcome, 'failed')
        s.backupDone(retval=True)
        self.assertEqual(s.outcome, 'completed')
        s.startRestore(1)
        self.assertIs(s.restoring, True)
        s.startRestore()
        self.assertIs(s.restoring, False)
        s.menuClosed(1, 'x')
        self.assertEqual(s.closed_with, (1, 'x'))
        self.assertEqual(cls.__module__, 'pkg.pycheck')

        # Python subclasses override and chain to the C++ methods.
        class Sub(cls):
            def describe(self):
                return 'sub ' + cls.describe(self)
        self.assertEqual(Sub('s2').describe(), 'sub screen of s2')
        # Bound methods work as callbacks (e.g. handed to a timer or thread).
        cb = s.menuClosed
        cb('late')
        self.assertEqual(s.closed_with, ('late',))

    def test_old_style_screen(self):
        import types
        self.assertIs(type(self.m.OldScreen), types.ClassType)
        self.assertEqual(self.m.OldScreen.skin, '<old/>')
        self.check_screen(self.m.OldScreen, self.m.OldBase)

    def test_new_style_screen(self):
        self.assertIs(type(self.m.NewScreen), type)
        self.assertEqual(self.m.NewScreen.skin, '<new/>')
        self.check_screen(self.m.NewScreen, self.m.NewBase)

    def test_no_reference_leaks_on_calls(self):
        marker = object()
        before = sys.getrefcount(marker)
        for _ in range(200):
            self.m.call_back(lambda *a, **k: marker, marker)
            self.m.entry(marker)
            self.m.relation(marker, [marker])
            try:
                self.m.call_back(lambda *a, **k: 1 / 0, marker)
            except ZeroDivisionError:
                pass
        sys.exc_clear()  # the last traceback still holds the arguments
        gc.collect()
        self.assertEqual(sys.getrefcount(marker), before)


class FailedInitTest(unittest.TestCase):
    """A module whose init fails is not left half-made in sys.modules."""

    def test_import_can_be_retried(self):
        root = tempfile.mkdtemp()
        try:
            make_package(root, fail_init=True)
            code = textwrap.dedent('''\
                import sys
                sys.path.insert(0, %r)
                try:
                    import pkg.pycheck
                except ImportError as e:
                    print 'first:', e
                print 'left:', 'pkg.pycheck' in sys.modules
                text = open(%r).read().replace('True', 'False', 1)
                open(%r, 'w').write(text)
                del sys.modules['pkg.sibling']
                import pkg.pycheck
                print 'second:', pkg.pycheck.echo('ok')
                ''') % (root, os.path.join(root, 'pkg', 'sibling.py'),
                        os.path.join(root, 'pkg', 'sibling.py'))
            out = subprocess.check_output([sys.executable, '-c', code])
        finally:
            shutil.rmtree(root)
        self.assertEqual(out.splitlines(), [
            'first: sibling asked the init to fail',
            'left: False',
            'second: ok!'])


if __name__ == '__main__':
    unittest.main()
