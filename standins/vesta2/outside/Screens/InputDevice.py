"""Stand-ins of the remote control and keyboard screens."""
from Screens.Recorded import screen

ButtonSetup = screen('ButtonSetup', 'Button functions.')
InputDeviceSelection = screen('InputDeviceSelection', 'Remote control choice.')
KeymapSelector = screen('KeymapSelector', 'Keymap choice.')
