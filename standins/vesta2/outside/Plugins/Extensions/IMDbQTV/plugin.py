"""Stand-in of the IMDb plugin that the movie browser hands titles to: its
two entry screens, which record how they were opened."""
from Screens.RecordingScreen import RecordingScreen


class QTVimdbConfirmMovie(RecordingScreen):
    """IMDb details of a title known by its IMDb id ("tt...")."""

    def __init__(self, session, imdb_id, *args, **kwargs):
        RecordingScreen.__init__(self, session, imdb_id, *args, **kwargs)


class QTVimdbAutoStart(RecordingScreen):
    """IMDb search for a title text."""

    def __init__(self, session, title, *args, **kwargs):
        RecordingScreen.__init__(self, session, title, *args, **kwargs)
