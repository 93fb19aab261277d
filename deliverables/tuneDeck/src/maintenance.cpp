// Softcam state, backup and restore results, configuration lists, removal of
// plugins and skins, the storage check and the information screen.
#include "tunedeck.hpp"

#include <string>

namespace tunedeck
{

// Only text is accepted; empty, ".", "..", any "/" and an embedded NUL are refused, so base plus
// name names one entry directly inside base: "../x" fails on the slash.
bool safe_folder_name(const py::obj &name)
{
    if (!py::is_text(name))
        return false;
    std::string s = name.text();
    return !s.empty() && s != "." && s != ".." && s.find('/') == std::string::npos &&
           s.find('\0') == std::string::npos;
}

namespace
{

// Fetches a built-in such as open from the __builtin__ module of Python 2.
py::obj builtin(const char *name)
{
    return py::import("__builtin__").attr(name);
}

// Serves as a method that takes only self and ignores it, for callbacks whose results are not
// used.
void do_nothing(const py::obj &) {}

// The active softcam is the last line of /etc/clist.list.
void get_current_softcam(const py::obj &self)
{
    // currSoftcam starts as the label plus "no" and keeps that when the file cannot be opened;
    // each line read replaces it, so the last line wins.
    self.set_attr("predefiniraniTXT", tr("Active CAM: "));
    py::obj label = self.attr("predefiniraniTXT");
    self.set_attr("currSoftcam", py::add(label, "no"));
    py::obj file;
    try {
        file = builtin("open")("/etc/clist.list", "r");
    } catch (const py::error &) {
        // A missing file is not an error here: the indicator is cleared and ActiveCAM is left as
        // it was.
        PyErr_Clear();
        return;
    }
    for (py::obj line : py::iterate(file)) {
        // The line is used as read, so its newline stays in the displayed text.
        self.set_attr("currSoftcam", py::add(label, py::str(line.text())));
        py::obj lower = line.call("lower");
        if (py::truth(lower.call("startswith", "oscam")))
            self.set_attr("ActiveCAM", "oscam");
        else if (py::truth(lower.call("startswith", "cccam")))
            self.set_attr("ActiveCAM", "cccam");
        else
            self.set_attr("ActiveCAM", "unkown");
    }
    file.call("close");
}

// Whole disks (sda, hdb) in /proc/partitions mean storage is plugged in.
void check_devices(const py::obj &self)
{
    // Each line is squeezed to single spaces and split; "8 0 1000 sda" gives four fields and "sda"
    // counts, "sda1" is skipped for its length, and the header's "name" starts with neither
    // prefix.
    bool plugged = false;
    py::obj sub = siblings::get(siblings::re).attr("sub");
    py::obj file = builtin("open")("/proc/partitions", "r");
    for (py::obj line : py::iterate(file)) {
        py::obj fields = sub("\\s+", " ", line).call("strip").call("split", " ");
        if (fields.len() != 4)
            continue;
        py::obj device = fields.item(3);
        if (device.len() != 3)
            continue;
        std::string name = device.text();
        if (name.compare(0, 2, "hd") == 0 || name.compare(0, 2, "sd") == 0)
            plugged = true;
    }
    self.set_attr("checkMountText",
                  plugged ? tr("There is some devices pluged in your box. Press OK to open "
                               "Mount Manager.")
                          : tr("There is no USB/HDD connected to your box. But you can open "
                               "Mount Manager and manualy manage your devices if you press OK "
                               "button."));
}

// Exactly one dialog argument is required; the Setup screen closes into menuClosed, which ignores
// what it gets.
void open_setup(const py::obj &self, const py::args &a)
{
    auto [dialog] = a.bind<1>("openSetup", {"dialog"}, 1);
    open_with_callback(self, "menuClosed", siblings::Setup, dialog);
}

// retval may be left out; is_true picks the completed or failed text for a 10-second information
// box.
void backup_done(const py::obj &self, const py::args &a)
{
    auto [retval] = a.bind<1>("backupDone", {"retval"}, 0);
    const char *text = py::is_true(retval) ? "Backup completed." : "Backup failed.";
    open_screen(self, siblings::MessageBox, tr(text), siblings::message_type("TYPE_INFO"),
                py::kw("timeout", 10));
}

void start_restore(const py::obj &self, const py::args &a)
{
    // A missing ret counts as False, and the test is equality, so 1 starts the restore as True
    // does.
    auto [ret] = a.bind<1>("startRestore", {"ret"}, 0);
    if (!py::eq(py::or_default(ret, false), true))
        return;
    self.set_attr("exe", true);
    open_screen(self, siblings::RestoreScreen, py::kw("runRestore", true));
}

// Appends a removal row for each folder entry that passes `keep`.
template <class Keep>
void list_removable(const py::obj &self, const py::obj &names, const char *prefix, Keep keep,
                    const char *loop_attr)
{
    // loop_attr is set before keep runs, so it ends up holding the last name listed, kept or not;
    // each kept row gets prefix plus name as identifier, which key_ok's Prefix rows route.
    for (py::obj name : py::iterate(names)) {
        if (loop_attr)
            self.set_attr(loop_attr, name);
        if (!keep(name))
            continue;
        py::obj text = tr(py::add(py::add("Press OK to uninstall ", name), "."));
        self.attr("extraList")
            .append(self.call("buildListEntry", name, text, py::add(prefix, name), "blank.png"));
    }
}

bool exists(const py::obj &file)
{
    return siblings::file_exists(file);
}

void get_plugin_list(const py::obj &self)
{
    self.set_attr("plugins", siblings::get(siblings::os).call("listdir", kExtensionsDir));
    list_removable(
        self, self.attr("plugins"), "PLG_",
        [](const py::obj &plug) {
            py::obj folder = py::add(kExtensionsDir, plug);
            // A plugin folder counts when it holds plugin.pyo or plugin.py; the name is joined
            // straight after kExtensionsDir.
            return exists(py::add(folder, "/plugin.pyo")) || exists(py::add(folder, "/plugin.py"));
        },
        nullptr);
}

void get_skin_list(const py::obj &self)
{
    // Only folders with a skin.xml are listed, and the last name seen is left in self.skin.
    list_removable(
        self, siblings::get(siblings::os).call("listdir", kSkinsDir), "SKN_",
        [](const py::obj &skin) { return exists(py::add(py::add(kSkinsDir, skin), "/skin.xml")); },
        "skin");
}

// Removes the folder `base` + name after an explicit True answer, then shows
// the category again with the cursor on `index`.
void remove_folder(const py::obj &self, const py::obj &answer, const char *base, const char *what,
                   const char *done, const char *category, int index)
{
    // Any answer that is not true leaves everything in place.
    if (!py::is_true(answer))
        return;
    py::obj name = py::utf8(self.attr(what));
    // The name is read back from the screen attribute and checked again right before rmtree
    // deletes the folder tree.
    if (!safe_folder_name(name)) {
        set_text(self, "description",
                 tr(py::add(py::add("Sorry but you can not remove ", py::str(name.text())),
                            ". Choose another one.")));
        return;
    }
    siblings::get(siblings::shutil).call("rmtree", py::add(base, name));
    // After removal a 5-second information box appears, the category rows are rebuilt and the
    // cursor is put on index.
    open_screen(self, siblings::MessageBox, tr(done),
                py::kw("type", siblings::message_type("TYPE_INFO")), py::kw("timeout", 5));
    self.call(category);
    widget(self, "extraList").set_attr("index", index);
}

void remove_skin(const py::obj &self, const py::args &a)
{
    // answer is required; a removed skin returns to the OSD/GUI rows with the cursor on 10.
    auto [answer] = a.bind<1>("removeSkin", {"answer"}, 1);
    remove_folder(self, answer, kSkinsDir, "skinForRemoving", "Skin has been removed!", "ID_osdgui",
                  10);
}

void remove_plugin(const py::obj &self, const py::args &a)
{
    // A removed plugin returns to the plugin rows with the cursor on 5.
    auto [answer] = a.bind<1>("removePlugin", {"answer"}, 1);
    remove_folder(self, answer, kExtensionsDir, "pluginForRemoving", "Plugin has been removed!",
                  "ID_plugins", 5);
}

void about(const py::obj &self)
{
    // A failure to open the information screen is printed and the screen stays as it was.
    py::try_except([&] { open_screen(self, siblings::QTVinfo); },
                   [](const py::obj &e) { py::print(e); });
}

} // namespace

void define_maintenance_methods(const py::obj &cls)
{
    py::def_method(cls, "CCcamInfoCallback", do_nothing);
    py::def_method(cls, "getCurrentSoftcam", get_current_softcam);
    py::def_method(cls, "checkDevices", check_devices);
    py::def_method(cls, "openSetup", open_setup);
    // menuClosed takes any arguments and ignores them, as Setup may close with a result.
    py::def_method(cls, "menuClosed", [](const py::obj &, const py::args &) {});
    py::def_method(cls, "backupDone", backup_done);
    py::def_method(cls, "startRestore", start_restore);
    py::def_method(cls, "getSkinList", get_skin_list);
    py::def_method(cls, "removeSkin", remove_skin);
    py::def_method(cls, "getPluginList", get_plugin_list);
    py::def_method(cls, "removePlugin", remove_plugin);
    py::def_method(cls, "about", about);
    py::def_method(cls, "ppass", do_nothing);
}

} // namespace tunedeck
