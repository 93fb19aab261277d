// The OK key: runs the action bound to the identifier of the current row of
// the right list. Rules are tried in order; the first match runs. Failures
// of an action are logged and leave the screen open.
//
// The removal rows are told by the prefix of their identifier ("PLG_" and
// "SKN_" followed by the folder name): a name that merely contains one of
// them elsewhere (a skin folder "my_PLG_skin") is not taken for the other
// kind.
#include "tunedeck.hpp"

#include <functional>
#include <string>
#include <vector>

namespace tunedeck
{
namespace
{

using action = std::function<void(const py::obj &self)>;

// One row of the OK-key table: with Equals the row identifier must be exactly text, with Prefix it
// only has to start with it; run receives the screen object when the row matches.
struct Rule {
    enum { Equals, Prefix } match;
    const char *text;
    action run;
};

// Builds an action that opens the sibling screen class cls on the session, passing nothing but the
// screen.
action open(siblings::name cls)
{
    return [cls](const py::obj &self) { open_screen(self, cls); };
}

// The dialog name, such as "harddisk", goes to the screen's own openSetup, which opens Setup and
// sends its closing to menuClosed.
action setup(const char *dialog)
{
    return [dialog](const py::obj &self) { self.call("openSetup", dialog); };
}

// from <module> import <name>, then open it.
action import_and_open(const char *module, const char *name)
{
    // The import runs only when the row is chosen, so a missing module raises inside key_ok's
    // handler, where it is printed instead of failing at load.
    return [module, name](const py::obj &self) {
        py::obj cls = py::this_module().import_from(module, name);
        self.attr("session").call("open", cls);
    };
}

action console(const char *title, const char *what)
{
    // The command is the netinfo_script text, a space and the argument word, for example "<script>
    // tcpinfo"; myConsole gets the translated title and that command as a one-element list.
    return [title, what](const py::obj &self) {
        std::string command = global("netinfo_script").text() + " " + what;
        open_screen(self, siblings::myConsole, tr(title), py::list(command));
    };
}

// Chooses the new backup folder unless it is not a directory, joins folder, "/" and file name,
// then asks a yes/no question whose answer goes to startRestore, or shows an information box for
// 10 seconds when the file is missing.
void restore(const py::obj &self)
{
    self.set_attr("backuppath", siblings::backup_path());
    // The old folder is taken without a directory test of its own; the exists check below decides
    // for either folder.
    if (!siblings::is_dir(self.attr("backuppath")))
        self.set_attr("backuppath", siblings::old_backup_path());
    self.set_attr("backupfile", siblings::backup_filename());
    self.set_attr("fullbackupfilename",
                  py::add(py::add(self.attr("backuppath"), "/"), self.attr("backupfile")));
    py::obj exists =
        siblings::get(siblings::os).attr("path").call("exists", self.attr("fullbackupfilename"));
    if (py::truth(exists)) {
        open_with_callback(self, "startRestore", siblings::MessageBox,
                           tr("Are you sure you want to restore the backup?\nYour receiver will "
                              "restart after the backup has been restored!"),
                           py::kw("default", false));
    } else {
        py::obj box = siblings::get(siblings::MessageBox);
        open_screen(self, siblings::MessageBox, tr("Sorry, no previous saved backups found!"),
                    box.attr("TYPE_INFO"), py::kw("timeout", 10));
    }
}

// The scanner's main is imported at call time and called with the session, so its absence is only
// found when the row is chosen.
void media_scanner(const py::obj &self)
{
    try {
        py::obj run =
            py::this_module().import_from("Plugins.Extensions.MediaScanner.plugin", "main");
        run(self.attr("session"));
    } catch (const py::error &) {
        // Any failure, whatever its kind, means the scanner is not usable.
        PyErr_Clear();
        open_screen(self, siblings::MessageBox, tr("Sorry MediaScanner is not installed!"),
                    siblings::message_type("TYPE_INFO"), py::kw("timeout", 10));
    }
}

// Expands the right list by the removable items after the category rows.
action removal_list(const char *category, const char *lister, int first)
{
    // The category method runs first and the lister then appends the removable rows to
    // self.extraList; only after both is the widget refreshed, with the cursor put on index first
    // (6 for plugins, 10 for skins).
    return [=](const py::obj &self) {
        self.call(category);
        self.call(lister);
        py::obj extra = widget(self, "extraList");
        extra.call("updateList", self.attr("extraList"));
        extra.set_attr("index", first);
    };
}

// The name goes through text() into a str, so a unicode name is joined as UTF-8 bytes, and the
// whole sentence is translated as a run-time text.
void refuse(const py::obj &self, const py::obj &name)
{
    set_text(self, "description",
             tr(py::add(py::add("Sorry but you can not remove ", py::str(name.text())),
                        ". Choose another one.")));
}

// The yes/no question whose answer goes to `callback`; `noun` is "plugin" or
// "skin".
void ask_removal(const py::obj &self, const char *what, const char *noun, const char *callback,
                 const char *title)
{
    // With what = "pluginForRemoving" holding "foo", the question reads "Are you sure you want
    // permanently remove foo plugin?"; the callback reads the same attribute back when the answer
    // arrives.
    py::obj text = py::add(py::add("Are you sure you want permanently remove ", self.attr(what)),
                           std::string(" ") + noun + "?");
    py::obj dialog = open_with_callback(self, callback, siblings::MessageBox, tr(text),
                                        siblings::message_type("TYPE_YESNO"));
    dialog.call("setTitle", tr(title));
}

// Column 1 of the current row is the folder name; it is stored on the screen before any check,
// because removePlugin later takes the name from there.
void plugin_question(const py::obj &self)
{
    py::obj name = widget(self, "extraList").call("getCurrent").item(1);
    self.set_attr("pluginForRemoving", name);
    // The plugin itself and LaguneConfig are refused by name, and any name that could leave the
    // extensions folder is refused too.
    if (py::eq(name, "tuneDeck") || py::eq(name, "LaguneConfig") || !safe_folder_name(name)) {
        refuse(self, name);
        return;
    }
    ask_removal(self, "pluginForRemoving", "plugin", "removePlugin", "Remove Plugin?");
}

// Lagune gets its own refusal text; every other name failing safe_folder_name gets the generic one
// from refuse.
void skin_question(const py::obj &self)
{
    py::obj name = widget(self, "extraList").call("getCurrent").item(1);
    self.set_attr("skinForRemoving", name);
    if (py::eq(name, "Lagune")) {
        set_text(self, "description",
                 tr("Sorry but you can not remove Lagune, because Lagune is default skin. "
                    "Choose another one."));
        return;
    }
    if (!safe_folder_name(name)) {
        refuse(self, name);
        return;
    }
    ask_removal(self, "skinForRemoving", "skin", "removeSkin", "Remove skin?");
}

// Without a softcam only the description changes; otherwise the softcam is restarted through the
// session.
void restart_cam(const py::obj &self)
{
    if (no_softcam(self)) {
        set_text(self, "description", self.attr("noCamRestartDescription"));
        return;
    }
    siblings::restart_softcam(self.attr("session"));
}

// cls stays empty when the import fails, so the flag keeps the open call from running; the open
// sits outside try_except, so its errors reach key_ok's handler.
void cron_cam(const py::obj &self)
{
    py::obj cls;
    bool imported = false;
    py::try_except(
        [&] {
            cls = py::this_module().import_from("camrestart", "VkCamRestart");
            imported = true;
        },
        [](const py::obj &e) { py::print(e); });
    if (imported)
        self.attr("session").call("open", cls);
}

// ActiveCAM comes from getCurrentSoftcam; any value other than "oscam" or "cccam" opens nothing,
// and both info screens close into CCcamInfoCallback, which ignores the result.
void softcam_info(const py::obj &self)
{
    if (no_softcam(self)) {
        set_text(self, "description", self.attr("noCamDescription"));
        return;
    }
    py::obj active = self.attr("ActiveCAM");
    if (py::eq(active, "oscam"))
        open_with_callback(self, "CCcamInfoCallback", siblings::OscamInfoMenu);
    else if (py::eq(active, "cccam"))
        open_with_callback(self, "CCcamInfoCallback", siblings::CCcamInfoMain);
}

// The result of active_ui is kept in self.get; only a value equal to False shows the refusal text.
void lagune(const py::obj &self)
{
    self.set_attr("get", siblings::active_ui());
    if (py::eq(self.attr("get"), false)) {
        set_text(self, "description",
                 tr("There is no Lagune skin on your system or Lagune is not default skin. "
                    "Please make sure you have Lagune installed and set as default skin, then "
                    "try again."));
        return;
    }
    open_screen(self, siblings::LaguneSetup);
}

// The table is built once, on the first call; rows are tried from the top and the first match
// wins, so "PLG_foo" passes every Equals row before it and is caught by the "PLG_" Prefix row.
const std::vector<Rule> &rules()
{
    static const std::vector<Rule> table = {
        {Rule::Equals, "ID_swupdate", open(siblings::UpdatePlugin)},
        {Rule::Equals, "ID_fullbackup", open(siblings::ImageBackup)},
        {Rule::Equals, "ID_settingsbackup",
         [](const py::obj &self) {
             open_with_callback(self, "backupDone", siblings::BackupScreen,
                                py::kw("runBackup", true));
         }},
        {Rule::Equals, "ID_flash", open(siblings::FlashOnline)},
        {Rule::Equals, "ID_restorebackup", restore},
        {Rule::Equals, "ID_flashwizard", open(siblings::ImageWizard)},
        {Rule::Equals, "ID_extenseionmanagment", open(siblings::PluginManager)},
        {Rule::Equals, "ID_packetmanagment",
         [](const py::obj &self) {
             // The path is stored on the screen as well as passed as the one argument of
             // PacketManager.
             self.set_attr("plugin_path",
                           "/usr/lib/vesta2/python/Plugins/SystemPlugins/SoftwareManager");
             open_screen(self, siblings::PacketManager, self.attr("plugin_path"));
         }},
        {Rule::Equals, "ID_localinstall", media_scanner},
        {Rule::Equals, "ID_ipkuninstall", open(siblings::Ipkuninstall)},
        {Rule::Equals, "ID_pluginlist", open(siblings::PluginBrowser)},
        {Rule::Equals, "ID_pluginsdownload", open(siblings::PluginDownloadBrowser)},
        {Rule::Equals, "ID_mostusedpluginsdownload", open(siblings::QTVpackets)},
        {Rule::Equals, "ID_pluginsuninstall",
         [](const py::obj &self) { open_screen(self, siblings::PluginDownloadBrowser, 1); }},
        {Rule::Equals, "ID_pluginsremove", removal_list("ID_plugins", "getPluginList", 6)},
        {Rule::Prefix, "PLG_", plugin_question},
        {Rule::Equals, "ID_runcam", open(siblings::KestCC)},
        {Rule::Equals, "ID_restartcam", restart_cam},
        {Rule::Equals, "ID_installCAM", import_and_open("QTVcamdInstall", "QTVcamdInstall")},
        {Rule::Equals, "ID_cronCAM", cron_cam},
        {Rule::Equals, "ID_softcamextrainfo", softcam_info},
        {Rule::Equals, "ID_videooutput", open(siblings::VideoSetup)},
        {Rule::Equals, "ID_videowizard", open(siblings::VideoWizard)},
        {Rule::Equals, "ID_advancdgui", setup("userinterface")},
        {Rule::Equals, "ID_overscan", open(siblings::UserInterfacePositioner)},
        {Rule::Equals, "ID_skin", open(siblings::SkinSelector)},
        {Rule::Equals, "ID_lcdskin", open(siblings::LcdSkinSelector)},
        {Rule::Equals, "ID_lagune", lagune},
        {Rule::Equals, "ID_removeskins", removal_list("ID_osdgui", "getSkinList", 10)},
        {Rule::Prefix, "SKN_", skin_question},
        {Rule::Equals, "ID_mountmanager", open(siblings::DevicesMountPanel)},
        {Rule::Equals, "ID_mountmanageroptions", open(siblings::DeviceMountPanelConf)},
        {Rule::Equals, "ID_hddsetup", setup("harddisk")},
        {Rule::Equals, "ID_hddInitialization", open(siblings::HarddiskSelection)},
        {Rule::Equals, "ID_hddfscheck", open(siblings::HarddiskFsckSelection)},
        {Rule::Equals, "ID_hddconvert", open(siblings::HarddiskConvertExt4Selection)},
        {Rule::Equals, "ID_swap", open(siblings::Swap)},
        {Rule::Equals, "ID_buttonsetup", setup("remotesetup")},
        {Rule::Equals, "ID_advancedbuttonsetup", open(siblings::ButtonSetup)},
        {Rule::Equals, "ID_selectrc", open(siblings::InputDeviceSelection)},
        {Rule::Equals, "ID_keymap", open(siblings::KeymapSelector)},
        {Rule::Equals, "ID_keyboard", setup("keyboard")},
        {Rule::Equals, "ID_networkglobal", open(siblings::NetworkAdapterSelection)},
        {Rule::Equals, "ID_networkwizard", open(siblings::NetworkWizard)},
        {Rule::Equals, "ID_networkmountssetup", open(siblings::NetworkMountsMenu)},
        {Rule::Equals, "ID_networkrestart", import_and_open("restartnetwork", "VkRestartNetwork")},
        {Rule::Equals, "ID_networkinfogeneral", console("General Network Info", "general")},
        {Rule::Equals, "ID_networkinfoTCP", console("TCP Connections", "tcpinfo")},
        {Rule::Equals, "ID_networkinfospeedtest", console("Speed Info", "speed")},
        {Rule::Equals, "ID_userscripts", open(siblings::UserScript)},
    };
    return table;
}

// When the left list has focus, OK acts as keyRight and moves to the right list; only on the right
// list is a rule run.
void key_ok(const py::obj &self)
{
    py::obj extra = widget(self, "extraList");
    if (!py::eq(self.attr("selectedList"), extra)) {
        self.call("keyRight");
        return;
    }
    // Column 3 of the current row holds the identifier that the rules compare against.
    std::string index = extra.call("getCurrent").item(3).text();
    py::try_except(
        [&] {
            for (const Rule &rule : rules()) {
                // rfind(text, 0) can only find text at position 0, so it is a starts-with test:
                // "PLG_foo" gives 0 for "PLG_".
                bool hit = rule.match == Rule::Equals ? index == rule.text
                                                      : index.rfind(rule.text, 0) == 0;
                if (hit) {
                    rule.run(self);
                    // The return leaves the lambda after the first match; an identifier that
                    // matches no row does nothing.
                    return;
                }
            }
        },
        [](const py::obj &e) { py::print("tuneDeck Error: ", e); });
}

} // namespace

// Puts keyOk on the screen class; the table and helpers it uses stay private to this file.
void define_action_methods(const py::obj &cls)
{
    py::def_method(cls, "keyOk", key_ok);
}

} // namespace tunedeck
