"""The box's services on this PC: the catalogue service with sample data,
lighttpd with filegate, and the front-panel daemon (the driver on the
simulated microcontroller). All listen on 127.0.0.1 or a Unix socket in the
run folder, and are started and stopped by their process ids."""
import os
import shutil
import socket
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
TOP = os.path.dirname(HERE)
CATALOGUE = os.path.join(TOP, 'standins', 'catalogue', 'catalogue.py')
FILEGATE_CONF = os.path.join(TOP, 'deliverables', 'filegate', 'lighttpd', '50-filegate.conf')


SPEED_FILE = 'speedtest.bin'
SPEED_BYTES = 1 << 20


def log(text):
    sys.stdout.write(text + '\n')
    sys.stdout.flush()


def free_port():
    s = socket.socket()
    s.bind(('127.0.0.1', 0))
    port = s.getsockname()[1]
    s.close()
    return port


def wait_for(pred, seconds, what):
    deadline = time.time() + seconds
    while time.time() < deadline:
        if pred():
            return
        time.sleep(0.05)
    raise RuntimeError('%s did not come up within %d s' % (what, seconds))


def port_open(port):
    s = socket.socket()
    try:
        s.connect(('127.0.0.1', port))
        return True
    except socket.error:
        return False
    finally:
        s.close()


class Services(object):
    """The box's services, started and stopped by their pids."""

    def __init__(self, run_dir, image, fpd):
        self.run_dir = run_dir
        self.image = image
        self.fpd = fpd
        self.procs = []
        self.env = dict(os.environ)
        # Sanitizer runtimes preloaded for the UI must not reach programs
        # that carry their own.
        self.env.pop('LD_PRELOAD', None)
        self.catalogue_url = None
        self.web_port = None
        self.speed_file = None
        self.fp_socket = os.path.join(run_dir, 'fp.sock')

    def _start(self, argv, logname, **kw):
        out = open(os.path.join(self.run_dir, logname), 'w')
        p = subprocess.Popen(argv, stdout=kw.pop('stdout', out), stderr=out, env=self.env,
                             close_fds=True, **kw)
        self.procs.append(p)
        return p

    def start_catalogue(self):
        port_file = os.path.join(self.run_dir, 'catalogue.port')
        if os.path.exists(port_file):
            os.remove(port_file)
        # Enough titles that every genre has several pages.
        self._start([sys.executable, CATALOGUE, '--port', '0', '--port-file', port_file,
                     '--titles', '240'],
                    'catalogue.log')
        wait_for(lambda: os.path.exists(port_file) and open(port_file).read().strip(), 10,
                 'the catalogue service')
        port = int(open(port_file).read().strip())
        self.catalogue_url = 'http://127.0.0.1:%d/' % port

    def start_web(self):
        filegate = os.path.join(self.image, 'usr', 'bin', 'filegate')
        lighttpd = '/usr/sbin/lighttpd'
        if not os.path.exists(filegate) or not os.path.exists(lighttpd):
            log('downloads: not available (%s missing)' %
                (filegate if not os.path.exists(filegate) else lighttpd))
            return
        web = os.path.join(self.run_dir, 'web')
        for d in ('www', 'run', 'bin'):
            if not os.path.isdir(os.path.join(web, d)):
                os.makedirs(os.path.join(web, d))
        shutil.copy2(filegate, os.path.join(web, 'bin', 'filegate'))
        with open(os.path.join(web, 'www', 'index.html'), 'w') as f:
            f.write('vesta box\n')
        # The file of the panel's speed test, served by the box itself.
        with open(os.path.join(web, 'www', SPEED_FILE), 'wb') as f:
            f.write(os.urandom(SPEED_BYTES))
        self.speed_file = SPEED_FILE
        user = ''
        if os.geteuid() == 0:
            import grp
            import pwd
            try:
                pw = pwd.getpwnam('nobody')
                group = grp.getgrgid(pw.pw_gid).gr_name
                os.chown(os.path.join(web, 'run'), pw.pw_uid, pw.pw_gid)
                user = 'server.username = "nobody"\nserver.groupname = "%s"\n' % group
            except KeyError:
                pass
        gate = open(FILEGATE_CONF).read()
        gate = gate.replace('/usr/bin/filegate', os.path.join(web, 'bin', 'filegate'))
        gate = gate.replace('/run/lighttpd/filegate.sock', os.path.join(web, 'run', 'fg.sock'))
        with open(os.path.join(web, 'filegate.conf'), 'w') as f:
            f.write(gate)
        for _ in range(5):
            port = free_port()
            conf = os.path.join(web, 'lighttpd.conf')
            with open(conf, 'w') as f:
                f.write('server.document-root = "%s"\nserver.bind = "127.0.0.1"\n'
                        'server.port = %d\nserver.errorlog = "%s"\n%s'
                        'include "%s"\n' % (os.path.join(web, 'www'), port,
                                            os.path.join(web, 'run', 'error.log'), user,
                                            os.path.join(web, 'filegate.conf')))
            p = self._start([lighttpd, '-D', '-f', conf], 'lighttpd.log')
            try:
                wait_for(lambda: port_open(port) or p.poll() is not None, 5, 'lighttpd')
            except RuntimeError:
                pass
            if p.poll() is None and port_open(port):
                self.web_port = port
                return
        log('downloads: lighttpd did not start (see %s)' % os.path.join(self.run_dir,
                                                                         'lighttpd.log'))

    def speed_url(self):
        """Where the panel's speed test downloads from: the box's own web
        server, never a host outside the machine (without the web server,
        a port on 127.0.0.1 where nothing listens)."""
        if self.web_port and self.speed_file:
            return 'http://127.0.0.1:%d/%s' % (self.web_port, self.speed_file)
        return 'http://127.0.0.1:%d/%s' % (free_port(), SPEED_FILE)

    def start_front_panel(self):
        if not self.fpd or not os.path.exists(self.fpd):
            log('front panel: not available (no vestafp program)')
            return
        p = self._start([self.fpd, self.fp_socket], 'vestafp.log', stdout=subprocess.PIPE)
        line = p.stdout.readline()
        if line.strip() != 'ready':
            raise RuntimeError('the front panel did not start (see %s)' %
                               os.path.join(self.run_dir, 'vestafp.log'))

    def stop(self):
        for p in reversed(self.procs):
            if p.poll() is None:
                p.terminate()
        for p in reversed(self.procs):
            deadline = time.time() + 5
            while p.poll() is None and time.time() < deadline:
                time.sleep(0.05)
            if p.poll() is None:
                p.kill()
                p.wait()
