"""Stand-in of the configuration-list screen: Setup(session, name) shows the
framework's configuration list called `name` ("userinterface", "harddisk",
"remotesetup", "keyboard", ...)."""
from Screens.RecordingScreen import RecordingScreen


class Setup(RecordingScreen):
    def __init__(self, session, setup, *args, **kwargs):
        RecordingScreen.__init__(self, session, setup, *args, **kwargs)
        self.setup = setup
        self.setTitle(setup)
