"""The plugin's one HTTP client: the catalogue, translations, trailers and
covers all go through it.

- One kept-alive requests.Session, so a browsing session rides on one TCP
  connection; gzip is accepted.
- Every request has a total deadline (DEADLINE seconds from its start). The
  name lookup, the connect time-out and every receive are bounded by the
  time left, so neither a resolver that does not answer nor a server that
  trickles one byte at a time can hold the caller (the UI loop) longer
  than that.
- A 429 or 5xx answer, or a failed connection, is tried once more, after
  the pause the server asks for with Retry-After, when that still fits in
  the deadline.
- Catalogue answers come in an envelope, {"status": "ok",
  "status_message": text, "data": {...}}; status "error" raises
  CatalogueError with the service's message.
Failures raise CatalogueError with a text fit for the user. Texts are handed
on as UTF-8 byte strings.
"""
import email.utils
import json
import os
import socket
import threading
import time

import requests
from requests.adapters import HTTPAdapter
from requests.packages.urllib3 import connection as u3connection
from requests.packages.urllib3 import connectionpool as u3pool
from requests.packages.urllib3 import exceptions as u3exceptions

# Seconds: the whole of one request, and its connect and read parts.
DEADLINE = 8.0
CONNECT_TIMEOUT = 3.05
READ_TIMEOUT = 10.0
# Pause before the second try when the server names none.
RETRY_PAUSE = 0.5
# Largest body accepted (after decompression).
MAX_BODY = 16 * 1024 * 1024
CHUNK = 16 * 1024


class CatalogueError(Exception):
    pass


def now():
    """Seconds on a clock that does not jump with the wall clock."""
    return os.times()[4]


def utf8(value):
    """A text as a UTF-8 byte string (unicode is encoded, str kept)."""
    if isinstance(value, unicode):
        return value.encode('utf-8')
    return value


class _Call(object):
    """One request under way and its deadline."""

    def __init__(self, deadline):
        self.deadline = deadline
        self.expired = False

    def left(self):
        return self.deadline - now()


# The call of the request this thread is making.
_local = threading.local()


class _DeadlineSocket(object):
    """A connection's socket that lets no receive outlast the deadline of
    the current call: each one waits at most the time left, so a server
    that sends one byte at a time is cut off too."""

    def __init__(self, sock):
        self._sock = sock

    def __getattr__(self, name):
        return getattr(self._sock, name)

    def _arm(self):
        call = getattr(_local, 'call', None)
        if call is None:
            return
        left = call.left()
        if left <= 0:
            call.expired = True
            raise socket.timeout('deadline passed')
        timeout = self._sock.gettimeout()
        if timeout is None or timeout > left:
            self._sock.settimeout(left)

    def recv(self, *args):
        self._arm()
        return self._sock.recv(*args)

    def recv_into(self, *args):
        self._arm()
        return self._sock.recv_into(*args)

    def makefile(self, mode='r', bufsize=-1):
        return socket._fileobject(self, mode, bufsize)


def _numeric(host):
    for family in (socket.AF_INET, socket.AF_INET6):
        try:
            socket.inet_pton(family, host)
            return True
        except (socket.error, ValueError):
            pass
    return False


def lookup(host, port):
    """The addresses of a host name, as numeric host strings. The C
    resolver cannot be given a time-out (with an unreachable name server it
    waits its own 5 s per try and server), so it runs on a thread of its own
    and is waited for only as long as the current call has left; a lookup
    still running then is left to finish by itself."""
    if _numeric(host):
        return [host]
    call = getattr(_local, 'call', None)
    wait = call.left() if call is not None else CONNECT_TIMEOUT
    answer = {}
    done = threading.Event()

    def resolve():
        try:
            answer['found'] = socket.getaddrinfo(host, port, 0,
                                                 socket.SOCK_STREAM)
        except Exception as e:  # handed to the caller below
            answer['error'] = e
        done.set()

    worker = threading.Thread(target=resolve, name='lookup ' + host)
    worker.daemon = True
    worker.start()
    if wait <= 0 or not done.wait(wait):
        if call is not None:
            call.expired = True
        raise socket.timeout('name lookup of %s timed out' % host)
    if 'error' in answer:
        raise answer['error']
    found = []
    for entry in answer['found']:
        if entry[4][0] not in found:
            found.append(entry[4][0])
    return found


class _DeadlineConnection(object):
    """What both connection kinds add to urllib3's: a name lookup within
    the deadline (the connection is then made to each address in turn, the
    name still used for Host and TLS) and a socket that keeps to it."""

    def _new_conn(self):
        name = self._dns_host
        try:
            addresses = lookup(name, self.port)
        except socket.timeout as e:
            raise u3exceptions.ConnectTimeoutError(self, str(e))
        except socket.error as e:
            raise u3exceptions.NewConnectionError(
                self, 'Failed to resolve %s: %s' % (name, e))
        error = None
        for address in addresses:
            self._dns_host = address
            try:
                return self._urllib3_class._new_conn(self)
            except u3exceptions.NewConnectionError as e:
                error = e
            finally:
                self._dns_host = name
        raise error

    def connect(self):
        self._urllib3_class.connect(self)
        self.sock = _DeadlineSocket(self.sock)


class _HTTPConnection(_DeadlineConnection, u3connection.HTTPConnection):
    _urllib3_class = u3connection.HTTPConnection


class _HTTPSConnection(_DeadlineConnection, u3connection.HTTPSConnection):
    _urllib3_class = u3connection.HTTPSConnection


class _HTTPPool(u3pool.HTTPConnectionPool):
    ConnectionCls = _HTTPConnection


class _HTTPSPool(u3pool.HTTPSConnectionPool):
    ConnectionCls = _HTTPSConnection


class _Adapter(HTTPAdapter):
    """Pools whose connections keep to the deadline."""

    def init_poolmanager(self, *args, **kwargs):
        HTTPAdapter.init_poolmanager(self, *args, **kwargs)
        self.poolmanager.pool_classes_by_scheme = {'http': _HTTPPool,
                                                   'https': _HTTPSPool}


HEADERS = {'Accept': '*/*', 'Accept-Encoding': 'gzip'}

_session_lock = threading.Lock()
_session = [None]


def session():
    """The plugin's session, made on first use."""
    with _session_lock:
        if _session[0] is None:
            s = requests.Session()
            adapter = _Adapter()
            s.mount('http://', adapter)
            s.mount('https://', adapter)
            s.headers.update(HEADERS)
            _session[0] = s
        return _session[0]


def retry_after(reply):
    """Seconds the server asks to wait (Retry-After as seconds or a date),
    or None."""
    value = reply.headers.get('Retry-After', '').strip()
    if not value:
        return None
    if value.isdigit():
        return float(value)
    parsed = email.utils.parsedate_tz(value)
    if parsed is None:
        return None
    return max(0.0, email.utils.mktime_tz(parsed) - time.time())


def _read(reply, call):
    """The body, read in chunks until the deadline."""
    parts = []
    size = 0
    for part in reply.iter_content(CHUNK):
        size += len(part)
        if size > MAX_BODY:
            raise CatalogueError('Catalogue service sent too much data')
        if call.left() <= 0:
            raise CatalogueError('Catalogue service did not answer in time')
        parts.append(part)
    length = reply.headers.get('Content-Length', '')
    if length.isdigit() and reply.raw.tell() < int(length):
        raise CatalogueError('Catalogue service sent an incomplete answer')
    return b''.join(parts)


def _attempt(url, params, headers, call):
    """One GET: (status code, reply, body). The body of a failure is read
    too, so that the connection can serve the next request."""
    left = call.left()
    if left <= 0:
        raise CatalogueError('Catalogue service did not answer in time')
    reply = session().get(url, params=params, headers=headers, stream=True,
                          timeout=(min(CONNECT_TIMEOUT, left),
                                   min(READ_TIMEOUT, left)))
    try:
        return reply.status_code, reply, _read(reply, call)
    finally:
        reply.close()


def _retryable(code):
    return code == 429 or 500 <= code < 600


def get(url, params=None, headers=None):
    """The body of a GET answered with 200, within DEADLINE seconds."""
    call = _Call(now() + DEADLINE)
    outer = getattr(_local, 'call', None)
    _local.call = call
    try:
        return _get(url, params, headers, call)
    finally:
        _local.call = outer


def _get(url, params, headers, call):
    for attempt in (1, 2):
        last = attempt == 2
        try:
            code, reply, body = _attempt(url, params, headers, call)
        except CatalogueError:
            raise
        except (requests.RequestException, socket.error) as e:
            if call.expired or call.left() < 0.05:
                raise CatalogueError('Catalogue service did not answer in '
                                     'time')
            if last or isinstance(e, requests.Timeout):
                raise CatalogueError('Catalogue service not reachable (%s)'
                                     % type(e).__name__)
            continue
        if call.expired:
            raise CatalogueError('Catalogue service did not answer in time')
        if code == 200:
            return body
        wait = retry_after(reply)
        wait = RETRY_PAUSE if wait is None else wait
        if last or not _retryable(code) or wait >= call.left():
            if code == 429:
                raise CatalogueError('Catalogue service is busy, try again '
                                     'later')
            message = _error_message(body) if code < 500 else None
            raise CatalogueError(message or
                                 'Catalogue service answered %d' % code)
        time.sleep(wait)


def _error_message(body):
    """The message of an error envelope, or None."""
    try:
        reply = json.loads(body)
    except ValueError:
        return None
    if isinstance(reply, dict) and reply.get('status') == 'error':
        message = utf8(reply.get('status_message'))
        if isinstance(message, str) and message:
            return message
    return None


def get_json(url, params=None):
    """The data of a catalogue answer (the envelope's "data" mapping)."""
    body = get(url, params)
    try:
        reply = json.loads(body)
    except ValueError:
        raise CatalogueError('Catalogue service sent an invalid answer')
    if not isinstance(reply, dict):
        raise CatalogueError('Catalogue service sent an invalid answer')
    status = reply.get('status')
    if status == 'error':
        raise CatalogueError(_error_message(body) or
                             'Catalogue service reported an error')
    data = reply.get('data')
    if status != 'ok' or not isinstance(data, dict):
        raise CatalogueError('Catalogue service sent an invalid answer')
    return data
