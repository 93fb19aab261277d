"""Stand-ins of the plugin browser screens."""
from Screens.Recorded import screen

PluginBrowser = screen('PluginBrowser', 'Installed plugins.')
PluginDownloadBrowser = screen('PluginDownloadBrowser',
                               'Plugin download (0) or removal (1).')
