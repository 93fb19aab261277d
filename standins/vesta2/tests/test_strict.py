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


class ContractFileTest(unittest.TestCase):
    def test_entries_and_continuations(self):
        c = strict.Contract.parse('module a.b: X Y  # two names\n'
                                  'class X: m\n    n\nkeywords X: k\nclass X: o\n')
        self.assertEqual(c.modules, {'a.b': set(['X', 'Y'])})
        self.assertEqual(c.classes, {'X': set(['m', 'n', 'o'])})
        self.assertEqual(c.keywords, {'X': set(['k'])})

    def test_malformed_lines_are_refused(self):
        for text in ('  n\n', 'module a.b X\n', 'widget X: y\n', 'class: y\n'):
            self.assertRaises(ValueError, strict.Contract.parse, text)

    def test_the_shipped_contract_reads(self):
        c = strict.Contract.load()
        self.assertIn('Screen', c.modules['Screens.Screen'])
        self.assertNotIn('WHERE_PLUGINMENU', c.classes['PluginDescriptor'])


if __name__ == '__main__':
    vestatest.main()
