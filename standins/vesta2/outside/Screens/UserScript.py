"""Stand-in of the user scripts screen."""
from Screens.Recorded import screen

UserScript = screen('UserScript', 'User scripts.')
