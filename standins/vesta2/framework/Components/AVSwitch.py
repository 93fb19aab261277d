"""Video output facts."""


class AVSwitch(object):
    def getFramebufferScale(self):
        return (1, 1)

    def getAspectRatioSetting(self):
        return 2  # 16:9

    def getOutputAspect(self):
        return (16, 9)

    def setAspectRatio(self, value):
        pass
