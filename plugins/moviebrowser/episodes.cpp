// QTVZiruZududiEpisodes: the latest TV-series episodes, page by page, with
// cover and plot; OK opens the metadata screen of the episode.
#include "classes.hpp"
#include "listscreen.hpp"

namespace moviebrowser
{

namespace
{

// This value goes in the "what" field of the appended "Next page" row. selectionChanged and ok
// test for it to tell that row from an episode.
const char *const kNext = "id_next";

std::string page_text(const py::obj &self)
{
    // For example, page 2 of 7 gives "2/7".
    return self.attr("page").text() + "/" + self.attr("UKUPNO_STRANICA").text();
}

// Loads the current page. An empty page closes the screen. A failing
// request leaves the list as it was and says so; returns false then.
bool load_page(const py::obj &self)
{
    return guarded_page_load(self, [&] {
        // Both attributes are reset before the wrapper is asked. If a request raises, they hold an
        // empty list and 1 rather than the earlier page's values. The widget is untouched, because
        // setList comes later.
        self.set_attr("MovieLista", py::list());
        self.set_attr("UKUPNO_STRANICA", 1);
        py::obj wrapper = g("WRAPPER");
        py::obj rows = wrapper.call("_get_new_episodes", self.attr("page"));
        py::obj pages = wrapper.call("_get_number_of_pages");
        self.set_attr("MovieLista", utf8_rows(rows));
        self.set_attr("UKUPNO_STRANICA", pages);
        py::obj lista = self.attr("MovieLista");
        if (lista.len() == 0)
            self.call("close");
        W(self, "list").call("setList", lista);
        // broj counts only the episodes. The "Next page" row is added to a copy shown in the
        // widget, not to MovieLista.
        self.set_attr("broj", lista.len());
        W(self, "list").set_attr("index", 0);
        set_text(self, "subTitle", mb::tr("Count") + ": " + "1 / " + self.attr("broj").text());
        // The "Next page" row is added only when more pages follow. For example, page 3 of 3 gets
        // none.
        if (py::gt(pages, 1) && py::lt(self.attr("page"), pages))
            self.call("addNextToList");
        set_text(self, "page", page_text(self));
        self.call("setTitle", tr("Latest Episodes"));
        set_text(self, "info_text", mb::tr("Info button"));
        set_text(self, "about", mb::tr("About"));
    });
}

void paging_notice(const py::obj &self, bool at_end, const char *end_text, const char *timer)
{
    std::string text = at_end ? mb::tr(end_text) + "!\n" + mb::tr("No more") + "!"
                              : mb::tr("Please wait a moment") + "...";
    // The page change itself runs later from the named timer. That timer is started here for 50
    // ms, so the notice shows before the load begins.
    notice_flag(self, 500, tr("Getting list"), py::str(text), "information", false);
    self.attr(timer).call("start", 50, true);
}

void define_methods(const py::obj &cls)
{
    py::def_method(cls, "__init__", [](const py::obj &self, const py::args &a) {
        auto [session] = a.bind("__init__", {"session"}, 1);
        g("Screen").call("__init__", self, session);
        self.set_attr("skinName", "QTVZiruZududiEpisodes");
        self.set_attr("page", 1);
        py::obj keys = py::dict();
        for (auto [action, method] :
             std::initializer_list<std::pair<const char *, const char *>>{{"ok", "ok"},
                                                                          {"cancel", "cancel"},
                                                                          {"info", "IMDbInfo"},
                                                                          {"leavePlayer", "close"},
                                                                          {"left", "keyLeft"},
                                                                          {"right", "keyRight"},
                                                                          {"blue", "about"}})
            keys.set_item(action, self.attr(method));
        // Each key action in the map calls the bound method of the same row in the table above.
        self.set_item("actions", g("ActionMap")(mb::action_contexts(), keys, -1));

        resolve_list_settings(self);

        py::obj label = g("Label");
        for (const char *name : {"about", "page", "subTitle", "video_plot", "info_text"})
            self.set_item(name, label(""));
        self.set_item("pic", g("Pixmap")());
        self.set_attr("list", py::list());
        // The attribute "list" holds the plain Python list, while the item "list" is the widget
        // built around it.
        self.set_item("list", g("List")(self.attr("list")));
        self.attr("onLayoutFinish").append(self.attr("layoutFinished"));
        W(self, "list").attr("onSelectionChanged").append(self.attr("selectionChanged"));

        self.set_attr("cacheDialog", session.call("instantiateDialog", g("QTVMessage")));
        // These timers run the deferred second halves of keyLeft, keyRight and ok.
        self.set_attr("timerKeyLeft", mb::make_timer(self, "keyLeft1"));
        self.set_attr("timerKeyRight", mb::make_timer(self, "keyRight1"));
        self.set_attr("playmessage", mb::make_timer(self, "play1"));

        // These defaults let page_text and selectionChanged work before the first page has loaded.
        self.set_attr("MovieLista", py::list());
        self.set_attr("UKUPNO_STRANICA", 1);
        self.set_attr("broj", 0);
        clear_row_fields(self);
        init_cover_state(self);
    });

    py::def_method(cls, "IMDbInfo", [](const py::obj &self) { imdb_info(self); });
    py::def_method(cls, "about", [](const py::obj &self) { about_notice(self); });

    py::def_method(cls, "cancel", [](const py::obj &self) {
        py::try_except(
            [&] {
                py::obj dialog = self.attr("cacheDialog");
                // The dialog is stopped only while it is shown.
                if (py::truth(dialog.attr("Shown")))
                    dialog.call("stop");
                self.call("close");
            },
            [&](const py::obj &) { self.call("close"); });
    });

    py::def_method(cls, "layoutFinished", [](const py::obj &self) { load_page(self); });

    py::def_method(cls, "selectionChanged", [](const py::obj &self) {
        py::obj list = W(self, "list");
        long index = list.call("getSelectedIndex").as_long();
        // A negative index, as with an empty list, leaves the fields and texts unchanged.
        if (index < 0)
            return;
        copy_row_fields(self, list.call("getCurrent"));
        // For example, the third row of 20 shows "Count: 3 / 20".
        set_text(self, "subTitle",
                 mb::tr("Count") + ": " + mb::num(index + 1) + " / " + self.attr("broj").text());
        W(self, "video_plot").call("setText", py::str(self.attr("plot").text()));
        if (py::eq(self.attr("what"), kNext)) {
            // No cover to load; what earlier loaders still deliver is dropped.
            begin_cover_job(self, false);
            W(self, "pic")
                .attr("instance")
                .call("setPixmap", g("LoadPixmap")(py::kw("path", skin_image("nocover.png")),
                                                   py::kw("cached", true)));
            set_text(self, "video_plot", "");
            return;
        }
        // The page text goes into the job's extra tuple. ExtraInfo reads it back from there as
        // item 0 of JOB_EXTRA.
        start_loader_thread(self, begin_cover_job(self, true, py::tuple(page_text(self))));
    });

    // Cover loader (daemon thread): the picture of the job's row and the
    // page text, handed to the UI loop.
    py::def_method(cls, "ExtraInfo", [](const py::obj &self, const py::args &a) {
        py::obj job = a.bind("ExtraInfo", {"job"}, 1)[0];
        py::obj updates = py::list();
        py::try_except(
            [&] {
                py::obj picture = load_cover_picture(job);
                // Both updates are queued only when a picture was loaded. Otherwise an empty list
                // is still posted.
                if (!picture.is_null()) {
                    updates.append(py::tuple("pic", "pixmap", picture));
                    updates.append(py::tuple("page", "text", job.item(JOB_EXTRA).item(0)));
                }
            },
            [&](const py::obj &e) { log_error("ExtraInfo", e); });
        // The job's generation number is passed along with the updates.
        post_updates(self, job.item(JOB_GENERATION).as_long(), updates);
    });

    py::def_method(cls, "addNextToList", [](const py::obj &self) {
        std::string label = mb::tr("Next page") + "...";
        py::obj row = g("UTIL").call("buildListWithImage", label, label, "", kNext);
        // This works on a copy, so the "Next page" row reaches only the widget, and MovieLista and
        // broj stay episodes only.
        py::obj shown = py::obj::steal(PySequence_List(self.attr("MovieLista").get()));
        shown.append(row);
        W(self, "list").call("setList", shown);
    });

    py::def_method(cls, "keyLeft", [](const py::obj &self) {
        // On the first page, only the "First page" notice changes. The timer still starts, and
        // keyLeft1 checks the page again.
        paging_notice(self, py::le(self.attr("page"), 1), "First page", "timerKeyLeft");
    });
    py::def_method(cls, "keyLeft1", [](const py::obj &self) {
        // The page is checked again here, because the timer fires whether or not paging is
        // possible.
        if (py::gt(self.attr("page"), 1))
            change_page(self, -1, load_page);
    });
    py::def_method(cls, "keyRight", [](const py::obj &self) {
        paging_notice(self, py::ge(self.attr("page"), self.attr("UKUPNO_STRANICA")), "Last page",
                      "timerKeyRight");
    });
    py::def_method(cls, "keyRight1", [](const py::obj &self) {
        if (py::lt(self.attr("page"), self.attr("UKUPNO_STRANICA")))
            change_page(self, 1, load_page);
    });

    py::def_method(cls, "ok", [](const py::obj &self) {
        if (py::eq(self.attr("what"), kNext)) {
            // Choosing the "Next page" row acts like the right key.
            self.call("keyRight");
        } else if (py::eq(self.attr("what"), "id_previous")) {
            self.call("keyLeft");
        } else if (py::ne(self.attr("yts_url"), "")) {
            notice_flag(self, 500, tr("Getting meta data"), tr("Please wait a few seconds..."),
                        "information", false);
            self.attr("playmessage").call("start", 50, true);
        }
    });

    py::def_method(cls, "play1", [](const py::obj &self) { open_meta(self); });

    add_cover_methods(cls);
    // The three timers created in __init__ are handed to add_close_method.
    add_close_method(cls, {"timerKeyLeft", "timerKeyRight", "playmessage"});
}

} // namespace

void define_QTVZiruZududiEpisodes(const py::module &m)
{
    // The skin file is read once, when the class is defined, and stored as the class attribute
    // skin.
    py::obj skin = py::str(mb::read_file(mb::plugin_file("/skin/qtvepisodes_1080.xml")));
    py::obj cls = m.def_class("QTVZiruZududiEpisodes", m.get("Screen"), {{"skin", skin}});
    define_methods(cls);
}

} // namespace moviebrowser
