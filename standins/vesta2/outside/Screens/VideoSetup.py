"""Stand-ins of the video, skin and OSD position screens."""
from Screens.Recorded import screen

VideoSetup = screen('VideoSetup', 'Video output settings.')
VideoWizard = screen('VideoWizard', 'Video settings wizard.')
UserInterfacePositioner = screen('UserInterfacePositioner', 'Overscan.')
SkinSelector = screen('SkinSelector', 'Skin choice.')
LcdSkinSelector = screen('LcdSkinSelector', 'LCD skin choice.')
