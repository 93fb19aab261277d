"""Helpers of the panel tests: the plugin as the framework loads it, a
session, and readers of what the screen shows."""
import os
import shutil
import sys

import rootfs
import vesta
from Screens import Recorded
from Session import Session

import Plugins.Extensions.tuneDeck.plugin as plugin

PICS = rootfs.PLUGIN_DIR + '/pics/'


def titles(rows):
    return [r[1] for r in rows]


def ids(rows):
    return [r[3] for r in rows]


class Panel(object):
    """An open tuneDeck screen in a fresh session."""

    def __init__(self):
        self.session = Session()
        self.screen = self.session.open(plugin.tuneDeck)

    def press(self, *keys):
        for key in keys:
            self.session.press(key)

    def text(self, name):
        return self.screen[name].getText()

    def shown(self, name):
        return self.screen[name].instance.visible

    def left_rows(self):
        return self.screen['mainList'].list

    def right_rows(self):
        return self.screen['extraList'].list

    def right_current(self):
        return self.screen['extraList'].getCurrent()

    def go_category(self, ident):
        """Focus left, cursor onto the category `ident` (which refills the
        right list)."""
        self.press('left')
        rows = ids(self.left_rows())
        self.screen['mainList'].index = rows.index(ident)

    def pick(self, ident):
        """Focus on the right list with its cursor on the row `ident`."""
        rows = ids(self.right_rows())
        self.press('right')
        self.screen['extraList'].index = rows.index(ident)

    def opened(self, name=None):
        """Open records after the panel itself."""
        return [r for r in self.session.records(name) if r.screen is not plugin.tuneDeck]

    def current(self):
        return self.session.current_dialog


def reset_files():
    """Empty softcam, skin and script folders, no softcam list, no
    storage, only the framework's own plugins besides tuneDeck."""
    for d in (rootfs.CAM_DIR, rootfs.SKINS):
        shutil.rmtree(d)
        os.makedirs(d)
    if os.path.exists(rootfs.CLIST):
        os.remove(rootfs.CLIST)
    rootfs.write_partitions('major minor  #blocks  name\n\n 179  0  7634944 mmcblk0\n')
    del Recorded.opened[:]


def make_plugin(name, marker='plugin.py'):
    folder = os.path.join(rootfs.EXTENSIONS, name)
    os.makedirs(folder)
    if marker:
        open(os.path.join(folder, marker), 'w').close()
    return folder


def make_skin(name, with_xml=True):
    folder = os.path.join(rootfs.SKINS, name)
    os.makedirs(folder)
    if with_xml:
        open(os.path.join(folder, 'skin.xml'), 'w').close()
    return folder
