"""Contract double of imports: exactly the names the panel takes with its
star import, each bound to what the framework and the outside screens
offer, and nothing else."""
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
from Plugins.SystemPlugins.SoftwareManager.plugin import (
    BackupScreen, FlashOnline, ImageBackup, ImageWizard, Ipkuninstall,
    PacketManager, PluginManager, RestoreScreen, UpdatePlugin,
    getBackupFilename, getBackupPath, getOldBackupPath)
from Screens.Console import myConsole
from Screens.DeviceManager import (DeviceMountPanelConf, DevicesMountPanel,
                                   HarddiskConvertExt4Selection,
                                   HarddiskFsckSelection, HarddiskSelection,
                                   Swap)
from Screens.InputDevice import (ButtonSetup, InputDeviceSelection,
                                 KeymapSelector)
from Screens.LaguneSkin import LaguneSetup, Reader
from Screens.MessageBox import MessageBox
from Screens.Network import (NetworkAdapterSelection, NetworkMountsMenu,
                             NetworkWizard)
from Screens.PluginBrowser import PluginBrowser, PluginDownloadBrowser
from Screens.QTVinfo import QTVinfo
from Screens.QTVpackets import QTVpackets
from Screens.Screen import Screen
from Screens.Setup import Setup
from Screens.Softcam import CCcamInfoMain, KestCC, OscamInfoMenu
from Screens.UserScript import UserScript
from Screens.VideoSetup import (LcdSkinSelector, SkinSelector,
                                UserInterfacePositioner, VideoSetup,
                                VideoWizard)
from Tools.Directories import SCOPE_PLUGINS, fileExists, resolveFilename
from Tools.LoadPixmap import LoadPixmap
from vesta import getDesktop

__all__ = [
    'os', 'sys', 're', 'shutil', 'path',
    'Screen', 'getDesktop', 'resolveFilename', 'SCOPE_PLUGINS',
    'PluginDescriptor', 'ActionMap', 'List', 'Label', 'Pixmap', 'LoadPixmap',
    'fileExists', 'SystemInfo', 'MessageBox', 'Setup',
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
    'RestoreScreen', 'QTVinfo',
]
