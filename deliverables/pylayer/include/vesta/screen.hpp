// vesta/screen.hpp - texts of a plugin's screens: translation and labels.
//
// Both plugins translate through their module's global `_` and show texts
// with setText on a widget of the screen. Texts may arrive as str or
// unicode; the framework draws UTF-8 str, so that is what is handed on.
#pragma once

#include <vesta/py.hpp>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <unordered_map>
#include <utility>

namespace vesta::screen
{

namespace py = vesta::py;

// _(text) of the plugin module as a UTF-8 str. Answers for literal texts
// are kept per `_` and language setting (LANGUAGE, LC_ALL, LC_MESSAGES,
// LANG), since gettext looks for its catalogue files on every call.
inline py::obj tr(const char *text)
{
    // Callers hold the GIL, which serialises the cache too.
    static std::unordered_map<std::string, std::string> cache;
    py::obj fn = py::module_global("_");
    std::string key = std::to_string(reinterpret_cast<std::uintptr_t>(fn.get()));
    for (const char *var : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char *v = std::getenv(var);
        key.append(1, '\0').append(v ? v : "");
    }
    key.append(1, '\0').append(text);
    auto hit = cache.find(key);
    if (hit == cache.end()) {
        if (cache.size() > 512)
            cache.clear();
        hit = cache.emplace(std::move(key), fn(text).text()).first;
    }
    return py::str(hit->second);
}
// _(text) of a text made at run time (a str or unicode object).
inline py::obj tr(const py::obj &text)
{
    return py::utf8(py::module_global("_")(text));
}

// self[widget].setText(text): text a Python text or a C++ string.
template <class T> void set_text(const py::obj &self, const char *widget, T &&text)
{
    self.item(widget).call("setText", py::utf8(py::to_obj(std::forward<T>(text))));
}

} // namespace vesta::screen
