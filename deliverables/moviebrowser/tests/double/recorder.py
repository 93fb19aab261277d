"""The calls the plugin made of the contract double, in order: (name,
arguments). Tests read and clear `calls`."""
import threading

calls = []
_lock = threading.Lock()


def record(name, *args):
    with _lock:
        calls.append((name, args))


def names():
    with _lock:
        return [name for name, _args in calls]
