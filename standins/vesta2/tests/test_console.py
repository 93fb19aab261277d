"""The console screen of the framework stand-in: what it prints, and that
the commands it runs end with the screen, with the box, or at the time
limit, together with everything they started."""
import os
import sys
import time
import unittest
import uuid

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(os.path.dirname(HERE), 'testing'))
import vestatest  # noqa: E402

# Every process of a command runs with this in its environment; a test
# finds what is left of a command by it.
TOKEN = 'CONSOLE_TEST_TOKEN'


def marked_processes(token):
    """Command lines of the live processes whose environment holds the
    token, other than the test's own (python) processes."""
    found = []
    needle = '%s=%s' % (TOKEN, token)
    python = os.path.realpath(sys.executable)
    for name in os.listdir('/proc'):
        if not name.isdigit():
            continue
        try:
            if os.path.realpath('/proc/%s/exe' % name) == python:
                continue
            with open('/proc/%s/environ' % name) as f:
                env = f.read().split('\0')
            with open('/proc/%s/stat' % name) as f:
                state = f.read().rpartition(')')[2].split()[0]
            with open('/proc/%s/cmdline' % name) as f:
                cmd = f.read().replace('\0', ' ').strip()
        except (IOError, OSError):
            continue
        if needle in env and state != 'Z':
            found.append(cmd)
    return found


class ConsoleTest(vestatest.TestCase):
    def setUp(self):
        vestatest.TestCase.setUp(self)
        self.token = uuid.uuid4().hex
        os.environ[TOKEN] = self.token
        from Screens import Console
        self.Console = Console

    def open(self, *cmds):
        return self.session.open(self.Console.myConsole, 'Test', list(cmds))

    def turn_until(self, pred, seconds):
        deadline = time.time() + seconds
        while not pred() and time.time() < deadline:
            self.loop.run_pending()
            time.sleep(0.02)
        self.loop.run_pending()
        return pred()

    def left(self, seconds=5):
        """Waits up to seconds for the command's processes to go; returns
        those still there."""
        self.turn_until(lambda: not marked_processes(self.token), seconds)
        return marked_processes(self.token)

    def test_output_and_exit_codes(self):
        console = self.open('echo one; echo two >&2', 'exit 3')
        self.assertTrue(self.turn_until(lambda: console.finished, 10))
        self.assertEqual(console.exit_codes, [0, 3])
        self.assertEqual(console.output(), 'one\ntwo\n\n[done]\n')

    def test_closing_ends_the_command_and_what_it_started(self):
        # A shell with a child in the background, both still running.
        console = self.open('sleep 60 & echo started; wait', 'echo never run')
        self.assertTrue(self.turn_until(lambda: 'started' in console.output(), 10))
        self.assertEqual(len(marked_processes(self.token)), 2)
        console.close()
        self.assertEqual(self.left(), [])
        self.assertTrue(self.turn_until(lambda: console.finished, 5))
        self.assertEqual(len(console.exit_codes), 1)

    def test_a_command_that_ignores_sigterm_is_killed(self):
        self.Console.myConsole.killGrace = 2
        console = self.open('trap "" TERM; echo started; while :; do sleep 1; done')
        self.assertTrue(self.turn_until(lambda: 'started' in console.output(), 10))
        console.close()
        # SIGTERM went out at once; SIGKILL waits for the grace.
        self.assertNotEqual(marked_processes(self.token), [])
        self.assertEqual(self.left(15), [])

    def test_time_limit(self):
        self.Console.myConsole.timeLimit = 1
        start = time.time()
        console = self.open('echo started; sleep 60', 'echo next')
        self.assertTrue(self.turn_until(lambda: console.finished, 10))
        self.assertLess(time.time() - start, 10)
        self.assertEqual(console.exit_codes, [-15, 0])
        self.assertIn('started\n\n[stopped: still running after 1 s]\nnext\n',
                      console.output())
        self.assertEqual(self.left(), [])

    def test_ending_the_box_ends_every_console(self):
        first = self.open('echo first; exec sleep 60')
        second = self.open('echo second; exec sleep 60')
        self.assertTrue(self.turn_until(
            lambda: 'first' in first.output() and 'second' in second.output(), 10))
        self.assertEqual(len(marked_processes(self.token)), 2)
        self.Console.end_all()
        self.assertEqual(marked_processes(self.token), [])


class BoxEndTest(unittest.TestCase):
    def test_a_console_left_open_ends_with_the_test_box(self):
        token = uuid.uuid4().hex
        os.environ[TOKEN] = token

        class LeavesItOpen(vestatest.TestCase):
            def test_open(self):
                from Screens.Console import myConsole
                console = self.session.open(myConsole, 'Test', ['echo started; exec sleep 60'])
                deadline = time.time() + 10
                while 'started' not in console.output() and time.time() < deadline:
                    self.loop.run_pending()
                    time.sleep(0.02)
                self.assertEqual(len(marked_processes(token)), 1)

        result = unittest.TestResult()
        LeavesItOpen('test_open').run(result)
        self.assertTrue(result.wasSuccessful(), result.failures + result.errors)
        self.assertEqual(marked_processes(token), [])

if __name__ == '__main__':
    vestatest.main()
