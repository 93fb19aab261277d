"""Instruction counts of the tuneDeck panel under callgrind.

    drive.py count N     builds a box (fixed paths from a fresh folder, as in
                         the tests), runs each variant under callgrind inside
                         it and prints the figures
    drive.py MODE N      one variant (run by `count`)

Variants build on each other: base (framework loaded), import (+ plugin
module), open (+ screen opened), left (+ N down steps in the left list,
each refilling the right list), right (+ focus right and N down steps in the
right list). Each figure is the difference of two variants, per step.
"""
import os
import shutil
import subprocess
import sys
import tempfile

FRAME = 1e9 * 0.020  # instructions in a 20 ms frame at 1e9 a second


def measure(mode, n):
    sys.path[:] = ['/usr/lib/vesta2/python'] + [p for p in sys.path
                                                if p.startswith('/usr/lib/python')]
    import vesta
    from Session import Session
    import Screens.Screen  # noqa: F401  framework pieces the panel needs
    import Components.Sources.List  # noqa: F401
    session = Session(vesta.getLoop())
    if mode == 'base':
        return
    import Plugins.Extensions.tuneDeck.imports  # noqa: F401
    import Plugins.Extensions.tuneDeck.__init__  # noqa: F401
    if mode == 'siblings':
        return
    import Plugins.Extensions.tuneDeck.plugin as plugin
    if mode == 'import':
        return
    screen = session.open(plugin.tuneDeck)
    if mode == 'open':
        return
    if mode == 'left':
        # Eight categories: step down and back up, n steps in all.
        for i in range(n):
            session.press('down' if (i // 7) % 2 == 0 else 'up')
        return
    session.press('right')
    rows = len(screen['extraList'].list)
    if mode == 'rightbase':
        return
    for i in range(n):
        session.press('down' if (i // (rows - 1)) % 2 == 0 else 'up')


def count(n):
    here = os.path.dirname(os.path.abspath(__file__))
    sys.path.insert(0, os.environ['VESTA_TESTING'])
    import vestatest
    src = os.environ['TUNEDECK_SRC']
    plugin = vestatest.Plugin('tuneDeck', src, siblings=os.environ['TUNEDECK_SIBLINGS'],
                              files=['skins', 'pics', 'script'],
                              built={'plugin.so': os.environ['TUNEDECK_SO']})
    # The box hides the machine's /tmp, so it lives in the build folder.
    root = tempfile.mkdtemp(prefix='tunedeck-box-', dir=os.environ['BENCH_DIR'])
    work = os.path.join(root, 'callgrind')
    try:
        vestatest.build_box(root, [plugin], vestatest.DEFAULT_PARTITIONS)
        os.makedirs(work)
        vestatest.enter_box(root)
        totals = {}
        for mode in ('base', 'siblings', 'import', 'open', 'left', 'rightbase', 'right'):
            out = os.path.join(work, 'cg.' + mode)
            subprocess.check_call(
                ['valgrind', '--tool=callgrind', '--callgrind-out-file=' + out,
                 sys.executable, os.path.join(here, 'drive.py'), mode, str(n)],
                stdout=open(os.devnull, 'w'), stderr=open(os.path.join(work, 'err'), 'w'),
                env=dict(os.environ, VESTA_DESKTOP='1280x720'))
            with open(out) as f:
                for line in f:
                    if line.startswith('summary:'):
                        totals[mode] = int(line.split()[1])
    finally:
        shutil.rmtree(root, ignore_errors=True)
    figures = [
        ('import the module, siblings included', totals['import'] - totals['base'], 1),
        ('  of it: imports and __init__', totals['siblings'] - totals['base'], 1),
        ('  of it: the module itself', totals['import'] - totals['siblings'], 1),
        ('open the screen', totals['open'] - totals['import'], 1),
        ('left-list step (refills the right list)', totals['left'] - totals['open'], n),
        ('right-list step', totals['right'] - totals['rightbase'], n),
    ]
    print('%-42s %14s %14s' % ('operation', 'instructions', 'share of frame'))
    for name, diff, steps in figures:
        per = diff / float(steps)
        print('%-42s %14.0f %13.2f%%' % (name, per, 100.0 * per / FRAME))
    print('(base process: %d instructions; %d steps per list figure; 720-line skin)'
          % (totals['base'], n))


if __name__ == '__main__':
    if sys.argv[1] == 'count':
        count(int(sys.argv[2]))
    else:
        measure(sys.argv[1], int(sys.argv[2]))
