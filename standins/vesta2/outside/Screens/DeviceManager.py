"""Stand-ins of the mount, hard disk and swap screens."""
from Screens.Recorded import screen

DevicesMountPanel = screen('DevicesMountPanel', 'Mount manager.')
DeviceMountPanelConf = screen('DeviceMountPanelConf', 'Mount manager options.')
HarddiskSelection = screen('HarddiskSelection', 'Hard disk initialisation.')
HarddiskFsckSelection = screen('HarddiskFsckSelection', 'File system check.')
HarddiskConvertExt4Selection = screen('HarddiskConvertExt4Selection',
                                      'ext3 to ext4 conversion.')
Swap = screen('Swap', 'Swap file manager.')
