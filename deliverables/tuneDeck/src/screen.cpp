// The panel screen: widgets, list entries, focus and key handling.
//
// The focus is told by selectedList, which refers to the "mainList" or the
// "extraList" widget. The left list's selection changes refill the right
// list; the right list's changes update the description, the counter, the
// arrows and the markers.
#include "tunedeck.hpp"

namespace tunedeck
{
namespace
{

// The category method for each left-list identifier, in the order tested.
constexpr const char *kCategories[] = {"ID_cam",           "ID_software", "ID_plugins",
                                       "ID_osdgui",        "ID_keyboard", "ID_network",
                                       "ID_devicemanager", "ID_scripts"};

void show(const py::obj &self, const char *name, bool visible)
{
    // Shows or hides through the widget's instance attribute.
    widget(self, name).attr("instance").call(visible ? "show" : "hide");
}

// str() of a field of the current row of a list widget.
py::obj current_field(const py::obj &list_widget, int field)
{
    // Entry tuples are (picture, title, description, id), so field 2 gives the description and
    // field 3 the id.
    return py::str(list_widget.call("getCurrent").item(field).text());
}

bool has_focus(const py::obj &self, const char *name)
{
    // Until __init__ points selectedList at the left widget it holds an empty list, so neither
    // list counts as focused.
    return py::eq(self.attr("selectedList"), widget(self, name));
}

void init(const py::obj &self, const py::args &a)
{
    // session is required; a second argument is accepted and ignored.
    auto [session, unused] = a.bind<2>("__init__", {"session", "args"}, 1);
    (void)unused;
    siblings::get(siblings::Screen).call("__init__", self, session);
    self.set_attr("session", session);
    self.set_attr("skinName", "tuneDeck");

    py::obj List = siblings::get(siblings::List);
    self.set_attr("mainList", py::list());
    // Each list lives in two places: an attribute holding the Python list of entries and an item
    // holding the List widget built on it. The menu code replaces the attribute and passes it to
    // setList.
    self.set_item("mainList", List(self.attr("mainList")));
    self.set_attr("extraList", py::list());
    self.set_item("extraList", List(self.attr("extraList")));
    self.set_attr("selectedList", py::list());
    // Both lists report selection changes to the screen; these hooks drive the category refill and
    // the right-hand details.
    widget(self, "mainList").attr("onSelectionChanged").append(self.attr("selChanged"));
    widget(self, "extraList").attr("onSelectionChanged").append(self.attr("selExtraChanged"));

    py::obj contexts = py::list("OkCancelActions", "ColorActions", "DirectionActions",
                                "SetupActions", "MenuActions");
    py::obj bindings = py::dict();
    const std::pair<const char *, const char *> keys[] = {
        {"cancel", "exit"}, {"ok", "keyOk"},   {"left", "keyLeft"}, {"right", "keyRight"},
        {"up", "keyUp"},    {"info", "about"}, {"down", "keyDown"}};
    // Each action is bound to a method of self, so these method names must already be on the class
    // when a screen is made.
    for (const auto &[action, handler] : keys)
        bindings.set_item(action, self.attr(handler));
    // The map covers five action contexts at priority -2.
    self.set_item("actions", siblings::get(siblings::ActionMap)(contexts, bindings, -2));

    py::obj Label = siblings::get(siblings::Label);
    self.set_item("title", Label());
    // The title shows tuneDeck followed by the module's version string.
    set_text(self, "title", py::add("tuneDeck ", py::str(global("version").text())));
    self.set_item("description", Label());
    self.set_item("countR", Label());
    set_text(self, "countR", "");

    py::obj Pixmap = siblings::get(siblings::Pixmap);
    self.set_item("up", Pixmap());
    self.set_item("down", Pixmap());
    // Only the file paths are stored here; selExtraChanged loads them into the up and down
    // pixmaps.
    self.set_attr("uppointer", plugin_file("pics/up.png"));
    self.set_attr("downpointer", plugin_file("pics/down.png"));
    // myPic0 and myPic1 mark which list has focus; the two selection hooks swap them.
    self.set_item("myPic0", Pixmap());
    self.set_item("myPic1", Pixmap());

    // The left list is filled before selectedList points at it, so any selChanged fired while it
    // fills finds no focused list and makes no category call.
    self.call("tuneDeckMainMenu");
    self.set_attr("selectedList", widget(self, "mainList"));
    // After layout, selChanged runs with the left list focused, which fills the right list for the
    // current left row and shows the hint.
    self.attr("onLayoutFinish").append(self.attr("selChanged"));
}

py::obj build_list_entry(const py::obj &, const py::args &a)
{
    auto [title, description, se, image] =
        a.bind<4>("buildListEntry", {"title", "description", "se", "image"}, 4);
    // A picture missing from pics is replaced by ID_settings.png. The check goes through
    // plugin_file, while the load below uses the folder of this module's __file__.
    if (!siblings::file_exists(py::add(plugin_file("pics/"), image)))
        image = py::str("ID_settings.png");
    // The picture is loaded from the folder this module was loaded from.
    py::obj os_path = siblings::get(siblings::os).attr("path");
    py::obj me = siblings::get(siblings::sys).attr("modules").item(py::this_module().name());
    py::obj folder = os_path.call("dirname", me.attr("__file__"));
    py::obj file = py::str(folder.text() + "/pics/" + image.text());
    py::obj picture =
        siblings::get(siblings::LoadPixmap)(py::kw("cached", true), py::kw("path", file));
    // This field order fixes the indexes that current_field reads.
    return py::tuple(picture, title, description, se);
}

void get_current_entry(const py::obj &self)
{
    // Copies the description of the left list's current row into the description label.
    set_text(self, "description", current_field(widget(self, "mainList"), 2));
}

void sel_changed(const py::obj &self)
{
    py::obj main_list = widget(self, "mainList");
    if (has_focus(self, "mainList")) {
        show(self, "myPic0", true);
        show(self, "myPic1", false);
        std::string item = current_field(main_list, 3).as_string();
        // Compares the id of the current left row with each category name; the first match
        // rebuilds the right list, and an unlisted id leaves it as it was.
        for (const char *category : kCategories) {
            if (item == category) {
                self.call(category);
                break;
            }
        }
        // Set after the category call, so the left list keeps this hint while it has focus.
        set_text(self, "description", tr("Press OK or right arrow to change the list."));
    }
    // Saved whether or not the left list has focus, so keyLeft can restore the last left position.
    self.set_attr("indexLeft", main_list.attr("index"));
}

void sel_extra_changed(const py::obj &self)
{
    py::obj extra = widget(self, "extraList");
    if (has_focus(self, "extraList")) {
        show(self, "myPic0", false);
        show(self, "myPic1", true);
        set_text(self, "description", current_field(extra, 2));
    }
    // Counter and arrows are refreshed whatever the focus, so they follow the right list's current
    // row count.
    py::obj count = extra.call("count");
    set_text(self, "countR", py::str(count.text()));
    widget(self, "up").attr("instance").call("setPixmapFromFile", self.attr("uppointer"));
    widget(self, "down").attr("instance").call("setPixmapFromFile", self.attr("downpointer"));
    // Arrows show from 8 rows up: kNetwork's 8 rows show them, kPlugins' 6 do not.
    bool arrows = py::ge(count, 8);
    show(self, "up", arrows);
    show(self, "down", arrows);
}

void key_left(const py::obj &self)
{
    self.set_attr("selectedList", widget(self, "mainList"));
    // Restores the row that sel_changed saved in indexLeft.
    widget(self, "mainList").set_attr("index", self.attr("indexLeft"));
}

void key_right(const py::obj &self)
{
    py::obj extra = widget(self, "extraList");
    self.set_attr("selectedList", extra);
    // Entering the right list always starts at its first row, and the description is taken from
    // that row at once.
    self.attr("selectedList").set_attr("index", 0);
    set_text(self, "description", current_field(extra, 2));
}

void key_up(const py::obj &self)
{
    // Up and down move whichever list has focus; the selection hooks then update the screen.
    self.attr("selectedList").call("up");
}

void key_down(const py::obj &self)
{
    self.attr("selectedList").call("down");
}

void exit_screen(const py::obj &self)
{
    self.call("close");
}

} // namespace

void define_screen_methods(const py::obj &cls)
{
    // These are the names used as strings elsewhere: in the key bindings, the selection hooks and
    // the buildListEntry calls of the menus.
    py::def_method(cls, "__init__", init);
    py::def_method(cls, "buildListEntry", build_list_entry);
    py::def_method(cls, "getCurrentEntry", get_current_entry);
    py::def_method(cls, "selChanged", sel_changed);
    py::def_method(cls, "selExtraChanged", sel_extra_changed);
    py::def_method(cls, "keyLeft", key_left);
    py::def_method(cls, "keyRight", key_right);
    py::def_method(cls, "keyUp", key_up);
    py::def_method(cls, "keyDown", key_down);
    py::def_method(cls, "exit", exit_screen);
}

} // namespace tunedeck
