// Module initialisation of the movie browser: host classes, runtime and
// sibling modules, the settings constants, a few computed values, then the
// three screen classes.
#include "categories.hpp"
#include "classes.hpp"
#include "mb.hpp"

namespace py = vesta::py;

namespace
{

void from(py::module &m, const char *module, std::initializer_list<const char *> names)
{
    for (const char *name : names)
        m.set(name, m.import_from(module, name));
}

// The translation function of the package this module belongs to.
py::obj package_translation(py::module &m)
{
    std::string name = m.name();
    std::string::size_type dot = name.rfind('.');
    if (dot == std::string::npos)
        return m.import_from("__init__", "_");
    return py::import(name.substr(0, dot).c_str()).attr("_");
}

} // namespace

VESTA_PY_MODULE(main)
{
    m.set("_", package_translation(m));

    from(m, "Screens.Screen", {"Screen"});
    from(m, "Components.MenuList", {"MenuList"});
    from(m, "Components.Sources.List", {"List"});
    from(m, "Components.ActionMap", {"ActionMap"});
    from(m, "Screens.MessageBox", {"MessageBox"});
    from(m, "Components.Pixmap", {"Pixmap"});
    from(m, "Tools.LoadPixmap", {"LoadPixmap"});
    from(m, "Components.Label", {"Label"});
    from(m, "Components.AVSwitch", {"AVSwitch"});
    from(m, "Screens.InfoBar", {"InfoBar", "MoviePlayer"});

    for (const char *lib : {"urllib", "urllib2", "os", "re", "threading", "Image", "requests",
                            "socket", "time", "tempfile", "shutil"})
        m.set(lib, m.import(lib));

    from(m, "vesta",
         {"eTimer", "getDesktop", "ePoint", "ePicLoad", "loadPNG", "eSize", "iPlayableService",
          "eServiceReference"});
    from(m, "Tools.Directories", {"fileExists", "resolveFilename", "pathExists"});
    from(m, "QTVMessage", {"QTVMessage"});
    from(m, "Screens.VirtualKeyBoard", {"VirtualKeyBoard"});
    from(m, "Components.Input", {"Input"});
    from(m, "Screens.InputBox", {"InputBox"});
    m.import_star("Components.config");

    m.set("WRAPPER", m.import("wrapper"));
    m.set("UTIL", m.import("util"));
    from(m, "meta", {"QTVmeta"});
    from(m, "gt.core", {"translate"});
    m.set("YUTUBE", m.import("yt.yt"));
    from(m, "settings",
         {"QTVconfig", "_PLUGIN_NAME", "_PLUGIN_PATH", "_PLUGIN_VERSION", "_GODINA", "_TLD",
          "_TLD2", "_TLD_API", "_PLUGIN_DESCRIPTION", "_FAV_FILE", "_FOLDER_NAME"});

    py::obj base = m.get("_PLUGIN_PATH");
    m.set("bullet_img", py::add(base, "/skin/images/bullet.png"));
    m.set("watched_img", py::add(base, "skin/images/watched.png"));
    m.set("unwatched_img", py::add(base, "skin/images/unwatched.png"));
    m.set("size_width", m.get("getDesktop")(0).call("size").call("width"));

    moviebrowser::define_QTVcategories(m);
    moviebrowser::define_QTVmain(m);
    moviebrowser::define_QTVZiruZududiEpisodes(m);
}
