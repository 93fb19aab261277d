from Components.Sources.Source import Source


class StaticText(Source):
    def __init__(self, text=''):
        Source.__init__(self)
        self.text = text

    def setText(self, text):
        self.text = text
        self.changed()

    def getText(self):
        return self.text
