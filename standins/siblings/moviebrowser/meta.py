"""QTVmeta: the details of one title (information and plot) from the
catalogue."""
from Components.ActionMap import ActionMap
from Components.Label import Label
from Screens.Screen import Screen

import wrapper
from . import _


class QTVmeta(Screen):
    skin = """
<screen name="QTVmeta" position="center,center" size="1400,860" title="Info" backgroundColor="#1a1a24">
	<widget name="meta_title" position="30,20" size="1340,60" font="Regular;38" foregroundColor="#f09620" backgroundColor="#1a1a24" />
	<widget name="meta_info" position="30,100" size="1340,300" font="Regular;30" backgroundColor="#1a1a24" />
	<widget name="meta_plot" position="30,420" size="1340,420" font="Regular;28" backgroundColor="#1a1a24" />
</screen>"""

    def __init__(self, session, url, what='', title=''):
        Screen.__init__(self, session)
        self.url = url
        self.what = what
        self.title_text = title
        self['meta_title'] = Label(title)
        self['meta_info'] = Label('')
        self['meta_plot'] = Label('')
        self['actions'] = ActionMap(['OkCancelActions'],
                                    {'ok': self.close, 'cancel': self.close},
                                    -1)
        self.onLayoutFinish.append(self.load)

    def load(self):
        self.setTitle(self.title_text)
        try:
            info, trailer, plot = \
                wrapper._get_movie_metadata_summary_trailer_id(self.url)
        except Exception as e:
            self['meta_info'].setText(_('No details available.') + '\n' +
                                      str(e))
            return
        self['meta_info'].setText(info)
        self['meta_plot'].setText(plot)
