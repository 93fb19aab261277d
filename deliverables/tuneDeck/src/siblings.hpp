// tuneDeck's one way to the modules that the box keeps beside it in the
// plugin folder: the package's translation `_` (from __init__ import _) and
// the names of `imports`, taken with one star import at module init.
//
// The screens reach those names through the constants below and the typed
// calls, never by a string of their own; each name is spelled here once.
#pragma once

#include <vesta/py.hpp>

namespace tunedeck::siblings
{
namespace py = vesta::py;

// Module init: `_`, then the star import of imports.
void bind(const py::module &m);

// A name that imports gives the module.
struct name {
    const char *text;
};
// The value of a name of imports (a module global of the plugin).
py::obj get(name n);

// Runtime modules.
inline constexpr name os{"os"}, sys{"sys"}, re{"re"}, shutil{"shutil"}, path{"path"};
// The framework.
inline constexpr name Screen{"Screen"}, getDesktop{"getDesktop"},
    resolveFilename{"resolveFilename"}, SCOPE_PLUGINS{"SCOPE_PLUGINS"},
    PluginDescriptor{"PluginDescriptor"}, ActionMap{"ActionMap"}, List{"List"}, Label{"Label"},
    Pixmap{"Pixmap"}, LoadPixmap{"LoadPixmap"}, fileExists{"fileExists"}, SystemInfo{"SystemInfo"},
    MessageBox{"MessageBox"}, Setup{"Setup"};
// Screens and functions behind the OK key.
inline constexpr name UpdatePlugin{"UpdatePlugin"}, ImageBackup{"ImageBackup"},
    BackupScreen{"BackupScreen"}, FlashOnline{"FlashOnline"}, ImageWizard{"ImageWizard"},
    PluginManager{"PluginManager"}, PacketManager{"PacketManager"}, Ipkuninstall{"Ipkuninstall"},
    PluginBrowser{"PluginBrowser"}, PluginDownloadBrowser{"PluginDownloadBrowser"},
    QTVpackets{"QTVpackets"}, KestCC{"KestCC"}, OscamInfoMenu{"OscamInfoMenu"},
    CCcamInfoMain{"CCcamInfoMain"}, VideoSetup{"VideoSetup"}, VideoWizard{"VideoWizard"},
    UserInterfacePositioner{"UserInterfacePositioner"}, SkinSelector{"SkinSelector"},
    LcdSkinSelector{"LcdSkinSelector"}, Reader{"Reader"}, LaguneSetup{"LaguneSetup"},
    DevicesMountPanel{"DevicesMountPanel"}, DeviceMountPanelConf{"DeviceMountPanelConf"},
    HarddiskSelection{"HarddiskSelection"}, HarddiskFsckSelection{"HarddiskFsckSelection"},
    HarddiskConvertExt4Selection{"HarddiskConvertExt4Selection"}, Swap{"Swap"},
    ButtonSetup{"ButtonSetup"}, InputDeviceSelection{"InputDeviceSelection"},
    KeymapSelector{"KeymapSelector"}, NetworkAdapterSelection{"NetworkAdapterSelection"},
    NetworkWizard{"NetworkWizard"}, NetworkMountsMenu{"NetworkMountsMenu"}, myConsole{"myConsole"},
    UserScript{"UserScript"}, getBackupPath{"getBackupPath"}, getOldBackupPath{"getOldBackupPath"},
    getBackupFilename{"getBackupFilename"};
// Restore and information screens.
inline constexpr name RestoreScreen{"RestoreScreen"}, QTVinfo{"QTVinfo"};

// Typed calls.
bool file_exists(const py::obj &file);
bool is_dir(const py::obj &folder);
py::obj backup_path();
py::obj old_backup_path();
py::obj backup_filename();
// Reader().getActiveUi(): False when the Lagune skin is not in use.
py::obj active_ui();
// KestCC(session).action(): restarts the running softcam.
void restart_softcam(const py::obj &session);
// MessageBox.<type> (TYPE_INFO, TYPE_YESNO, TYPE_ERROR).
py::obj message_type(const char *type);

} // namespace tunedeck::siblings
