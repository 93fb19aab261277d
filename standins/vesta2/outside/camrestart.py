"""Stand-in of the timed softcam restart module."""
from Screens.Recorded import screen

VkCamRestart = screen('VkCamRestart', 'Timed softcam restart.')
