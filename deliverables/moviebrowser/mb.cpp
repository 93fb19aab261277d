#include "mb.hpp"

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
    py::try_except([&] { g("os").call("makedirs", path); }, [](const py::obj &) {}, PyExc_OSError);
}

std::string read_file(const std::string &path)
{
    py::obj builtins = py::import("__builtin__");
    py::obj f = builtins.call("open", path, "r");
    py::obj text;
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
    return g("_PLUGIN_PATH").as_string() + relative;
}

void start_daemon(const py::obj &self, const char *method, const char *attr)
{
    py::obj t = g("threading").attr("Thread")(py::kw("target", self.attr(method)));
    t.set_attr("daemon", true);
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
