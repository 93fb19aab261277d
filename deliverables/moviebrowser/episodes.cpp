// QTVZiruZududiEpisodes: the latest TV-series episodes, page by page, with
// cover and plot; OK opens the metadata screen of the episode.
#include "classes.hpp"
#include "listscreen.hpp"

namespace moviebrowser
{

namespace
{

// Id of the "Next page" row that addNextToList appends. Selecting it shows no cover, and OK on it
// turns the page.
const char *const kNext = "id_next";

// E.g. page 2 of 5 gives "2/5".
std::string page_text(const py::obj &self)
{
    return self.attr("page").text() + "/" + self.attr("UKUPNO_STRANICA").text();
}

// Loads the current page. An empty page closes the screen. A failing
// request leaves the list as it was and says so; returns false then.
bool load_page(const py::obj &self)
{
    // If anything in the body raises, guarded_page_load puts MovieLista and UKUPNO_STRANICA back
    // and shows the error; this returns false then.
    return guarded_page_load(self, [&] {
        self.set_attr("MovieLista", py::list());
        self.set_attr("UKUPNO_STRANICA", 1);
        // The page number is sent with the request; the page count is read after it.
        py::obj rows = siblings::new_episodes(self.attr("page"));
        py::obj pages = siblings::page_count();
        self.set_attr("MovieLista", rows);
        self.set_attr("UKUPNO_STRANICA", pages);
        py::obj lista = self.attr("MovieLista");
        if (lista.len() == 0)
            self.call("close");
        W(self, "list").call("setList", lista);
        // broj counts episodes only; the Next row is added afterwards.
        self.set_attr("broj", lista.len());
        W(self, "list").set_attr("index", 0);
        set_text(self, "subTitle", tr("Count") + ": " + "1 / " + self.attr("broj").text());
        // A Next row is added only when pages follow, e.g. on page 2 of 5 but not on page 5 of 5.
        if (py::gt(pages, 1) && py::lt(self.attr("page"), pages))
            self.call("addNextToList");
        set_text(self, "page", page_text(self));
        self.call("setTitle", tr("Latest Episodes"));
        set_text(self, "info_text", tr("Info button"));
        set_text(self, "about", tr("About"));
    });
}

void init(const py::obj &self, const py::args &a)
{
    auto [session] = a.bind("__init__", {"session"}, 1);
    g("Screen").call("__init__", self, session);
    self.set_attr("skinName", "QTVZiruZududiEpisodes");
    // Pages are counted from 1.
    self.set_attr("page", 1);
    // Each key is mapped to the method of that name on this screen.
    bind_keys(self, {{"ok", "ok"},
                     {"cancel", "cancel"},
                     {"info", "IMDbInfo"},
                     {"leavePlayer", "close"},
                     {"left", "keyLeft"},
                     {"right", "keyRight"},
                     {"blue", "about"}});

    resolve_list_settings(self);

    py::obj label = g("Label");
    for (const char *name : {"about", "page", "subTitle", "video_plot", "info_text"})
        self.set_item(name, label(""));
    self.set_item("pic", g("Pixmap")());
    self.set_attr("list", py::list());
    self.set_item("list", g("List")(self.attr("list")));
    connect_list_screen(self, session);

    self.set_attr("MovieLista", py::list());
    self.set_attr("UKUPNO_STRANICA", 1);
    self.set_attr("broj", 0);
    // Row fields and cover state exist before the first selection reads them.
    clear_row_fields(self);
    init_cover_state(self);
}

void cancel(const py::obj &self)
{
    // If hiding the notice fails, the screen still closes.
    py::try_except(
        [&] {
            hide_notice(self);
            self.call("close");
        },
        [&](const py::obj &) { self.call("close"); });
}

void layout_finished(const py::obj &self)
{
    load_page(self);
}

void selection_changed(const py::obj &self)
{
    py::obj list = W(self, "list");
    long index = list.call("getSelectedIndex").as_long();
    // The index is negative when the list has no rows.
    if (index < 0)
        return;
    copy_row_fields(self, list.call("getCurrent"));
    set_text(self, "subTitle",
             tr("Count") + ": " + num(index + 1) + " / " + self.attr("broj").text());
    set_text(self, "video_plot", self.attr("plot"));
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
    // No job, and so no thread, when this row's loader has already run. Otherwise the loader gets
    // the page text to show with the cover.
    start_loader_thread(self, begin_cover_job(self, true, page_text(self)));
}

// Cover loader (daemon thread): the picture of the job's row and the
// page text, handed to the UI loop.
void extra_info(const py::obj &self, const py::args &a)
{
    run_cover_job(self, a,
                  [](const cover_job &job, const py::obj &picture, const py::obj &updates) {
                      // The page text is updated only together with a loaded picture.
                      if (!picture.is_null())
                          updates.append(py::tuple("page", "text", job.page_text));
                  });
}

void add_next_to_list(const py::obj &self)
{
    py::obj label = tr("Next page") + "...";
    py::obj row = siblings::list_entry(label, label, py::str(""), py::str(kNext));
    // Shows a copy, so MovieLista and broj keep only the episodes.
    py::obj shown = py::list_of(self.attr("MovieLista"));
    shown.append(row);
    W(self, "list").call("setList", shown);
}

void key_left(const py::obj &self)
{
    // Shows "First page" or "please wait", then timerKeyLeft runs keyLeft1 after 50 ms. At the
    // first page keyLeft1 changes nothing.
    paging_notice(self, -1, "timerKeyLeft");
}

void previous_page(const py::obj &self)
{
    // turn_page checks the bounds and puts the page back if the load fails.
    turn_page(self, -1, load_page);
}

void key_right(const py::obj &self)
{
    paging_notice(self, 1, "timerKeyRight");
}

void next_page(const py::obj &self)
{
    turn_page(self, 1, load_page);
}

void ok(const py::obj &self)
{
    if (py::eq(self.attr("what"), kNext)) {
        self.call("keyRight");
    } else if (py::eq(self.attr("what"), "id_previous")) {
        self.call("keyLeft");
    } else if (py::ne(self.attr("yts_url"), "")) {
        notice_flag(self, 500, tr("Getting meta data"), tr("Please wait a few seconds..."),
                    "information", false);
        // playmessage runs play1, which opens the metadata screen.
        self.attr("playmessage").call("start", 50, true);
    }
}

void define_methods(const py::obj &cls)
{
    py::def_method(cls, "__init__", init);
    py::def_method(cls, "IMDbInfo", imdb_info);
    py::def_method(cls, "about", about_notice);
    py::def_method(cls, "cancel", cancel);
    py::def_method(cls, "layoutFinished", layout_finished);
    py::def_method(cls, "selectionChanged", selection_changed);
    py::def_method(cls, "ExtraInfo", extra_info);
    py::def_method(cls, "addNextToList", add_next_to_list);
    py::def_method(cls, "keyLeft", key_left);
    py::def_method(cls, "keyLeft1", previous_page);
    py::def_method(cls, "keyRight", key_right);
    py::def_method(cls, "keyRight1", next_page);
    py::def_method(cls, "ok", ok);
    py::def_method(cls, "play1", open_meta);

    add_cover_methods(cls);
    // close stops these timers and the cover timer before the screen closes.
    add_close_method(cls, {"timerKeyLeft", "timerKeyRight", "playmessage"});
}

} // namespace

void define_QTVZiruZududiEpisodes(const py::module &m)
{
    // A missing skin file raises here, and the class is not defined.
    py::obj skin = py::str(read_file(plugin_file("/skin/qtvepisodes_1080.xml")));
    py::obj cls = m.def_class("QTVZiruZududiEpisodes", m.get("Screen"), {{"skin", skin}});
    define_methods(cls);
}

} // namespace moviebrowser
