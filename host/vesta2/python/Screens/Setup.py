"""Stand-in of the configuration-list screen: Setup(session, name) shows the
framework's configuration list called `name` ("userinterface", "harddisk",
"remotesetup", "keyboard", ...) and closes without a result."""
from Screens.Recorded import RecordedScreen


class Setup(RecordedScreen):
    def __init__(self, session, setup, *args, **kwargs):
        RecordedScreen.__init__(self, session, setup, *args, **kwargs)
        self.setup = setup
        self.setTitle(setup)
