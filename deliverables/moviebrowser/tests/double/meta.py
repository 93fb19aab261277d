"""Contract double of meta: the metadata screen QTVmeta(session, url,
what, title), showing the catalogue's details of the title."""
from Components.ActionMap import ActionMap
from Components.Label import Label
from Screens.Screen import Screen

import recorder
import wrapper


class QTVmeta(Screen):
    skin = """
<screen name="QTVmeta" position="center,center" size="1400,860" title="Info">
	<widget name="meta_title" position="30,20" size="1340,60" font="Regular;38" />
	<widget name="meta_info" position="30,100" size="1340,300" font="Regular;30" />
	<widget name="meta_plot" position="30,420" size="1340,420" font="Regular;28" />
</screen>"""

    def __init__(self, session, url, what='', title=''):
        recorder.record('meta.QTVmeta', url, what, title)
        Screen.__init__(self, session)
        self.url = url
        self.what = what
        self['meta_title'] = Label(title)
        self['meta_info'] = Label('')
        self['meta_plot'] = Label('')
        self['actions'] = ActionMap(['OkCancelActions'],
                                    {'ok': self.close, 'cancel': self.close},
                                    -1)
        self.onLayoutFinish.append(self.load)

    def load(self):
        try:
            info, _trailer, plot = \
                wrapper._get_movie_metadata_summary_trailer_id(self.url)
        except Exception as e:
            self['meta_info'].setText('No details available.\n' + str(e))
            return
        self['meta_info'].setText(info)
        self['meta_plot'].setText(plot)
