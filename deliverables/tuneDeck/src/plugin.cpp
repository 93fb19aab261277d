// Module `plugin` of the tuneDeck panel: module names, registration with the
// framework's plugin registry and main menu, and the screen class.
#include "tunedeck.hpp"

namespace tunedeck
{
namespace
{

// class bcolors: an old-style class holding colour escapes of list titles.
py::obj make_bcolors(const py::module &m)
{
    // The class dict: __module__ ties the class to this module, and the three colour strings
    // become class attributes read as bcolors.YELLOW and the like.
    py::obj d = py::dict();
    d.set_item("__module__", m.name());
    d.set_item("YELLOW", "\\c00??;?00");
    d.set_item("BLUE", "\\c000e6583");
    d.set_item("WHITE", "\\c00??????");
    py::obj bases = py::tuple();
    // PyClass_New builds a Python 2 classic class with no bases; steal takes over its new
    // reference.
    return py::obj::steal(PyClass_New(bases.get(), d.get(), py::str("bcolors").get()));
}

// The skin that fits the primary desktop: 1080 lines from 1920 pixels wide.
struct skin_choice {
    py::obj width, file, text;
};

// Runs once at module init, so the skin is fixed when the module loads.
skin_choice choose_skin()
{
    skin_choice s;
    s.width = siblings::get(siblings::getDesktop)(0).call("size").call("width");
    const char *name = "Extensions/tuneDeck/skins/tuneDeck_skin_720.xml";
    // Widths from 1920 up take the 1080 file; a width of 1280, for example, keeps the 720 file.
    if (py::ge(s.width, 1920))
        name = "Extensions/tuneDeck/skins/tuneDeck_skin_1080.xml";
    py::obj base = siblings::get(siblings::resolveFilename)(siblings::get(siblings::SCOPE_PLUGINS));
    s.file = siblings::get(siblings::os).attr("path").call("join", base, name);
    py::obj open = py::import("__builtin__").attr("open");
    // The whole XML text is read into memory to become the class attribute skin.
    s.text = open(s.file).call("read");
    return s;
}

// The one named parameter of def f(name, **kwargs).
py::obj first_argument(const py::args &a, const char *fname, const char *pname)
{
    // Mimics def f(name, **kwargs): any other keywords are accepted and ignored.
    py::obj kws = a.keywords();
    PyObject *by_name = PyDict_GetItemString(kws.get(), pname);
    // Rejects two positionals, or one positional plus the same name as a keyword; main(s,
    // session=s) raises here.
    if (a.size() > 1 || (a.size() == 1 && by_name))
        py::raise(PyExc_TypeError, std::string(fname) + "() takes exactly 1 argument");
    if (a.size() == 1)
        return a[0];
    if (!by_name)
        py::raise(PyExc_TypeError, std::string(fname) + "() missing argument '" + pname + "'");
    // PyDict_GetItemString returns a borrowed reference, hence borrow rather than steal.
    return py::obj::borrow(by_name);
}

} // namespace

// Returns True if any entry name in /usr/script/cam contains .sh anywhere, False if none does or
// the folder is empty, and None after printing the exception if anything in the scan raises.
py::obj check_softcam()
{
    py::obj result;
    py::try_except(
        [&] {
            result = py::boolean(false);
            for (py::obj entry :
                 py::iterate(siblings::get(siblings::os).call("listdir", "/usr/script/cam"))) {
                if (py::contains(entry, ".sh")) {
                    result = py::boolean(true);
                    // Leaves the lambda at the first match, which ends the scan.
                    return;
                }
            }
        },
        [&](const py::obj &e) {
            py::print(e);
            result = py::none_obj();
        });
    return result;
}

} // namespace tunedeck

using namespace tunedeck;

VESTA_PY_MODULE(plugin)
{
    m.set("version", "1.0");
    // Must come before anything that uses siblings::get, since it puts the imported names into the
    // module globals.
    siblings::bind(m);
    m.set("netinfo_script", plugin_file("script/netinfo_script.sh"));
    m.set("bcolors", make_bcolors(m));

    m.def("Check_Softcam", [](const py::args &a) {
        a.none("Check_Softcam");
        return check_softcam();
    });

    m.def("main", [](const py::args &a) {
        // Opens the screen class, which is read from the module globals at call time.
        first_argument(a, "main", "session").call("open", global("tuneDeck"));
    });

    m.def("menuPanel", [](const py::args &a) {
        py::obj menuid = first_argument(a, "menuPanel", "menuid");
        // Only the main menu gets an entry: a tuple of label, callback, key and the number 3. Any
        // other menuid yields an empty list.
        if (py::eq(menuid, "mainmenu"))
            return py::list(py::tuple(tr("tuneDeck"), global("main"), "tuneDeck", 3));
        return py::list();
    });

    m.def("Plugins", [](const py::args &a) {
        // Keyword arguments are allowed and ignored.
        if (a.size() > 0)
            py::raise(PyExc_TypeError, "Plugins() takes no positional arguments");
        py::obj descriptor = siblings::get(siblings::PluginDescriptor);
        return py::list(descriptor(py::kw("name", tr("tuneDeck")),
                                   py::kw("description", tr("Be good manager of your STB")),
                                   py::kw("where", descriptor.attr("WHERE_MENU")),
                                   py::kw("fnc", global("menuPanel"))));
    });

    // The skin is chosen before the class is made so that its width, path and XML can become class
    // attributes.
    skin_choice skin = choose_skin();
    py::obj cls = m.def_class("tuneDeck", siblings::get(siblings::Screen),
                              {{"sz_w", skin.width}, {"skinfile", skin.file}, {"skin", skin.text}});
    define_screen_methods(cls);
    define_menu_methods(cls);
    define_action_methods(cls);
    define_maintenance_methods(cls);
}
