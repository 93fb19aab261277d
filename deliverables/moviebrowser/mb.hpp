// Helpers shared by the movie browser's screens: module globals, translated
// texts, the plugin's settings and folders, files and threads. Everything
// runs with the GIL held (on the UI loop or on a threading.Thread).
#pragma once

#include <vesta/py.hpp>
#include <vesta/screen.hpp>

#include <string>

namespace moviebrowser
{

namespace py = vesta::py;

// A global of the main module (host classes, siblings, computed values).
inline py::obj g(const char *name)
{
    return py::module_global(name);
}

using vesta::screen::set_text;
using vesta::screen::tr;

// The contexts of every key map of the browser's screens, in their order.
py::obj action_contexts();

// config.plugins.ziruzududi.<key>.value; raises whatever the lookup raises
// (a missing section or entry is an AttributeError).
py::obj setting(const char *key);

// tempfile.gettempdir() + "/".
std::string temp_dir_slash();

// os.makedirs(path), ignoring an OSError (the folder exists); any other
// error propagates.
void make_dirs(const py::obj &path);

// self.<attr> = value of compute(); on any Exception self.<attr> = fallback.
template <class F, class T>
void guarded_set(const py::obj &self, const char *attr, F &&compute, T &&fallback)
{
    py::obj value;
    py::try_except([&] { value = compute(); }, [&](const py::obj &) {});
    if (value.is_null())
        value = py::to_obj(std::forward<T>(fallback));
    self.set_attr(attr, value);
}

// The whole content of a file, read with Python's open (an IOError for a
// missing file propagates).
std::string read_file(const std::string &path);

// _PLUGIN_PATH + relative.
std::string plugin_file(const std::string &relative);

// Starts self.<method> on a new daemon threading.Thread kept in self.<attr>.
void start_daemon(const py::obj &self, const char *method, const char *attr = "t");

// A new eTimer whose callback list holds self.<method>.
py::obj make_timer(const py::obj &self, const char *method);

// The rows of a catalogue answer as a new list, every unicode text in them
// a UTF-8 str (the framework's lists draw str only).
py::obj utf8_rows(const py::obj &rows);

// Decimal text of an integer.
inline std::string num(long v)
{
    return std::to_string(v);
}

} // namespace moviebrowser
