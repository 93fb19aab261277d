"""Shared set-up of the movie browser tests: the plugin staged in a box of
the framework stand-in, and the sample catalogue service on a free port.

  class T(mbtest.TestCase):
      def test_x(self):
          main = self.load()          # settings pointed at the service
          screen = self.session.open(main.QTVcategories)
"""
import os
import sys
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.environ.get('MB_SOURCE_DIR', os.path.dirname(HERE))
TOP = os.path.join(os.path.dirname(HERE), '..', '..')
# The box's own modules of the plugin folder (stand-ins here).
SIBLINGS = os.environ.get('MB_SIBLINGS_DIR',
                          os.path.join(TOP, 'standins', 'siblings', 'moviebrowser'))
# The sibling modules are the contract double (tests/double): only what the
# box promises of them, answering from fixed data.
DOUBLE = os.environ.get('MB_CONTRACT_DOUBLE') == '1'
os.environ.setdefault('MB_CATALOGUE_DIR', os.path.join(TOP, 'standins', 'catalogue'))
# For a case that needs the catalogue client to reach a service (a failing
# one, or one with other data).
needs_the_client = unittest.skipIf(DOUBLE, 'the contract double answers from fixed data')
sys.path.insert(0, HERE)
sys.path.insert(0, os.environ.get(
    'VESTA_TESTING', os.path.join(TOP, 'standins', 'vesta2', 'testing')))

import servicectl  # noqa: E402
import vestatest  # noqa: E402

FOLDER = 'moviebrowser'
PLUGIN_DIR = vestatest.BOX_EXTENSIONS + '/' + FOLDER + '/'
PACKAGE = 'Plugins.Extensions.' + FOLDER
FILES = ['skin']


def plugin():
    built = {'main.so': os.environ['MB_MAIN_SO']}
    if os.environ.get('MB_LOCALE_DIR'):
        built['locale'] = os.environ['MB_LOCALE_DIR']
    return vestatest.Plugin(FOLDER, SOURCE, files=FILES, built=built, siblings=SIBLINGS)


class TestCase(vestatest.TestCase):
    plugins = [plugin()]
    # Extra arguments of the catalogue service; None: no service.
    service_args = ()

    @classmethod
    def setUpClass(cls):
        cls.catalogue = None
        if cls.service_args is not None:
            cls.catalogue = servicectl.Catalogue(*cls.service_args)

    @classmethod
    def tearDownClass(cls):
        if cls.catalogue is not None:
            cls.catalogue.stop()

    def server(self):
        """The address the settings point at."""
        if self.catalogue is not None:
            return self.catalogue.base
        return 'http://127.0.0.1:9/'

    def settings_file(self):
        """Lines of /etc/vesta2/settings written before the framework's
        configuration is read."""
        return {'server': self.server()}

    def setUp(self):
        lines = ''.join('config.plugins.ziruzududi.%s=%s\n' % kv
                        for kv in sorted(self.settings_file().items()))
        self.write('/etc/vesta2/settings', lines)
        vestatest.TestCase.setUp(self)

    def module(self, name):
        return __import__(PACKAGE + '.' + name, fromlist=['x'])

    def load(self):
        """Imports main.so as the framework does."""
        return self.module('main')
