"""Stand-ins of the softcam manager and the card-client information screens.

KestCC is opened as a screen, and is also built with the session alone to
restart the running softcam through action(); restarts are logged in
KestCC.actions.
"""
from Screens.Recorded import screen
from Screens.RecordingScreen import RecordingScreen


class KestCC(RecordingScreen):
    """Softcam manager."""
    actions = []

    def action(self):
        KestCC.actions.append(self.session)


OscamInfoMenu = screen('OscamInfoMenu', 'OSCam information.')
CCcamInfoMain = screen('CCcamInfoMain', 'CCcam information.')
