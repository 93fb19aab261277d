"""Key bindings of a screen.

A key of the remote control stands for one action in each of several
contexts (KEYMAP). A screen's ActionMap lists the contexts it listens to
and maps action names to callables; the key goes to the first map, in
order of priority (lower first), that binds one of the key's actions.
"""

# key -> [(context, action), ...] in the order they are tried.
KEYMAP = {
    'ok': [('OkCancelActions', 'ok'), ('SetupActions', 'ok'), ('WizardActions', 'ok'),
           ('MsgBoxActions', 'ok'), ('ListboxActions', 'ok'), ('VirtualKeyboardActions', 'ok')],
    'exit': [('OkCancelActions', 'cancel'), ('SetupActions', 'cancel'), ('WizardActions', 'back'),
             ('MsgBoxActions', 'cancel'), ('VirtualKeyboardActions', 'cancel'),
             ('MoviePlayerActions', 'leavePlayer')],
    'info': [('EPGSelectActions', 'info'), ('SetupActions', 'info'), ('InfobarActions', 'info')],
    'menu': [('MenuActions', 'menu'), ('SetupActions', 'menu'), ('InfobarActions', 'mainMenu')],
    'stop': [('MoviePlayerActions', 'leavePlayer'), ('InfobarActions', 'stop')],
    'power': [('GlobalActions', 'power')],
    'pageup': [('ListboxActions', 'pageUp'), ('DirectionActions', 'pageUp')],
    'pagedown': [('ListboxActions', 'pageDown'), ('DirectionActions', 'pageDown')],
    'text': [('VirtualKeyboardActions', 'text')],
}
for _key in ('left', 'right', 'up', 'down'):
    KEYMAP[_key] = [('DirectionActions', _key), ('SetupActions', _key), ('WizardActions', _key),
                    ('MsgBoxActions', _key), ('ListboxActions', _key),
                    ('VirtualKeyboardActions', _key)]
for _key in ('red', 'green', 'yellow', 'blue'):
    KEYMAP[_key] = [('ColorActions', _key), ('SetupActions', _key),
                    ('VirtualKeyboardActions', _key)]
for _digit in '0123456789':
    KEYMAP[_digit] = [('NumberActions', _digit), ('SetupActions', _digit),
                      ('InputActions', _digit)]

KEYS = sorted(KEYMAP)


class ActionMap(object):
    def __init__(self, contexts=None, actions=None, prio=0):
        if isinstance(contexts, str):
            raise TypeError('ActionMap takes a list of contexts, not a string')
        self.contexts = list(contexts or [])
        self.actions = dict(actions or {})
        for name, fn in self.actions.items():
            if not callable(fn):
                raise TypeError('action %r is bound to %r, which cannot be called' % (name, fn))
        self.prio = prio
        self.enabled = True
        self.screen = None
        self.name = None

    def attach(self, screen, name):
        self.screen, self.name = screen, name

    def setEnabled(self, enabled):
        self.enabled = bool(enabled)

    def execBegin(self):
        pass

    def execEnd(self):
        pass

    def destroy(self):
        pass

    def handles(self, context, action):
        return self.enabled and context in self.contexts and action in self.actions

    def action(self, context, action):
        """Runs the bound callable without arguments; True when bound."""
        if not self.handles(context, action):
            return False
        self.actions[action]()
        return True


class NumberActionMap(ActionMap):
    """Digits are passed to their callable as the number."""

    def action(self, context, action):
        if not self.handles(context, action):
            return False
        if action in '0123456789' and len(action) == 1:
            self.actions[action](int(action))
        else:
            self.actions[action]()
        return True


def find_action(maps, key):
    """The first map (by priority, then by order of registration) that
    binds one of the key's actions, with that (context, action); or None."""
    bindings = KEYMAP.get(key)
    if bindings is None:
        raise KeyError('no key %r on the remote control' % (key,))
    ordered = sorted(enumerate(maps), key=lambda p: (p[1].prio, p[0]))
    for _, m in ordered:
        for context, action in bindings:
            if m.handles(context, action):
                return m, context, action
    return None


def dispatch(maps, key):
    """Sends key to the map that binds it; True when one did."""
    found = find_action(maps, key)
    if found is None:
        return False
    m, context, action = found
    m.action(context, action)
    return True
