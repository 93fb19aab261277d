"""Stand-in of the IMDb plugin that the movie browser hands titles to: its
two entry screens, which record how they were opened."""
from Screens.RecordingScreen import RecordingScreen


class QTVimdbConfirmMovie(RecordingScreen):
    """IMDb details of a title.

    The title is known by its IMDb id ("tt...")."""
    asked = 'show the IMDb details of the title {0}'

    def __init__(self, session, imdb_id, *args, **kwargs):
        RecordingScreen.__init__(self, session, imdb_id, *args, **kwargs)


class QTVimdbAutoStart(RecordingScreen):
    """IMDb search."""
    asked = 'search IMDb for "{0}"'

    def __init__(self, session, title, *args, **kwargs):
        RecordingScreen.__init__(self, session, title, *args, **kwargs)
