// Module initialisation of the movie browser: host classes, runtime and
// sibling modules, the settings constants, a few computed values, then the
// three screen classes.
#include "categories.hpp"
#include "classes.hpp"
#include "mb.hpp"
#include "siblings.hpp"

namespace py = vesta::py;

namespace
{

// Copies each named attribute of the given module into m under the same name, so the screens'
// helpers reach it through g().
void from(py::module &m, const char *module, std::initializer_list<const char *> names)
{
    for (const char *name : names)
        m.set(name, m.import_from(module, name));
}

} // namespace

// Binding order matters here: host classes, libraries and siblings are set on m before the
// computed values and the screen classes below read them through m.get or g.
VESTA_PY_MODULE(main)
{
    moviebrowser::siblings::bind_translation(m);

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

    // Each library is bound under its own module name, which is the name that g("os"),
    // g("threading") or g("tempfile") in the helpers looks up.
    for (const char *lib : {"urllib", "urllib2", "os", "re", "threading", "Image", "requests",
                            "socket", "time", "tempfile", "shutil"})
        m.set(lib, m.import(lib));

    from(m, "vesta",
         {"eTimer", "getDesktop", "ePoint", "ePicLoad", "loadPNG", "eSize", "iPlayableService",
          "eServiceReference"});
    from(m, "Tools.Directories", {"fileExists", "resolveFilename", "pathExists"});
    moviebrowser::siblings::bind_notice(m);
    from(m, "Screens.VirtualKeyBoard", {"VirtualKeyBoard"});
    from(m, "Components.Input", {"Input"});
    from(m, "Screens.InputBox", {"InputBox"});
    // Everything Components.config exports is put into m, including config, which setting() walks
    // down to plugins.ziruzududi.
    m.import_star("Components.config");
    moviebrowser::siblings::bind(m);

    // The three picture paths and the desktop width are worked out once, at import, from the
    // plugin path and desktop 0.
    py::obj base = py::str(moviebrowser::siblings::plugin_path());
    m.set("bullet_img", py::add(base, "/skin/images/bullet.png"));
    m.set("watched_img", py::add(base, "skin/images/watched.png"));
    m.set("unwatched_img", py::add(base, "skin/images/unwatched.png"));
    m.set("size_width", m.get("getDesktop")(0).call("size").call("width"));

    // The screen classes are defined last, once every global they look up exists; define_QTVmain
    // reads the skin file at this point.
    moviebrowser::define_QTVcategories(m);
    moviebrowser::define_QTVmain(m);
    moviebrowser::define_QTVZiruZududiEpisodes(m);
}
