#!/usr/bin/python3
"""Finds the processes that a run (the test suite, a benchmark) left running,
names them and ends them.

A process is this run's when it started after the run's own process (--since
PID) and any of these holds:
  - it is in the run's network namespace (--netns: the one this check runs
    in, which the run made for itself);
  - its environment carries the run's mark (--mark, VESTA_RUN_MARK=...);
  - its working folder, its program or an argument of its command line lies
    under a --dir.
The check's own process and its ancestors never count. Processes that are
still ending get a grace (--grace seconds) to go. What remains is listed on
standard error, one line each, then ended: SIGTERM to each, SIGKILL to what
is left after a short wait. Exit status 1 when anything was left, else 0.
"""
import argparse
import os
import signal
import sys
import time


def read(path, mode='rb'):
    try:
        with open(path, mode) as f:
            return f.read()
    except OSError:
        return None


def link(path):
    try:
        return os.readlink(path)
    except OSError:
        return None


def stat_fields(pid):
    """(state, ppid, start time in clock ticks) of a process, or None."""
    text = read('/proc/%d/stat' % pid, 'r')
    if text is None:
        return None
    # The command name in parentheses may hold spaces and parentheses.
    rest = text[text.rfind(')') + 2:].split()
    return rest[0], int(rest[1]), int(rest[19])


def ancestors(pid):
    found = set()
    while pid > 0 and pid not in found:
        found.add(pid)
        fields = stat_fields(pid)
        if fields is None:
            break
        pid = fields[1]
    return found


def under(path, folders):
    if not path or not path.startswith('/'):
        return None
    path = path.replace(' (deleted)', '')
    for folder in folders:
        if path == folder or path.startswith(folder.rstrip('/') + '/'):
            return folder
    return None


class Process(object):
    def __init__(self, pid):
        self.pid = pid
        raw = read('/proc/%d/cmdline' % pid) or b''
        self.argv = [a.decode('utf-8', 'replace') for a in raw.split(b'\0') if a]
        self.cwd = link('/proc/%d/cwd' % pid)
        self.exe = link('/proc/%d/exe' % pid)
        self.netns = link('/proc/%d/ns/net' % pid)
        env = read('/proc/%d/environ' % pid) or b''
        self.env = env.split(b'\0')

    def reason(self, args, own_netns):
        if args.netns and self.netns == own_netns:
            return 'in the run\'s network namespace'
        if args.mark and ('VESTA_RUN_MARK=' + args.mark).encode() in self.env:
            return 'carries the run\'s mark'
        for what, path in [('working folder', self.cwd), ('program', self.exe)] + \
                [('argument', a) for a in self.argv]:
            folder = under(path, args.dir)
            if folder:
                return '%s under %s' % (what, folder)
        # An argument such as --out=/build/x or a shell line naming a path.
        for a in self.argv:
            for folder in args.dir:
                if folder + '/' in a:
                    return 'command line names %s' % folder
        return None

    def describe(self):
        line = ' '.join(self.argv) or '[%s]' % (self.exe or '?')
        if len(line) > 300:
            line = line[:297] + '...'
        return 'pid %d (cwd %s): %s' % (self.pid, self.cwd or '?', line)


def find(args):
    me = os.getpid()
    spared = ancestors(me)
    own_netns = link('/proc/self/ns/net')
    since = stat_fields(args.since)[2] if args.since else 0
    found = []
    for name in os.listdir('/proc'):
        if not name.isdigit():
            continue
        pid = int(name)
        if pid in spared:
            continue
        fields = stat_fields(pid)
        # Zombies are gone but for their parent's wait; kernel threads
        # have no command line.
        if fields is None or fields[0] in 'ZX' or fields[2] < since:
            continue
        p = Process(pid)
        if not p.argv and p.exe is None:
            continue
        why = p.reason(args, own_netns)
        if why:
            p.why = why
            found.append(p)
    return found


def alive(pid):
    fields = stat_fields(pid)
    return fields is not None and fields[0] not in 'ZX'


def end(procs, grace):
    for p in procs:
        try:
            os.kill(p.pid, signal.SIGTERM)
        except OSError:
            pass
    deadline = time.time() + grace
    while time.time() < deadline and any(alive(p.pid) for p in procs):
        time.sleep(0.05)
    for p in procs:
        if alive(p.pid):
            try:
                os.kill(p.pid, signal.SIGKILL)
            except OSError:
                pass


def main():
    parser = argparse.ArgumentParser(description=__doc__.split('\n')[0])
    parser.add_argument('--mark', default='')
    parser.add_argument('--since', type=int, default=0,
                        help='pid of the run; older processes are not its own')
    parser.add_argument('--netns', action='store_true')
    parser.add_argument('--dir', action='append', default=[])
    parser.add_argument('--grace', type=float, default=3.0)
    args = parser.parse_args()
    args.dir = [os.path.realpath(d) for d in args.dir]
    deadline = time.time() + args.grace
    left = find(args)
    while left and time.time() < deadline:
        time.sleep(0.1)
        left = find(args)
    if not left:
        return 0
    sys.stderr.write('leftovers: %d process(es) of this run still running:\n' % len(left))
    for p in left:
        sys.stderr.write('  %s [%s]\n' % (p.describe(), p.why))
    end(left, 2.0)
    sys.stderr.write('leftovers: ended them; the run fails\n')
    return 1


if __name__ == '__main__':
    sys.exit(main())
