"""Strict mode: plugin code may use only what the framework's contract lists."""
import os
import sys
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(os.path.dirname(HERE), 'testing'))
import vestatest  # noqa: E402
import strict  # noqa: E402


class StrictTest(vestatest.TestCase):
    plugins = [vestatest.Plugin('strictdemo', os.path.join(HERE, 'fixtures', 'strictdemo'),
                                files=['__init__.py', 'plugin.py'])]

    def setUp(self):
        vestatest.TestCase.setUp(self)
        self.plugin = self.import_plugin('strictdemo')
        self.screen = self.session.open(self.plugin.Strict)

    def refused(self, fn, error, name):
        with self.assertRaises(error) as caught:
            fn()
        self.assertIn(name, str(caught.exception))
        self.assertEqual(self.take_violations(), [name])

    def test_promised_uses_pass(self):
        self.assertEqual(self.screen.promised(), (1, ('c',), 'Strict'))
        self.assertEqual(self.plugin.Plugins()[0].name, 'Strict')
        self.assertEqual(self.load_plugins().errors, [])

    def test_uses_beyond_the_contract_raise_naming_them(self):
        self.refused(self.plugin.unlisted_import, strict.ContractImportError,
                     'Screens.Screen.MainLoopHelper')
        self.refused(self.screen.label_text, strict.ContractAttributeError, 'Label.getText')
        self.refused(self.plugin.unlisted_place, strict.ContractAttributeError,
                     'PluginDescriptor.WHERE_PLUGINMENU')
        self.refused(self.plugin.unlisted_keyword, strict.ContractTypeError,
                     'keyword icon= of PluginDescriptor')

    def test_probe_falls_back_without_a_record(self):
        self.assertEqual(self.screen.probe(), (False, True))
        self.assertEqual(self.take_violations(), [])

    def test_tests_and_the_framework_are_not_held(self):
        self.assertEqual(self.screen['text'].getText(), 'hello')
        self.assertIsNotNone(self.screen.instance)
        self.assertEqual(self.take_violations(), [])

    def test_plugin_folder_end_is_not_promised(self):
        self.assertEqual(self.plugin.plugin_folder(), '/usr/lib/vesta2/python/Plugins')


class NativeTest(vestatest.TestCase):
    """A plugin's compiled module against its sibling modules and the
    framework: the sibling contract, probes, and calls back from C."""
    plugins = [vestatest.Plugin('strictdemo', os.path.join(HERE, 'fixtures', 'strictdemo'),
                                files=['__init__.py', 'plugin.py', 'helper.py'],
                                built={'native.so': os.environ['STRICT_NATIVE_SO']})]
    contract = strict.Contract.load(extra='module Plugins.Extensions.strictdemo.helper: listed\n'
                                          'probe Plugins.Extensions.strictdemo.helper: maybe\n'
                                          'class Helper: shown\n')

    def setUp(self):
        vestatest.TestCase.setUp(self)
        self.native = self.import_plugin('strictdemo', 'native')

    def refused(self, fn, error, name):
        with self.assertRaises(error) as caught:
            fn()
        self.assertIn(name, str(caught.exception))
        self.assertEqual(self.take_violations(), [name])

    def test_sibling_names_beyond_the_contract_are_refused(self):
        self.assertEqual(self.native.call_helper('listed'), 'listed')
        self.refused(lambda: self.native.call_helper('unlisted'), strict.ContractImportError,
                     'Plugins.Extensions.strictdemo.helper.unlisted')
        # The sibling module itself uses whatever it has.
        helper = self.import_plugin('strictdemo', 'helper')
        self.assertEqual(helper.unlisted(), 'unlisted')
        self.assertEqual(self.take_violations(), [])

    def test_probe_of_a_sibling_falls_back_quietly(self):
        self.assertTrue(self.native.probe_helper('maybe'))
        helper = self.import_plugin('strictdemo', 'helper')
        del helper.maybe
        self.assertFalse(self.native.probe_helper('maybe'))
        self.assertEqual(self.take_violations(), [])

    def test_sibling_objects_are_held_to_their_class_entry(self):
        helper = self.import_plugin('strictdemo', 'helper').Helper()
        self.assertIs(self.native.attribute(helper, 'shown'), True)
        self.refused(lambda: self.native.attribute(helper, 'hidden'),
                     strict.ContractAttributeError, 'Helper.hidden')

    def test_plugin_code_called_back_from_c_is_held(self):
        from Components.Label import Label
        labels = [Label('b'), Label('a')]
        self.refused(lambda: sorted(labels, key=self.native.text_of),
                     strict.ContractAttributeError, 'Label.getText')


class CallShapeTest(vestatest.TestCase):
    """Positional arguments and the outside stand-ins' objects."""
    plugins = StrictTest.plugins

    def setUp(self):
        vestatest.TestCase.setUp(self)
        self.plugin = self.import_plugin('strictdemo')

    def test_positional_arguments_beyond_the_listed_ones(self):
        from Screens.MessageBox import MessageBox
        self.plugin.show_box(self.session, 'fits')
        self.assertIsInstance(self.current(), MessageBox)
        with self.assertRaises(strict.ContractTypeError) as caught:
            self.plugin.show_box(self.session, 'timeout given by position', 5)
        self.assertIn('positional argument 4 of MessageBox', str(caught.exception))
        self.assertEqual(self.take_violations(), ['positional argument 4 of MessageBox'])
        with self.assertRaises(strict.ContractTypeError):
            self.plugin.label('a', 'b')
        self.assertEqual(self.take_violations(), ['positional argument 2 of Label'])

    def test_outside_objects_are_held_too(self):
        from Screens.Softcam import KestCC
        self.assertEqual(self.plugin.restart_softcam(self.session), None)
        self.assertEqual(KestCC.actions, [self.session])
        with self.assertRaises(strict.ContractAttributeError) as caught:
            self.plugin.softcam_restarts()
        self.assertIn('KestCC.actions', str(caught.exception))
        self.assertEqual(self.take_violations(), ['KestCC.actions'])
        with self.assertRaises(strict.ContractTypeError):
            self.plugin.backup(self.session, runBackup=True, quietly=True)
        self.assertEqual(self.take_violations(), ['keyword quietly= of BackupScreen'])


class ContractFileTest(unittest.TestCase):
    def test_entries_and_continuations(self):
        c = strict.Contract.parse('module a.b: X Y  # two names\n'
                                  'class X: m\n    n\nkeywords X: k\nclass X: o\n')
        self.assertEqual(c.modules, {'a.b': set(['X', 'Y'])})
        self.assertEqual(c.classes, {'X': set(['m', 'n', 'o'])})
        self.assertEqual(c.keywords, {'X': set(['k'])})

    def test_malformed_lines_are_refused(self):
        for text in ('  n\n', 'module a.b X\n', 'widget X: y\n', 'class: y\n',
                     'args f: a\nargs f: b\n'):
            self.assertRaises(ValueError, strict.Contract.parse, text)

    def test_probes_and_positional_parameters(self):
        c = strict.Contract.parse('probe a.b: p q\nargs f: x y\nargs g:\nargs C.m: z\n')
        self.assertEqual(c.probes, {'a.b': set(['p', 'q'])})
        self.assertEqual(c.args, {'f': ['x', 'y'], 'g': [], 'C.m': ['z']})

    def test_the_shipped_contract_reads(self):
        c = strict.Contract.load()
        self.assertIn('Screen', c.modules['Screens.Screen'])
        self.assertNotIn('WHERE_PLUGINMENU', c.classes['PluginDescriptor'])
        # The siblings' file is read with it.
        self.assertIn('headersHOST', c.modules['Plugins.Extensions.moviebrowser.wrapper'])
        self.assertEqual(c.probes['Plugins.Extensions.moviebrowser.wrapper'], set(['download']))


if __name__ == '__main__':
    vestatest.main()
