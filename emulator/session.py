"""The box's UI session: the framework stand-in with the image's plugins
behind the main menu, inside the box's namespace, and the front panel's
power key that asks whether to shut down."""
import os
import sys

import boxfolder
from boxfolder import boxroot
import frontpanel
import render

HERE = os.path.dirname(os.path.abspath(__file__))
KEY_POWER = 116
KEEP_OPENED = 10


class BoxSession(object):
    """The framework with the plugins; `messages` collects what the box
    reports to the person (power-off, plugins that failed to load)."""

    def __init__(self, services, desktop):
        os.environ['VESTA_DESKTOP'] = '%dx%d' % desktop
        self.desktop = desktop
        self.services = services
        site = os.environ.get('VESTA_PY2_SITE', os.path.join(boxfolder.TOP, '.deps', 'py2'))
        own = (os.path.abspath(HERE), boxroot.HERE)
        sys.path[:] = [boxroot.BOX_PYTHON, site] + [
            p for p in sys.path if p and os.path.abspath(p) not in own]
        self._enable_strict()
        import vesta
        from Session import Session
        from Components.PluginComponent import plugins
        from Screens.Menu import MainMenu, main_menu_entries
        self.loop = vesta.getLoop()
        self.session = Session(self.loop)
        self.panel = frontpanel.FrontPanel(services.fp_socket)
        self.panel.watch(self.front_panel_event, self.front_panel_lost)
        self.quit = False
        # Powered off: the UI is gone, the front panel stays (standby).
        self.off = False
        self.shutdown_question = None
        self.messages = []
        # Called with each step that reaches the UI another way than a
        # remote's key, as a key script writes it ("fp press power").
        self.step_listeners = []
        plugins.readPluginList()
        for name, text in plugins.errors:
            self.messages.append('plugin %s failed to load' % name)
        self.session.open(MainMenu, main_menu_entries(plugins))

    @staticmethod
    def _enable_strict():
        """The image's plugins get only what the framework promises."""
        outside = os.path.join(boxroot.FRAMEWORK_LAYERS[1], 'Plugins', 'Extensions')
        mine = [f for f in sorted(os.listdir(boxroot.BOX_EXTENSIONS))
                if os.path.isdir(os.path.join(boxroot.BOX_EXTENSIONS, f)) and
                not os.path.exists(os.path.join(outside, f))]
        boxroot.strict.enable(boxroot.BOX_PYTHON, dict(
            ('Plugins.Extensions.' + f, os.path.join(boxroot.BOX_EXTENSIONS, f)) for f in mine),
            boxroot.FRAMEWORK_LAYERS[:2])

    # -- front panel -------------------------------------------------------
    def front_panel_event(self, kind, code, value):
        if kind == 1 and code == KEY_POWER and value == 1:
            self.loop.post(self.power_key)

    def front_panel_lost(self, count):
        text = 'front panel: %d key events lost (the queue was full)' % count
        self.loop.post(lambda: self.messages.append(text))

    def power_key(self):
        for listener in self.step_listeners:
            listener('fp press power')
        if self.off or self.session.press('power'):
            return
        if self.shutdown_question is not None:
            return  # the question is open already
        from Screens.MessageBox import MessageBox
        self.shutdown_question = self.session.openWithCallback(
            self.shutdown_answer, MessageBox, 'Shut down the box?', MessageBox.TYPE_YESNO,
            default=False)

    def shutdown_answer(self, yes):
        self.shutdown_question = None
        if yes is True:
            reply = self.panel.command('poweroff')
            self.messages.append('power off: %s' % reply)
            self.off = True

    def tidy(self):
        """The framework stand-in keeps a record of every screen opened, for
        the tests to look at, and with it the screen itself; a box that runs
        for hours keeps only the latest few."""
        del self.session.opened[:-KEEP_OPENED]

    # -- what the person sees ----------------------------------------------
    def status_lines(self, page_url=None):
        lines = []
        if self.panel.available and self.off:
            lines.append('front panel: the box is off (standby)')
        elif self.panel.available:
            lines.append('front panel: LED %s  clock %s' % (self.panel.value('led_color'),
                                                          self.panel.value('rtc')))
        if self.services.web_port:
            lines.append('downloads: http://127.0.0.1:%d/sendfile/?filename=/path' %
                         self.services.web_port)
        if self.services.catalogue_url:
            lines.append('catalogue: %s' % self.services.catalogue_url)
        if page_url:
            lines.append('screen: %s' % page_url)
        return lines

    def screen_text(self):
        if self.off:
            return '== (the box is off) =='
        return '\n'.join(render.session_lines(self.session))

    def take_messages(self):
        taken, self.messages[:] = list(self.messages), []
        return taken
