/*
 * Implements the shared helpers on top of the main module's globals: the key-map contexts, the
 * settings lookup, the temporary and plugin paths, folder creation and file reading. It also
 * covers UTF-8 conversion of catalogue rows and the daemon threads and eTimers that screens drive
 * through their own methods. Each helper resolves its library through g, so it works only after
 * the module initialisation has bound those names.
 */
#include "mb.hpp"

#include "siblings.hpp"

#include <vector>

namespace moviebrowser
{

py::obj action_contexts()
{
    return py::list("OkCancelActions", "EPGSelectActions", "WizardActions", "ColorActions",
                    "NumberActions", "MenuActions", "MoviePlayerActions", "SetupActions");
}

py::obj setting(const char *key)
{
    return g("config").attr("plugins").attr("ziruzududi").attr(key).attr("value");
}

std::string temp_dir_slash()
{
    return g("tempfile").call("gettempdir").as_string() + "/";
}

void make_dirs(const py::obj &path)
{
    // The empty handler swallows only OSError, so any other exception still reaches the caller.
    py::try_except([&] { g("os").call("makedirs", path); }, [](const py::obj &) {}, PyExc_OSError);
}

std::string read_file(const std::string &path)
{
    py::obj builtins = py::import("__builtin__");
    py::obj f = builtins.call("open", path, "r");
    py::obj text;
    // On a failed read the file is closed and the error put back for the caller; after a
    // successful read the file is closed below.
    py::try_except([&] { text = f.call("read"); },
                   [&](py::exception_info &e) {
                       f.call("close");
                       e.restore();
                   });
    f.call("close");
    return text.as_string();
}

std::string plugin_file(const std::string &relative)
{
    return siblings::plugin_path() + relative;
}

py::obj utf8_rows(const py::obj &rows)
{
    py::obj out = py::list();
    for (py::obj row : py::iterate(rows)) {
        // Only a tuple holding a unicode field is rebuilt, with every field passed through
        // py::utf8: ("a", u"b") becomes ("a", "b"). Other rows are appended unchanged.
        if (!py::is_tuple(row)) {
            out.append(row);
            continue;
        }
        std::vector<py::obj> fields;
        bool has_unicode = false;
        for (py::obj field : py::iterate(row)) {
            // Text that is not a plain str is unicode; a row of plain str fields counts as having
            // none.
            has_unicode = has_unicode || (py::is_text(field) && !py::is_string(field));
            fields.push_back(field);
        }
        if (!has_unicode) {
            out.append(row);
            continue;
        }
        for (py::obj &field : fields)
            field = py::utf8(field);
        out.append(py::tuple_of(fields));
    }
    return out;
}

void start_daemon(const py::obj &self, const char *method, const char *attr)
{
    py::obj t = g("threading").attr("Thread")(py::kw("target", self.attr(method)));
    // As a daemon, a thread that is still running does not keep the process alive at exit.
    t.set_attr("daemon", true);
    // The thread is stored before start, so self.<attr> already names it when the target runs.
    self.set_attr(attr, t);
    t.call("start");
}

py::obj make_timer(const py::obj &self, const char *method)
{
    py::obj timer = g("eTimer")();
    timer.attr("callback").append(self.attr(method));
    return timer;
}

} // namespace moviebrowser
