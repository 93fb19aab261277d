"""Stand-in of the software manager: update, image backup and flashing,
package screens, settings backup and restore.

The backup location is read from the module variables below, so a test can
point it at a folder of its own.
"""
from Screens.Recorded import screen

BACKUP_PATH = '/media/hdd/backup'
OLD_BACKUP_PATH = '/media/hdd/backup_old'
BACKUP_FILENAME = 'vesta2-settings.tar.gz'

UpdatePlugin = screen('UpdatePlugin', 'Online software update.')
ImageBackup = screen('ImageBackup', 'Full image backup to USB/HDD.')
BackupScreen = screen('BackupScreen', 'Settings backup.',
                      asked=lambda a, k: 'back up the settings now' if k.get('runBackup')
                      else None)
RestoreScreen = screen('RestoreScreen', 'Settings restore.',
                       asked=lambda a, k: 'restore the settings from the last backup'
                       if k.get('runRestore') else None)
FlashOnline = screen('FlashOnline', 'Flash a new image on the fly.')
ImageWizard = screen('ImageWizard', 'Guided flashing.')
PluginManager = screen('PluginManager', 'Extensions management.')
PacketManager = screen('PacketManager', 'Package management.',
                       asked='manage the packages of the plugin in {0}')
Ipkuninstall = screen('Ipkuninstall', 'Package removal.')


def getBackupPath():
    return BACKUP_PATH


def getOldBackupPath():
    return OLD_BACKUP_PATH


def getBackupFilename():
    return BACKUP_FILENAME
