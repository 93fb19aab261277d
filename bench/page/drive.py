"""The emulated box's page under a person's load, measured in headless
Chromium on this machine (bench/page/run):

  latency   a key pressed in the page until the page has drawn what the box
            made of it (the key's POST, the UI thread, the picture's event,
            the page's drawing and the next frame), over N keys in tuneDeck;
            the same for the front panel's power key sent with `fpctl press
            power` (a process, as a person types it) and straight on the
            front panel's socket, until the shut-down question is drawn
  soak      C rounds of: OK (tuneDeck opens), down, Exit, the front panel's
            power key (the page's button: vestafp's `press power`, the
            simulated microcontroller, the driver, KEY_POWER) and Exit to
            answer the question; 4 keys through the page and one
            front-panel press a round, each taken and drawn before the next.
            It stops by itself. The UI must still answer at the end; the
            resident memory of the box's processes is sampled as it goes.

    drive.py EMU_DIR IMAGE FPD WORK [latency keys N] [soak rounds C]
"""
import json
import os
import socket
import statistics
import subprocess
import sys
import time

EMU, IMAGE, FPD, WORK = sys.argv[1:5]
sys.path.insert(0, EMU)
import browser  # noqa: E402

SETTINGS = dict(zip(sys.argv[5::2], sys.argv[6::2]))
KEYS_N = int(SETTINGS.get('keys', 200))
ROUNDS = int(SETTINGS.get('rounds', 5000))
RUN = os.path.join(WORK, 'run')

# Waits for a screen in the page: resolves with Date.now() at the frame
# after it was drawn.
SCREEN_DRAWN = """
window.benchScreen = function (name) {
  const tv = document.getElementById('tv');
  const there = () => tv.querySelector('.screen[data-name="' + name + '"]') !== null;
  return new Promise(function (resolve) {
    const done = () => requestAnimationFrame(() => setTimeout(() => resolve(Date.now()), 0));
    if (there()) return done();
    const watch = new MutationObserver(function () {
      if (there()) { watch.disconnect(); done(); }
    });
    watch.observe(tv, { childList: true });
  });
};
"""
PRESS_TIMES = """
const keys = arguments[0], callback = arguments[arguments.length - 1];
const out = [];
(async function () {
  for (const key of keys) {
    const t = performance.now();
    await vesta.press(key);
    out.push(performance.now() - t);
  }
  callback(out);
})().catch(e => callback(String(e)));
"""
SOAK = """
const rounds = arguments[0], callback = arguments[arguments.length - 1];
(async function () {
  for (let i = 0; i < rounds; i++) {
    for (const key of ['ok', 'down', 'exit']) await vesta.press(key);
    const asked = benchScreen('MessageBox');
    await vesta.press('power');
    await asked;
    await vesta.press('exit');
  }
  callback(true);
})().catch(e => callback(String(e)));
"""
PRESS = """
const keys = arguments[0], callback = arguments[arguments.length - 1];
(async function () { for (const key of keys) await vesta.press(key); callback(true); })()
  .catch(e => callback(String(e)));
"""


def percentile(values, p):
    s = sorted(values)
    return s[min(len(s) - 1, int(round(p / 100.0 * (len(s) - 1))))]


def figures(name, values):
    print('%-44s median %6.1f ms   p95 %6.1f ms   max %6.1f ms   (%d)' % (
        name, statistics.median(values), percentile(values, 95), max(values), len(values)))
    return statistics.median(values), percentile(values, 95)


def descendants(pid):
    """pid and all processes below it."""
    children = {}
    for entry in os.listdir('/proc'):
        if not entry.isdigit():
            continue
        try:
            with open('/proc/%s/stat' % entry) as f:
                fields = f.read().rsplit(')', 1)[1].split()
            children.setdefault(int(fields[1]), []).append(int(entry))
        except (OSError, IndexError):
            pass
    out, todo = [], [pid]
    while todo:
        p = todo.pop()
        out.append(p)
        todo += children.get(p, [])
    return out


def memory(pids):
    """{name pid: resident KiB} of the box's processes."""
    out = {}
    for pid in pids:
        try:
            with open('/proc/%d/status' % pid) as f:
                status = dict(line.split(':', 1) for line in f if ':' in line)
            with open('/proc/%d/cmdline' % pid) as f:
                argv = f.read().split('\0')
        except OSError:
            continue
        name = os.path.basename(argv[1] if argv[0].endswith('python2.7') and len(argv) > 1
                                else argv[0])
        out['%s %d' % (name, pid)] = int(status['VmRSS'].split()[0])
    return out


class FrontPanel(object):
    def __init__(self, path):
        self.sock = socket.socket(socket.AF_UNIX)
        self.sock.connect(path)
        self.file = self.sock.makefile('rw')

    def command(self, line):
        self.file.write(line + '\n')
        self.file.flush()
        return self.file.readline().strip()


def main():
    os.makedirs(WORK, exist_ok=True)
    box = browser.ServedBox(['/usr/bin/python2.7', os.path.join(EMU, 'vestabox.py'), '--serve',
                             '--image', IMAGE, '--fpd', FPD, '--run-dir', RUN],
                            os.path.join(WORK, 'box.log'))
    b = None
    try:
        b = browser.Browser(1366, 768, os.path.join(WORK, 'chromedriver.log'))
        b.go(box.url)
        b.wait("return window.vesta && vesta.connected() && "
               "document.querySelector('#tv .screen[data-name=\"MainMenu\"]') !== null", 60)
        b.run(SCREEN_DRAWN)
        panel = FrontPanel(os.path.join(RUN, 'fp.sock'))
        env = dict(os.environ, VESTA_FP_SOCKET=os.path.join(RUN, 'fp.sock'))
        env.pop('LD_PRELOAD', None)

        def run(script, *args, seconds=600):
            value = b.run_async(script, *args, seconds=seconds)
            if isinstance(value, str):
                raise RuntimeError(value)
            return value

        def question(send):
            """Milliseconds from sending the power key to the question drawn."""
            b.run('window.benchDrawn = benchScreen("MessageBox")')
            start = time.time() * 1000
            send()
            drawn = b.run_async('benchDrawn.then(arguments[0])')
            run(PRESS, ['exit'])
            return drawn - start

        # -- latency ---------------------------------------------------------
        run(PRESS, ['ok'])
        b.wait("return document.querySelector('#tv .screen[data-name=\"tuneDeck\"]')")
        keys = [('down' if (i // 7) % 2 == 0 else 'up') for i in range(KEYS_N)]
        run(PRESS_TIMES, keys[:20])  # warm-up
        page = run(PRESS_TIMES, keys)
        run(PRESS, ['exit'])
        fpctl = [question(lambda: subprocess.run(
            ['/usr/bin/python2.7', os.path.join(EMU, 'fpctl'), 'press', 'power'], env=env,
            check=True)) for _ in range(KEYS_N)]
        sock = [question(lambda: panel.command('press power')) for _ in range(KEYS_N)]
        print('Key to redrawn page on this machine (%d cores), %d keys each:' %
              (os.cpu_count(), KEYS_N))
        p_med, p95 = figures('page key (tuneDeck up/down)', page)
        f_med, f95 = figures('fpctl press power (a process) to question', fpctl)
        s_med, s95 = figures('front-panel socket press to question', sock)
        print('ratio fpctl/page: median %.2f, p95 %.2f;  socket/page: median %.2f, p95 %.2f'
              % (f_med / p_med, f95 / p95, s_med / p_med, s95 / p95))
        print('goal p95 <= 50 ms through the page: %s' % ('met' if p95 <= 50 else 'NOT met'))

        # -- soak ------------------------------------------------------------
        if ROUNDS <= 0:
            return 0
        pids = descendants(box.proc.pid)
        samples = []
        start = time.time()
        page_keys = presses = 0
        block = 50
        warm = min(ROUNDS // 10, 500)
        for r in range(0, ROUNDS, block):
            n = min(block, ROUNDS - r)
            run(SOAK, n)
            page_keys += 4 * n
            presses += n
            done = r + n
            if done >= warm and (not samples or done % 500 == 0 or done == ROUNDS):
                samples.append((done, memory(pids)))
        took = time.time() - start
        # Still answering: a key is taken and drawn, the page's server says
        # how it is.
        run(PRESS_TIMES, ['down', 'up'], seconds=10)
        with __import__('urllib.request').request.urlopen(box.url + 'status', timeout=10) as r:
            status = json.loads(r.read().decode())
        print('\nSoak: %d keys through the page and %d front-panel presses in %.0f s '
              '(%.1f keys/s); the UI answered at the end (%d keys taken, %d page streams)' %
              (page_keys, presses, took, (page_keys + presses) / took, status['handled'],
               status['streams']))
        first, last = samples[0][1], samples[-1][1]
        print('Resident memory of the box\'s processes, KiB, after round %d and round %d:' %
              (samples[0][0], samples[-1][0]))
        grew = False
        for name in sorted(first):
            series = [s[1].get(name) for s in samples if name in s[1]]
            end = last.get(name, series[-1])
            ratio = end / first[name] if first[name] else 1.0
            print('  %-28s %8d %8d  ratio %.3f  (max %d)' % (name, first[name], end, ratio,
                                                            max(series)))
            # Steady: within 2 MiB and 5 % of the first sample after warm-up.
            if end - first[name] > max(2048, first[name] * 0.05):
                grew = True
        print('memory: %s' % ('growing' if grew else 'steady'))
        if len(samples) > 2:
            mid = samples[len(samples) // 2]
            print('  (middle sample after round %d: %s)' % (mid[0], ', '.join(
                '%s %d' % (k.split()[0], v) for k, v in sorted(mid[1].items()))))
        return 1 if grew else 0
    finally:
        if b is not None:
            b.stop()
        box.stop()


if __name__ == '__main__':
    sys.exit(main())
