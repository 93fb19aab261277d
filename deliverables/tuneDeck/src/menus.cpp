// The category lists: the left list of categories and one right list per
// category. Each call builds its list anew.
#include "tunedeck.hpp"

namespace tunedeck
{
namespace
{

// A row of a table. Titles and descriptions are translated; a yellow row
// gets bcolors.YELLOW in front of its translated title.
struct Row {
    // A single space in place of a title marks a spacer row, as in kBlank.
    const char *title;
    const char *description;
    // Passed untranslated as the last field of the entry tuple, where the screen code reads it
    // back as field 3. In the left list it must equal the name of a method registered in
    // define_menu_methods, such as ID_network.
    const char *id;
    // A file name under the plugin's pics folder; buildListEntry substitutes ID_settings.png when
    // the named file is missing.
    const char *picture;
    // Rows written with four values keep false; only the two OSD section headers and the two
    // remove rows set it.
    bool yellow = false;
};

// Shared by kBlank and the Skin Settings header, so both show the same translated hint.
constexpr const char *kBlankText = "Nothing here. Press up or down.";
// Spacer row put between groups of rows; its id is ID_blank, the same id the two OSD headers
// carry.
constexpr Row kBlank{" ", kBlankText, "ID_blank", "blank.png"};

// Eight categories. Each id has a method of the same name in define_menu_methods and an entry in
// kCategories, so selecting a row refills the right list. Renaming an id means renaming it in all
// three places.
const Row kMainMenu[] = {
    {"Cam Manager", "Run CAM Manager and take Emu control", "ID_cam", "chip.png"},
    {"Software Manager", "Everything about software: Backup/Restore/Update...", "ID_software",
     "sw.png"},
    {"Device Manager", "Manage your devices", "ID_devicemanager", "ID_devicemanager.png"},
    {"Plugins", "Manage your Plugins", "ID_plugins", "ID_plugins.png"},
    {"Video/OSD/Skin", "Change video output, skin stuf....", "ID_osdgui", "ID_osdgui.png"},
    {"RC - Keyboard", "Keyboard and remote control", "ID_keyboard", "ID_remote.png"},
    {"Network", "Network settings", "ID_network", "ID_network.png"},
    {"Scripts", "Manage scripts", "ID_scripts", "ID_osdgui.png"},
};

// The first six rows; the seventh shows the current softcam.
const Row kCam[] = {
    {"Run CAM Manger", "Run CAM Manager and take Emu control.", "ID_runcam", "chip.png"},
    kBlank,
    {"Restart CAM", "Press OK to re-start your CAM.", "ID_restartcam", "ID_restart.png"},
    {"Cron", "Press OK to start Cron.", "ID_cronCAM", "ID_restart.png"},
    {"Install Camd", "Press OK to install new CAMd.", "ID_installCAM", "ID_restart.png"},
    kBlank,
};

// Ten rows, so the right-list counter reads 10 and the scroll arrows show, since they appear from
// 8 rows up.
const Row kSoftware[] = {
    {"Check for update",
     "System will check if if is there a new updates. If yes you will be able to download and "
     "install.",
     "ID_swupdate", "ID_swupdate.png"},
    {"Full Backup a whole image on USB/HDD",
     "With this option you can make a full backup of your image. After backup you can easly "
     "reflash your box with all your previous saved settings.",
     "ID_fullbackup", "ID_backup.png"},
    {"Backup Settings Only",
     "Backup only user/system settings. Keep in mind this is not a full backup. Backup will "
     "start immediately after you press OK button on your remote control.",
     "ID_settingsbackup", "ID_backup.png"},
    {"Restore previous saved settings",
     "Restore your previous saved user/system settings. Press OK and i will check is there any "
     "previous saved settings.",
     "ID_restorebackup", "ID_restorebackup.png"},
    {"Flash On The Fly",
     "Flash online/offline new software version. If new version on server is avaliable you "
     "will able to flash on the fly from your couch, without downloading first.",
     "ID_flash", "ID_flash.png"},
    {"Flash with me...",
     "I will help you to flash your box. Press OK on your remote control and i will run flash "
     "wizard.",
     "ID_flashwizard", "ID_flash.png"},
    {"Install Local Extensions",
     "Put IPK file anywhere on USB/HDD or temp folder and run this command to install your IPK.",
     "ID_localinstall", "ID_box.png"},
    {"Uninstall Extensions",
     "Choose to Uninstall previously installed IPKG packages, with or without force method. Be "
     "careful!",
     "ID_ipkuninstall", "ID_box.png"},
    {"Extensions Managment", "Advanced Extensions managment. Be careful!", "ID_extenseionmanagment",
     "ID_extenseionmanagment.png"},
    {"Packet Managment", "Advanced Packets managment. Be careful!", "ID_packetmanagment",
     "ID_packetmanagment.png"},
};

// Six rows, below the arrow threshold of 8; only the last is yellow.
const Row kPlugins[] = {
    {"Plugin List", "Press OK to see installed plugins.", "ID_pluginlist", "ID_pluginlist.png"},
    {"Download Plugins", "Press OK to download tons of plugins.", "ID_pluginsdownload",
     "ID_pluginsdownload.png"},
    {"Download most used Plugins",
     "Press OK to download most used plugins (based on users experience).",
     "ID_mostusedpluginsdownload", "ID_pluginsdownload.png"},
    kBlank,
    {"Uninstall Plugins", "Press OK to uninstall plugins with regular way.", "ID_pluginsuninstall",
     "ID_pluginsuninstall.png"},
    {"Remove Plugins",
     "Press OK to choose plugin. This is not uninstall function. If you want to uninstall "
     "plugins go to one row up.",
     "ID_pluginsremove", "ID_pluginsremove.png", true},
};

// Two yellow headers with id ID_blank split the list into a video group and a skin group; with ten
// rows in all, the arrows show.
const Row kOsdGui[] = {
    {"Video Settings:", "Nothing here. Press down.", "ID_blank", "ID_settings.png", true},
    {"Video Setup", "Change Video output, resolution, refresh rate, etc...", "ID_videooutput",
     "ID_videooutput.png"},
    {"Video Wizard", "I can help you to set Video settings.", "ID_videowizard",
     "ID_videooutput.png"},
    {"Skin Settings:", kBlankText, "ID_blank", "ID_settings.png", true},
    {"Change Skin", "Press OK to open skin window where you can change default skin.", "ID_skin",
     "ID_osdgui.png"},
    {"Change LCD skin", "Press OK to open LCD skin window where you can change LCD skin.",
     "ID_lcdskin", "ID_osdgui.png"},
    {"Configure Lagune skin",
     "Lagune is highly customizable skin. You can modify a lot of stuff with just your remote "
     "control. This option is available only if Lagune is default skin.",
     "ID_lagune", "ID_settings.png"},
    {"Extra User Options", "Here you can check and change advanced interface options.",
     "ID_advancdgui", "ID_settings.png"},
    {"Skin Position Setup", "Here you can setup overscan.", "ID_overscan", "ID_osdgui.png"},
    {"Remove skins",
     "Press OK to expand list with all skins which you can remove from the system. Note: this "
     "is not uninstall function.",
     "ID_removeskins", "ID_delete.png", true},
};

// Six rows with a spacer at index 3, so no arrows.
const Row kKeyboard[] = {
    {"Button Setup", "Main buttons setup.", "ID_buttonsetup", "ID_remote.png"},
    {"Advanced Button Setup", "Here you can change/replace functions on your remote control.",
     "ID_advancedbuttonsetup", "ID_remote.png"},
    {"Change Remote Control", "You can use remote control from another box.", "ID_selectrc",
     "ID_remote.png"},
    kBlank,
    {"Keymap Selector", "Change keymap.", "ID_keymap", "ID_remote.png"},
    {"Keyboard Setup", "Setup your keyboard.", "ID_keyboard", "ID_keyboard.png"},
};

// Eight rows, exactly the count at which selExtraChanged starts showing the arrows.
const Row kNetwork[] = {
    {"Network Interface", "Press OK to open Network settings screen.", "ID_networkglobal",
     "ID_network.png"},
    {"Network Wizard", "Wizard screen can help you to setup your network.", "ID_networkwizard",
     "ID_network.png"},
    {"Network Mounts", "Press OK to open Network Mounts settings. Scan/mount/share...",
     "ID_networkmountssetup", "ID_networkmountssetup.png"},
    {"Network Restart", "Press OK to restart Network connection.", "ID_networkrestart",
     "ID_restart.png"},
    kBlank,
    {"General Network Info", "General Network informations", "ID_networkinfogeneral",
     "ID_info.png"},
    {"TCP Connections", "TCP Connections", "ID_networkinfoTCP", "ID_info.png"},
    {"Speed Test", "Check internet speed", "ID_networkinfospeedtest", "ID_info.png"},
};

// Rows 1 to 6; row 0 carries the device text, rows 7 and 8 are the swap rows.
const Row kDevices[] = {
    {"Mount Manager Options", "Extra settings and options.", "ID_mountmanageroptions",
     "ID_settings.png"},
    kBlank,
    {"HDD Setup", "Extra settings and options.", "ID_hddsetup", "ID_settings.png"},
    {"HDD Initialization", "Format HDD...", "ID_hddInitialization", "ID_hddInitialization.png"},
    {"HDD Filesystem Check", "Check HDD...", "ID_hddfscheck", "ID_hddfscheck.png"},
    {"Convert ext3 to ext4", "Convert filesystem ext3 to ext4.", "ID_hddconvert",
     "ID_hddInitialization.png"},
};
// Appended after kDevices to give row 7 (spacer) and row 8 (Swapmanager): nine rows, enough for
// the arrows, against seven without them.
const Row kSwap[] = {
    kBlank,
    {"Swapmanager", "Install / Remove Swap", "ID_swap", "ID_hddInitialization.png"},
};

// A single row, so the counter shows 1.
const Row kScripts[] = {
    {"User Scripts", "Manage your scripts.", "ID_userscripts", "ID_restart.png"},
};

// Read from the module global bcolors at each call, so it takes the class attribute that
// plugin.cpp sets at module init.
py::obj yellow()
{
    return global("bcolors").attr("YELLOW");
}

// Turns a table row into a list entry through the screen's own buildListEntry, which yields the
// (picture, title, description, id) tuple the list widgets hold.
py::obj entry(const py::obj &self, const Row &row)
{
    py::obj title = tr(row.title);
    // py::add concatenates the two strings, so the colour code leads the title text.
    if (row.yellow)
        title = py::add(yellow(), title);
    // Only title and description go through tr. The id stays as written because it is matched
    // against method names.
    return self.call("buildListEntry", title, tr(row.description), row.id, row.picture);
}

// Starts a fresh list in the attribute `name`.
py::obj fresh_list(const py::obj &self, const char *name)
{
    // Replacing the attribute with a new list drops every row of the previous category instead of
    // appending to it.
    self.set_attr(name, py::list());
    // Read back after setting, so callers append into the very object the attribute holds, which
    // is what setList later receives.
    return self.attr(name);
}

// N is deduced from the array, so every table is walked in full and in declaration order, which is
// the order shown on screen.
template <size_t N> void append_rows(const py::obj &self, const py::obj &list, const Row (&rows)[N])
{
    for (const Row &row : rows)
        list.append(entry(self, row));
}

void show_extra(const py::obj &self)
{
    // The List widget was built around the list made in __init__; passing the newly created
    // attribute list here is what makes the new rows appear.
    widget(self, "extraList").call("setList", self.attr("extraList"));
}

template <size_t N> void simple_category(const py::obj &self, const Row (&rows)[N])
{
    // The list is complete before setList runs, so the widget never receives a half-filled
    // category.
    append_rows(self, fresh_list(self, "extraList"), rows);
    show_extra(self);
}

void main_menu(const py::obj &self)
{
    // Registered as tuneDeckMainMenu and run from __init__ before focus is set; it fills the left
    // list the same way the categories fill the right one.
    append_rows(self, fresh_list(self, "mainList"), kMainMenu);
    widget(self, "mainList").call("setList", self.attr("mainList"));
}

void cam(const py::obj &self)
{
    // Runs before the list is built because the last row reads the currSoftcam attribute.
    self.call("getCurrentSoftcam");
    // These two translated texts are stored on the screen again each time this category opens.
    self.set_attr("noCamDescription",
                  tr("You can't open extra info about active CAM, 'cause you don't have any "
                     "active cam. First start one from CAM Manager (first item in the list) "
                     "then try again."));
    self.set_attr("noCamRestartDescription",
                  tr("You can't restart your Softcam/Camd, because you don't have any active "
                     "cam. First start one from CAM Manager (first item in the list) then try "
                     "again."));
    // Rows 0 to 5 come from kCam, with spacers at 1 and 5; row 6 is the current softcam row added
    // below.
    py::obj list = fresh_list(self, "extraList");
    append_rows(self, list, kCam);
    // The title is the softcam text, untranslated, behind the yellow escape; str() first turns
    // whatever currSoftcam holds into text.
    py::obj title = py::add(yellow(), py::str(self.attr("currSoftcam").text()));
    // Built here rather than from a table because its title depends on the running softcam.
    list.append(self.call("buildListEntry", title,
                          tr("Press OK to open extra info about current CAM: ECM "
                             "Info/Statistics, Client/Reader, Log, etc... "),
                          "ID_softcamextrainfo", "ID_info.png"));
    show_extra(self);
}

void devices(const py::obj &self)
{
    // Runs first because row 0 takes its description from checkMountText.
    self.call("checkDevices");
    py::obj list = fresh_list(self, "extraList");
    // The description is passed as is, without tr, unlike the table rows.
    list.append(self.call("buildListEntry", tr("Mount Manager"), self.attr("checkMountText"),
                          "ID_mountmanager", "ID_mountmanager.png"));
    append_rows(self, list, kDevices);
    // The swap rows are added only when the SWAPbydefault item of SystemInfo is false, giving 9
    // rows instead of 7.
    if (py::is_false(siblings::get(siblings::SystemInfo).item("SWAPbydefault")))
        append_rows(self, list, kSwap);
    show_extra(self);
}

} // namespace

void define_menu_methods(const py::obj &cls)
{
    // Every name here becomes a method of the screen class. The category names match the ids in
    // kMainMenu, so sel_changed can call them by id.
    py::def_method(cls, "tuneDeckMainMenu", main_menu);
    py::def_method(cls, "ID_cam", cam);
    // Each lambda binds one table to the shared simple_category body, with N deduced per table.
    py::def_method(cls, "ID_software",
                   [](const py::obj &self) { simple_category(self, kSoftware); });
    py::def_method(cls, "ID_plugins", [](const py::obj &self) { simple_category(self, kPlugins); });
    py::def_method(cls, "ID_osdgui", [](const py::obj &self) { simple_category(self, kOsdGui); });
    py::def_method(cls, "ID_keyboard",
                   [](const py::obj &self) { simple_category(self, kKeyboard); });
    py::def_method(cls, "ID_network", [](const py::obj &self) { simple_category(self, kNetwork); });
    py::def_method(cls, "ID_devicemanager", devices);
    py::def_method(cls, "ID_scripts", [](const py::obj &self) { simple_category(self, kScripts); });
}

} // namespace tunedeck
