"""The Python 2.7 runtime, requests and a C++ extension work together."""
import os
import sys
import unittest

sys.path.insert(0, os.environ['VESTA_PY2_SITE'])
sys.path.insert(0, os.environ['PROBE_DIR'])


class RuntimeTest(unittest.TestCase):
    def test_python_is_2_7(self):
        self.assertEqual(sys.version_info[:2], (2, 7))

    def test_requests_from_project_site(self):
        import requests
        self.assertTrue(requests.__file__.startswith(
            os.environ['VESTA_PY2_SITE']))

    def test_extension_returns_byte_string(self):
        import probe
        self.assertEqual(probe.echo('x'), 'probe:x')
        self.assertIs(type(probe.echo('x')), str)
        self.assertRaises(TypeError, probe.echo, 1)


if __name__ == '__main__':
    unittest.main()
