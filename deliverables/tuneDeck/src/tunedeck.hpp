// The tuneDeck panel module: shared helpers of its parts.
//
// Every method looks up what it needs at call time, as the module's Python
// code would: framework names and `_` are module globals, other methods and
// state are attributes of the screen object.
#pragma once

#include "siblings.hpp"

#include <vesta/py.hpp>
#include <vesta/screen.hpp>

#include <string>

namespace tunedeck
{
namespace py = vesta::py;

// Fixed folders of the image.
inline constexpr const char *kPluginDir = "/usr/lib/vesta2/python/Plugins/Extensions/tuneDeck/";
inline constexpr const char *kExtensionsDir = "/usr/lib/vesta2/python/Plugins/Extensions/";
inline constexpr const char *kSkinsDir = "/usr/share/vesta2/";

// A file of the plugin folder.
inline std::string plugin_file(const char *relative)
{
    return std::string(kPluginDir) + relative;
}

// A global of the plugin module itself (its own functions, classes and
// constants; the names of its siblings come through siblings.hpp).
inline py::obj global(const char *name)
{
    return py::module_global(name);
}

using vesta::screen::set_text;
using vesta::screen::tr;

// self[name], a widget of the screen.
inline py::obj widget(const py::obj &self, const char *name)
{
    return self.item(name);
}

// self.session.open(<cls>, args...)
template <class... A> py::obj open_screen(const py::obj &self, siblings::name cls, A &&...a)
{
    return self.attr("session").call("open", siblings::get(cls), std::forward<A>(a)...);
}

// self.session.openWithCallback(self.<callback>, <cls>, args...)
template <class... A>
py::obj open_with_callback(const py::obj &self, const char *callback, siblings::name cls, A &&...a)
{
    return self.attr("session").call("openWithCallback", self.attr(callback), siblings::get(cls),
                                     std::forward<A>(a)...);
}

// True when no softcam runs: currSoftcam is the label followed by "no".
inline bool no_softcam(const py::obj &self)
{
    return py::eq(self.attr("currSoftcam"), py::add(self.attr("predefiniraniTXT"), "no"));
}

// True for a name that stays inside its folder when joined to it: not empty,
// not "." or "..", without "/" (and a text at all: str or unicode).
bool safe_folder_name(const py::obj &name);

// Method groups, added to the class in their order of definition.
void define_screen_methods(const py::obj &cls);
void define_menu_methods(const py::obj &cls);
void define_action_methods(const py::obj &cls);
void define_maintenance_methods(const py::obj &cls);

// Module function Check_Softcam.
py::obj check_softcam();

} // namespace tunedeck
