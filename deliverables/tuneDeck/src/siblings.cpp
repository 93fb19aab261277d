// The calls of the tuneDeck panel into its sibling modules.
#include "siblings.hpp"

namespace tunedeck::siblings
{

void bind(const py::module &m)
{
    // bind must run before any get, because it fills the module globals that get reads: first `_`,
    // then every name that imports exports.
    m.set("_", m.import_from("__init__", "_"));
    m.import_star("imports");
}

py::obj get(name n)
{
    // Reads the name as a global of the plugin module at call time.
    return py::module_global(n.text);
}

bool file_exists(const py::obj &file)
{
    // Returns the Python truth of fileExists's result.
    return py::truth(get(fileExists)(file));
}

bool is_dir(const py::obj &folder)
{
    return py::truth(get(path).call("isdir", folder));
}

py::obj backup_path()
{
    return get(getBackupPath)();
}

py::obj old_backup_path()
{
    return get(getOldBackupPath)();
}

py::obj backup_filename()
{
    return get(getBackupFilename)();
}

py::obj active_ui()
{
    return get(Reader)().call("getActiveUi");
}

void restart_softcam(const py::obj &session)
{
    get(KestCC)(session).call("action");
}

py::obj message_type(const char *type)
{
    return get(MessageBox).attr(type);
}

} // namespace tunedeck::siblings
