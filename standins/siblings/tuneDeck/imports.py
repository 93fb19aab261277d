"""Every outside name the tuneDeck panel uses, gathered in one place.

The panel module takes them with one star import; __all__ lists exactly
those names, so nothing else of these modules leaks into it.
"""
import os
import re
import shutil
import sys
from os import path

from Components.ActionMap import ActionMap
from Components.Label import Label
from Components.Pixmap import Pixmap
from Components.Sources.List import List
from Components.SystemInfo import SystemInfo
from Plugins.Plugin import PluginDescriptor
from Screens.MessageBox import MessageBox
from Screens.Screen import Screen
from Screens.Setup import Setup
from Tools.Directories import SCOPE_PLUGINS, fileExists, resolveFilename
from Tools.LoadPixmap import LoadPixmap
from vesta import getDesktop

from Plugins.SystemPlugins.SoftwareManager.plugin import (
    BackupScreen, FlashOnline, ImageBackup, ImageWizard, Ipkuninstall,
    PacketManager, PluginManager, RestoreScreen, UpdatePlugin, getBackupFilename,
    getBackupPath, getOldBackupPath)
from Screens.PluginBrowser import PluginBrowser, PluginDownloadBrowser
from Screens.QTVpackets import QTVpackets
from Screens.Softcam import CCcamInfoMain, KestCC, OscamInfoMenu
from Screens.VideoSetup import (LcdSkinSelector, SkinSelector,
                                UserInterfacePositioner, VideoSetup,
                                VideoWizard)
from Screens.LaguneSkin import LaguneSetup, Reader
from Screens.DeviceManager import (DeviceMountPanelConf, DevicesMountPanel,
                                   HarddiskConvertExt4Selection,
                                   HarddiskFsckSelection, HarddiskSelection,
                                   Swap)
from Screens.InputDevice import (ButtonSetup, InputDeviceSelection,
                                 KeymapSelector)
from Screens.Network import (NetworkAdapterSelection, NetworkMountsMenu,
                             NetworkWizard)
from Screens.Console import myConsole
from Screens.UserScript import UserScript
from Screens.QTVinfo import QTVinfo

__all__ = [
    # runtime modules
    'os', 'sys', 're', 'shutil', 'path',
    # framework
    'Screen', 'getDesktop', 'resolveFilename', 'SCOPE_PLUGINS',
    'PluginDescriptor', 'ActionMap', 'List', 'Label', 'Pixmap', 'LoadPixmap',
    'fileExists', 'SystemInfo', 'MessageBox', 'Setup',
    # screens and functions behind the OK key
    'UpdatePlugin', 'ImageBackup', 'BackupScreen', 'FlashOnline',
    'ImageWizard', 'PluginManager', 'PacketManager', 'Ipkuninstall',
    'PluginBrowser', 'PluginDownloadBrowser', 'QTVpackets', 'KestCC',
    'OscamInfoMenu', 'CCcamInfoMain', 'VideoSetup', 'VideoWizard',
    'UserInterfacePositioner', 'SkinSelector', 'LcdSkinSelector', 'Reader',
    'LaguneSetup', 'DevicesMountPanel', 'DeviceMountPanelConf',
    'HarddiskSelection', 'HarddiskFsckSelection',
    'HarddiskConvertExt4Selection', 'Swap', 'ButtonSetup',
    'InputDeviceSelection', 'KeymapSelector', 'NetworkAdapterSelection',
    'NetworkWizard', 'NetworkMountsMenu', 'myConsole', 'UserScript',
    'getBackupPath', 'getOldBackupPath', 'getBackupFilename',
    # restore and information screens
    'RestoreScreen', 'QTVinfo',
]
