"""The box in an arm64 virtual machine (vestabox.py --arch arm64).

QEMU's aarch64 "virt" machine boots Debian 11's arm64 kernel with the box's
root file system (scripts/box-rootfs) and a boot archive made here: the
box's /init, the feed installer and both feeds. The guest installs the feeds
with dpkg, loads the modules, starts lighttpd with filegate, the catalogue
service and the UI, and serves the page on its port 8080 and lighttpd on its
port 80. Only QEMU's port forwarding on 127.0.0.1 reaches them; the guest's
user network is restricted, so nothing in it connects out.

The run folder (build/run-arm64) keeps console.log (the guest's serial
console), ui.log (the UI's output), qemu.log and the boot files. The run
ends when the guest powers off; SIGTERM (or SIGINT) asks the guest to shut
down first. The power-off frames that the microcontroller received are
printed at the end.
"""
import httplib
import os
import re
import shutil
import signal
import socket
import subprocess
import sys
import time
import urllib2

HERE = os.path.dirname(os.path.abspath(__file__))
TOP = os.path.dirname(HERE)
VM = os.path.join(HERE, 'vm')
PANEL_DTS = os.path.join(TOP, 'deliverables', 'panelmcu', 'tests', 'kernel', 'virt-panelmcu.dts')
# More than 3 GiB, so that the driver's register range lies in RAM that the
# device tree reserves (virt-panelmcu.dts).
QEMU = ['qemu-system-aarch64', '-M', 'virt', '-cpu', 'cortex-a57', '-accel', 'tcg',
        '-m', '3200M', '-smp', '1']
GUEST_IP = '10.0.2.15'
PAGE_PORT = 8080
WEB_PORT = 80
FATAL = re.compile(r'Kernel panic|Failed to execute /init|No working init found')
POWER_OFF = re.compile(r'fpsim: power-off frame.*?: ((?:[0-9a-f]{2} ?)+)\s*$')


class VMError(Exception):
    """A bad state of the run, with the message for the user."""


def log(text):
    sys.stdout.write(text + '\n')
    sys.stdout.flush()


def free_port():
    s = socket.socket()
    s.bind(('127.0.0.1', 0))
    port = s.getsockname()[1]
    s.close()
    return port


def read_env(path):
    env = {}
    with open(path) as f:
        for line in f:
            key, sep, value = line.strip().partition('=')
            if sep:
                env[key] = value
    return env


def cpio(tree, out):
    """tree as a newc archive, owned by root."""
    names = subprocess.check_output('find . | LC_ALL=C sort', shell=True, cwd=tree)
    p = subprocess.Popen(['cpio', '-o', '-H', 'newc', '-R', '0:0', '--quiet'], cwd=tree,
                         stdin=subprocess.PIPE, stdout=open(out, 'wb'))
    p.communicate(names)
    if p.returncode != 0:
        raise VMError('cpio failed for %s' % tree)


def check_feed(path, what):
    if not os.path.isfile(os.path.join(path, 'Packages')):
        raise VMError('no %s in %s (make image builds it)' % (what, path))


class Console(object):
    """The guest's serial console as it is written to its file."""

    def __init__(self, path):
        self.path = path
        self.pos = 0
        self.partial = ''
        self.lines = []

    def poll(self):
        """New whole lines since the last call."""
        try:
            with open(self.path, 'rb') as f:
                f.seek(self.pos)
                data = f.read()
        except IOError:
            return []
        self.pos += len(data)
        text = self.partial + data.replace('\r', '')
        parts = text.split('\n')
        self.partial = parts.pop()
        self.lines.extend(parts)
        return parts

    def tail(self, n=40):
        return '\n'.join(self.lines[-n:])


class BoxVM(object):
    def __init__(self, run_dir, feed, standin_feed, desktop=(1920, 1080), clash_feed=None,
                 page_port=0, web_port=0):
        self.run_dir = run_dir
        self.feeds = {'deliverables': feed, 'standins': standin_feed}
        if clash_feed:
            self.feeds['clash'] = clash_feed
        self.desktop = desktop
        self.page_port = page_port or free_port()
        self.web_port = web_port or free_port()
        self.proc = None
        self.console = Console(os.path.join(run_dir, 'console.log'))
        self.control = None
        self.stop_asked = False
        self.started = None

    # -- preparing ----------------------------------------------------------
    def prepare(self):
        check_feed(self.feeds['deliverables'], 'deliverables\' feed')
        check_feed(self.feeds['standins'], 'stand-ins\' feed')
        if os.path.isdir(self.run_dir):
            shutil.rmtree(self.run_dir)
        os.makedirs(self.run_dir)
        try:
            env_path = subprocess.check_output([os.path.join(TOP, 'scripts', 'box-rootfs')])
        except subprocess.CalledProcessError as e:
            raise VMError('the root file system could not be built (scripts/box-rootfs, '
                          'status %d)' % e.returncode)
        env = read_env(env_path.strip())
        self.kernel = env['VMLINUZ']
        self.rootfs = env['ROOTFS']
        self.kver = env['KVER']
        self.rootfs_size = int(env['SIZE'])
        self._device_tree()
        self._boot_archive()

    def _device_tree(self):
        """The machine's own device tree with the front panel's node."""
        dtb = os.path.join(self.run_dir, 'virt.dtb')
        subprocess.check_call(QEMU + ['-machine', 'dumpdtb=' + dtb, '-nodefaults',
                                      '-display', 'none'],
                              stdout=open(os.devnull, 'w'), stderr=subprocess.STDOUT)
        dts = subprocess.check_output(['dtc', '-q', '-I', 'dtb', '-O', 'dts', dtb])
        with open(PANEL_DTS) as f:
            dts += f.read()
        self.dtb = os.path.join(self.run_dir, 'box.dtb')
        p = subprocess.Popen(['dtc', '-q', '-I', 'dts', '-O', 'dtb', '-o', self.dtb],
                             stdin=subprocess.PIPE)
        p.communicate(dts)
        if p.returncode != 0:
            raise VMError('the device tree does not compile')

    def _boot_archive(self):
        tree = os.path.join(self.run_dir, 'boot')
        os.makedirs(os.path.join(tree, 'etc', 'box'))
        os.makedirs(os.path.join(tree, 'usr', 'lib', 'box'))
        for src, dest in (('init', 'init'), ('install-feed', 'usr/lib/box/install-feed')):
            shutil.copy(os.path.join(VM, src), os.path.join(tree, dest))
            os.chmod(os.path.join(tree, dest), 0o755)
        with open(os.path.join(tree, 'etc', 'box', 'run.conf'), 'w') as f:
            f.write('DESKTOP=%dx%d\nPAGE_PORT=%d\n' % (self.desktop + (self.page_port,)))
        for name, path in sorted(self.feeds.items()):
            dest = os.path.join(tree, 'feeds', name)
            os.makedirs(dest)
            for entry in sorted(os.listdir(path)):
                if entry.endswith('.ipk') or entry == 'Packages':
                    shutil.copy(os.path.join(path, entry), dest)
        boot = os.path.join(self.run_dir, 'boot.cpio')
        cpio(tree, boot)
        # The kernel unpacks both archives into one root, the later one last.
        self.initrd = os.path.join(self.run_dir, 'initrd.cpio')
        with open(self.initrd, 'wb') as out:
            for part in (self.rootfs, boot):
                with open(part, 'rb') as f:
                    shutil.copyfileobj(f, out, 1 << 20)

    # -- running --------------------------------------------------------------
    def command(self):
        fwd = ('hostfwd=tcp:127.0.0.1:%d-%s:%d' % (self.page_port, GUEST_IP, PAGE_PORT),
               'hostfwd=tcp:127.0.0.1:%d-%s:%d' % (self.web_port, GUEST_IP, WEB_PORT))
        return QEMU + [
            '-nodefaults', '-display', 'none', '-no-reboot',
            '-kernel', self.kernel, '-initrd', self.initrd, '-dtb', self.dtb,
            '-append', 'console=ttyAMA0 rdinit=/init panic=-1 quiet',
            '-serial', 'file:' + self.console.path,
            '-netdev', 'user,id=net0,restrict=on,' + ','.join(fwd),
            '-device', 'virtio-net-device,netdev=net0',
            '-device', 'virtio-serial-device',
            '-chardev', 'socket,id=control,path=%s,server=on,wait=off' %
            os.path.join(self.run_dir, 'control.sock'),
            '-device', 'virtserialport,chardev=control,name=box.control',
            '-chardev', 'file,id=uilog,path=%s' % os.path.join(self.run_dir, 'ui.log'),
            '-device', 'virtserialport,chardev=uilog,name=box.ui-log']

    def start(self):
        self.started = time.time()
        qlog = open(os.path.join(self.run_dir, 'qemu.log'), 'w')
        # A process group of its own: a Ctrl-C in the terminal reaches us,
        # and we shut the guest down in order.
        self.proc = subprocess.Popen(self.command(), stdout=qlog, stderr=subprocess.STDOUT,
                                     preexec_fn=os.setpgrp)
        deadline = time.time() + 10
        path = os.path.join(self.run_dir, 'control.sock')
        while self.control is None and time.time() < deadline and self.proc.poll() is None:
            try:
                s = socket.socket(socket.AF_UNIX)
                s.connect(path)
                self.control = s
            except socket.error:
                time.sleep(0.05)
        if self.control is None:
            raise VMError('QEMU did not start (see %s)' % qlog.name)

    def _watch(self, stop_when, seconds, what):
        """Follows the console until stop_when() is true; a failure report of
        the guest or its power-off first is an error."""
        deadline = time.time() + seconds
        while True:
            for line in self.console.poll():
                if line.startswith('box: '):
                    log('vm: ' + line[5:])
                if line.startswith('box: FAILED: '):
                    raise VMError('%s\n%s' % (line[len('box: FAILED: '):], self.console.tail()))
                if FATAL.search(line):
                    raise VMError('the kernel did not boot the box: %s\n%s' %
                                  (line.strip(), self.console.tail()))
            if stop_when():
                return
            if self.proc.poll() is not None:
                raise VMError('the guest stopped before %s (QEMU status %s)\n%s' %
                              (what, self.proc.returncode, self.console.tail()))
            if self.stop_asked:
                raise VMError('stopped before %s' % what)
            if time.time() > deadline:
                raise VMError('%s not within %d s\n%s' % (what, seconds, self.console.tail()))
            time.sleep(0.1)

    def wait_page(self, boot_seconds=120, page_seconds=600):
        """Waits for the kernel, then for the page; returns the seconds from
        the start to the page."""
        self._watch(lambda: any(l.startswith('box: kernel ') for l in self.console.lines),
                    boot_seconds, 'the kernel booted')
        self._watch(self.page_up, page_seconds, 'the page was up')
        return time.time() - self.started

    def page_up(self):
        try:
            return urllib2.urlopen(self.page_url(), timeout=5).getcode() == 200
        except (urllib2.URLError, httplib.HTTPException, socket.error):
            # Until the guest listens, QEMU takes the connection and drops it.
            return False

    def cpu_seconds(self):
        """User and system CPU time that QEMU has used so far."""
        with open('/proc/%d/stat' % self.proc.pid) as f:
            fields = f.read().rsplit(')', 1)[1].split()
        return (int(fields[11]) + int(fields[12])) / float(os.sysconf('SC_CLK_TCK'))

    def page_url(self):
        return 'http://127.0.0.1:%d/' % self.page_port

    def shutdown(self):
        """Asks the guest to shut down, as the UI's shut-down answer does."""
        if self.control is not None and self.proc.poll() is None:
            try:
                self.control.sendall('shutdown\n')
            except socket.error:
                pass

    def wait_off(self, seconds=None):
        """Waits until the guest has powered off; kills QEMU after seconds."""
        deadline = None if seconds is None else time.time() + seconds
        while self.proc.poll() is None:
            for line in self.console.poll():
                if line.startswith('box: '):
                    log('vm: ' + line[5:])
            if deadline is not None and time.time() > deadline:
                os.killpg(self.proc.pid, signal.SIGKILL)
                self.proc.wait()
                break
            time.sleep(0.1)
        self.console.poll()
        return self.proc.returncode

    def kill(self):
        if self.proc is not None and self.proc.poll() is None:
            os.killpg(self.proc.pid, signal.SIGKILL)
            self.proc.wait()

    def power_off_frames(self):
        return [m.group(1).strip() for m in map(POWER_OFF.search, self.console.lines) if m]

    def powered_off(self):
        return any(l.startswith('box: powering off') for l in self.console.lines)


def serve(args):
    """vestabox --arch arm64 --serve: the VM until SIGTERM or its power-off."""
    # Sanitizer runtimes that a test build preloads are for the UI alone.
    os.environ.pop('LD_PRELOAD', None)
    run_dir = os.path.abspath(args.run_dir)
    vm = BoxVM(run_dir, os.path.abspath(args.feed), os.path.abspath(args.standin_feed),
               args.desktop, args.clash_feed, page_port=args.port)

    def stop(*_):
        vm.stop_asked = True
        vm.shutdown()
    for sig in (signal.SIGTERM, signal.SIGINT):
        signal.signal(sig, stop)
    try:
        vm.prepare()
        log('vestabox: arm64 VM, kernel %s, root file system %.1f MB; logs in %s' %
            (vm.kver, vm.rootfs_size / 1e6, run_dir))
        vm.start()
        seconds = vm.wait_page()
        log('vestabox: page up %.1f s after the start; QEMU used %.1f s of CPU' %
            (seconds, vm.cpu_seconds()))
        log('downloads: curl -OJ "http://127.0.0.1:%d/sendfile/?filename=/path"' % vm.web_port)
        log('screen: %s' % vm.page_url())
        vm.wait_off()
    except VMError as e:
        vm.kill()
        log('vestabox: %s' % e)
        return 1
    finally:
        if vm.proc is not None and vm.proc.poll() is None:
            vm.shutdown()
            vm.wait_off(60)
    frames = vm.power_off_frames()
    for f in frames:
        log('power-off frame: %s' % f)
    if not vm.powered_off():
        log('vestabox: the guest stopped without powering off (see %s)' % vm.console.path)
        return 1
    log('vestabox: the guest powered off')
    return 0
