"""Stand-in of the network restart module."""
from Screens.Recorded import screen

VkRestartNetwork = screen('VkRestartNetwork', 'Network restart.')
