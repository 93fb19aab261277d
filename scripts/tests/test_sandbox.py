"""The loopback-only network namespace in which the suite runs, and the
check for processes a run leaves behind (scripts/sandbox).

  test_sandbox.py network     this process's own network: lo alone, up,
                              and no route; exits 77 (skipped) outside the
                              namespace
  test_sandbox.py             the sandbox itself, run here nested
"""
import os
import random
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

SANDBOX = os.environ['SANDBOX']
SKIP = 77


def ip(*args):
    proc = subprocess.run(['ip'] + list(args), stdout=subprocess.PIPE,
                          stderr=subprocess.STDOUT, universal_newlines=True)
    return proc.returncode, proc.stdout


class NetworkTest(unittest.TestCase):
    """Looks at the tables only: nothing is sent anywhere."""

    def test_only_loopback_and_it_is_up(self):
        with open('/proc/net/dev') as f:
            names = [line.split(':')[0].strip() for line in f.readlines()[2:]]
        self.assertEqual(names, ['lo'])
        code, out = ip('-o', 'link', 'show')
        self.assertEqual(code, 0, out)
        self.assertEqual(len(out.splitlines()), 1, out)
        self.assertRegex(out, r'^1: lo: <[A-Z_,]*\bUP\b')

    def test_no_route_leads_anywhere_but_lo(self):
        with open('/proc/net/route') as f:
            self.assertEqual(f.readlines()[1:], [])
        for family in ('-4', '-6'):
            code, out = ip(family, 'route', 'show', 'table', 'all')
            self.assertEqual(code, 0, out)
            for line in out.splitlines():
                self.assertRegex(line, r'^(local|broadcast) \S+ dev lo ', line)
        for family, address in (('-4', '192.0.2.1'), ('-6', '2001:db8::1')):
            code, out = ip(family, 'route', 'get', address)
            self.assertNotEqual(code, 0, out)
            self.assertIn('Network is unreachable', out)


def can_unshare():
    return subprocess.run(['unshare', '-n', 'true'], stderr=subprocess.DEVNULL).returncode == 0


def sandbox(*args, **kw):
    proc = subprocess.run([SANDBOX] + list(args), stdout=subprocess.PIPE,
                          stderr=subprocess.PIPE, universal_newlines=True, **kw)
    return proc.returncode, proc.stdout, proc.stderr


def running(text):
    """pids of the processes whose command line is text."""
    found = []
    for name in os.listdir('/proc'):
        try:
            with open('/proc/%s/cmdline' % name, 'rb') as f:
                argv = f.read().split(b'\0')
            with open('/proc/%s/stat' % name) as f:
                state = f.read().rpartition(')')[2].split()[0]
        except (OSError, ValueError):
            continue
        if b' '.join(a for a in argv if a).decode() == text and state != 'Z':
            found.append(int(name))
    return found


class SandboxTest(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix='sandbox-test-')
        self.addCleanup(shutil.rmtree, self.dir)
        # Durations nobody else uses, so that the processes are known by
        # their command lines.
        self.sleeps = ['sleep %d' % random.randint(100000, 999999) for _ in range(3)]
        self.addCleanup(self.end_sleeps)

    def end_sleeps(self):
        for s in self.sleeps:
            for pid in running(s):
                os.kill(pid, 9)

    def test_exit_status_and_environment_of_a_clean_run(self):
        code, out, err = sandbox('--', 'sh', '-c', 'echo "$VESTA_NETNS"; exit 5')
        self.assertEqual((code, err), (5, ''))
        self.assertIn(out, ('loopback\n', 'none\n'))
        self.assertEqual(sandbox('true'), (0, '', ''))

    def test_inside_there_is_only_loopback(self):
        code, out, err = sandbox('ip', '-o', 'link', 'show')
        if 'no loopback-only network namespace' in err:
            self.skipTest(err.strip())
        self.assertEqual(code, 0, err)
        self.assertEqual([l.split(':')[1].strip() for l in out.splitlines()], ['lo'])

    def test_qemu_user_network_forwards_on_the_namespace_loopback(self):
        if not can_unshare() or not shutil.which('qemu-system-x86_64'):
            self.skipTest('needs unshare -n and qemu-system-x86_64')
        # A stopped guest (-S) is enough: QEMU's user network listens on the
        # forwarded port from the start.
        probe = (
            'import socket, subprocess, sys, time\n'
            'q = subprocess.Popen(["qemu-system-x86_64", "-nodefaults", "-display", "none",'
            ' "-S", "-netdev", "user,id=n,hostfwd=tcp:127.0.0.1:10022-:22",'
            ' "-device", "e1000,netdev=n"], stderr=subprocess.DEVNULL)\n'
            'ok = False\n'
            'for _ in range(200):\n'
            '    try:\n'
            '        socket.create_connection(("127.0.0.1", 10022), 1).close()\n'
            '        ok = True\n'
            '        break\n'
            '    except OSError:\n'
            '        time.sleep(0.05)\n'
            'q.terminate()\n'
            'q.wait()\n'
            'sys.exit(0 if ok else 1)\n')
        code, out, err = sandbox(sys.executable, '-c', probe)
        self.assertEqual((code, err), (0, ''))

    def test_leftovers_are_named_ended_and_fail_the_run(self):
        # One in the background, one that ignores SIGTERM, and one that left
        # the namespace with an empty environment but works in the folder.
        escape = 'env -i unshare -n' if can_unshare() else 'env -i'
        script = ('(%s &); (trap "" TERM; exec %s) & '
                  '(cd %s && %s %s &); sleep 0.3; exit 0' %
                  (self.sleeps[0], self.sleeps[1], self.dir, escape, self.sleeps[2]))
        start = time.time()
        code, out, err = sandbox('--dir', self.dir, '--', 'sh', '-c', script)
        self.assertEqual(code, 3, err)
        self.assertIn('leftovers: 3 process(es) of this run still running:', err)
        for s in self.sleeps:
            self.assertIn('): %s [' % s, err)
            self.assertEqual(running(s), [], s)
        self.assertIn('[working folder under %s]' % os.path.realpath(self.dir), err)
        self.assertLess(time.time() - start, 30)

    def test_a_failing_command_stays_failed_with_leftovers(self):
        code, out, err = sandbox('sh', '-c', '(%s &); exit 4' % self.sleeps[0])
        self.assertEqual(code, 4)
        self.assertIn(self.sleeps[0], err)
        self.assertEqual(running(self.sleeps[0]), [])

    def test_without_a_namespace_it_says_so_and_still_checks(self):
        bin_dir = os.path.join(self.dir, 'bin')
        os.mkdir(bin_dir)
        fake = os.path.join(bin_dir, 'unshare')
        with open(fake, 'w') as f:
            f.write('#!/bin/sh\necho "unshare: unshare failed: Operation not permitted" >&2\n'
                    'exit 1\n')
        os.chmod(fake, 0o755)
        env = dict(os.environ, PATH=bin_dir + ':' + os.environ['PATH'])
        code, out, err = sandbox('sh', '-c', 'echo "$VESTA_NETNS"; (%s &)' % self.sleeps[0],
                                 env=env)
        self.assertEqual(code, 3)
        self.assertEqual(out, 'none\n')
        lines = err.splitlines()
        self.assertEqual(lines[0], 'sandbox: no loopback-only network namespace here '
                         '(unshare: unshare failed: Operation not permitted); '
                         'running in the machine\'s network')
        self.assertIn(self.sleeps[0], lines[2])
        self.assertEqual(running(self.sleeps[0]), [])


if __name__ == '__main__':
    if sys.argv[1:] == ['network']:
        if os.environ.get('VESTA_NETNS') != 'loopback':
            print('not inside the loopback-only test namespace (scripts/sandbox)')
            sys.exit(SKIP)
        sys.argv[1:] = ['NetworkTest']
    elif not [a for a in sys.argv[1:] if not a.startswith('-')]:
        sys.argv.append('SandboxTest')
    unittest.main()
