"""The session: the stack of open screens, key dispatch and dialog results."""
import vesta
from Components.ActionMap import find_action


class OpenRecord(object):
    """How a screen was opened: class, arguments, callback and the dialog."""

    def __init__(self, screen, args, kwargs, callback, modal=True):
        self.screen = screen
        self.args = args
        self.kwargs = kwargs
        self.callback = callback
        self.modal = modal
        self.dialog = None
        self.result = None
        self.closed = False

    def __repr__(self):
        name = getattr(self.screen, '__name__', repr(self.screen))
        return '<open %s args=%r kwargs=%r>' % (name, self.args, self.kwargs)


class Session(object):
    def __init__(self, loop=None):
        self.loop = loop or vesta.getLoop()
        self.dialog_stack = []
        self.current_dialog = None
        # Every open/openWithCallback/instantiateDialog, in order.
        self.opened = []
        self.dialogs = []
        self.onScreenChanged = []
        self._records = {}

    # -- opening ---------------------------------------------------------
    def instantiateDialog(self, screen, *arguments, **kwargs):
        """Creates and lays out a screen without showing it; it is shown
        and hidden by its owner and never takes keys."""
        self.loop.check_thread('session.instantiateDialog')
        record = OpenRecord(screen, arguments, kwargs, None, modal=False)
        self.opened.append(record)
        dlg = self._create(record)
        self.dialogs.append(dlg)
        return dlg

    def deleteDialog(self, dlg):
        if dlg in self.dialogs:
            self.dialogs.remove(dlg)
            dlg.doClose()

    def open(self, screen, *arguments, **kwargs):
        return self._open(None, screen, arguments, kwargs)

    def openWithCallback(self, callback, screen, *arguments, **kwargs):
        if not callable(callback):
            raise TypeError('openWithCallback needs a callable, not %r' % (callback,))
        return self._open(callback, screen, arguments, kwargs)

    def _create(self, record):
        dlg = record.screen(self, *record.args, **record.kwargs)
        if not hasattr(dlg, 'applySkin'):
            raise TypeError('%r is not a screen' % (record.screen,))
        record.dialog = dlg
        self._records[id(dlg)] = record
        dlg.callback = record.callback
        dlg._creating = True
        dlg._pending_close = None
        try:
            dlg.applySkin()
        finally:
            dlg._creating = False
        return dlg

    def _open(self, callback, screen, arguments, kwargs):
        self.loop.check_thread('session.open')
        record = OpenRecord(screen, arguments, kwargs, callback)
        self.opened.append(record)
        dlg = self._create(record)
        previous = self.current_dialog
        if previous is not None:
            previous.execEnd()
            previous.hide()
        self.dialog_stack.append(dlg)
        self.current_dialog = dlg
        dlg.show()
        dlg.execBegin()
        self._changed()
        if dlg._pending_close is not None:
            self.close(dlg, *dlg._pending_close)
        return dlg

    # -- closing ---------------------------------------------------------
    def close(self, dlg, *retval):
        self.loop.check_thread('session.close')
        if getattr(dlg, '_creating', False):
            # Closed while being built: done once it is on the stack.
            dlg._pending_close = retval
            return
        if getattr(dlg, 'closed', False):
            raise RuntimeError('%r closed twice' % (dlg,))
        if dlg in self.dialogs:
            dlg.hide()
            return
        if dlg not in self.dialog_stack:
            raise RuntimeError('%r is not open in this session' % (dlg,))
        was_current = dlg is self.current_dialog
        if was_current:
            dlg.execEnd()
        self.dialog_stack.remove(dlg)
        dlg.doClose()
        record = self._records.pop(id(dlg), None)
        if record is not None:
            record.closed = True
            record.result = retval
        self.current_dialog = self.dialog_stack[-1] if self.dialog_stack else None
        if was_current and self.current_dialog is not None:
            self.current_dialog.show()
            self.current_dialog.execBegin()
        self._changed()
        if dlg.callback is not None:
            dlg.callback(*retval)

    # -- keys ------------------------------------------------------------
    def press(self, key):
        """A key of the remote control for the current screen. True when an
        action took it. An exception in the action is logged by the loop,
        as the framework does, and the UI goes on."""
        self.loop.check_thread('session.press')
        dlg = self.current_dialog
        if dlg is None:
            return False
        found = find_action(dlg.actionMaps(), key)
        if found is None:
            return self._list_key(dlg, key)
        m, context, action = found
        self.loop.guarded(('action %s for key %s on %r', action, key, dlg),
                          m.action, context, action)
        self.loop.run_pending()
        return True

    LIST_KEYS = {'up': 'up', 'down': 'down', 'pageup': 'pageUp', 'pagedown': 'pageDown'}

    def _list_key(self, dlg, key):
        """A cursor key that no action of the screen takes moves the
        screen's list, as a list box does by itself."""
        from Components.ListModel import ListModel
        from Screens.Screen import Screen
        if key not in self.LIST_KEYS:
            return False
        names = [w.key for w in dlg.layout.widgets] if dlg.layout is not None else []
        for name in names:
            # The screen's own attributes may shadow the method (a plugin may
            # name one of them "get").
            w = Screen.get(dlg, name)
            if isinstance(w, ListModel) and getattr(w, 'visible', True) and \
                    getattr(w, 'selectionEnabled', True):
                self.loop.guarded(('list key %s on %r', key, dlg),
                                  getattr(w, self.LIST_KEYS[key]))
                self.loop.run_pending()
                return True
        return False

    def _changed(self):
        for fn in list(self.onScreenChanged):
            fn(self.current_dialog)

    # -- inspection ------------------------------------------------------
    def records(self, screen=None):
        """The open records, optionally only those of one screen class (by
        class or by class name)."""
        if screen is None:
            return list(self.opened)
        return [r for r in self.opened
                if r.screen is screen or getattr(r.screen, '__name__', None) == screen]
