"""Stand-ins of the plugin browser screens."""
from Screens.Recorded import screen

PluginBrowser = screen('PluginBrowser', 'Installed plugins.')
PluginDownloadBrowser = screen('PluginDownloadBrowser', 'Plugin download and removal.',
                               asked=lambda a, k: {0: 'download new plugins',
                                                   1: 'remove installed plugins'}.get(
                                   a[0] if a else None))
