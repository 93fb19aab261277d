// QTVcategories: the root screen of the movie browser. A top menu of entry
// points, one level of genre or year lists from the catalogue, the search,
// the similar-movies request, the favourites backups and the exit message.
#include "categories.hpp"

#include "mb.hpp"
#include "siblings.hpp"

namespace moviebrowser
{
namespace
{

// Level names that show_level stores in subElements. go compares them exactly, while
// selectionChanged only tests whether "kategorija" occurs in subElements, and both names contain
// it.
const char *const kGenreLevel = "kategorija_genre";
const char *const kYearLevel = "kategorija_godine";
// The cue sheet that Extra copies into the backup folder beside the favourites file.
const char *const kCueSheet = "/etc/vesta2/mp2cuesheet_v1.db";

// Counter text, e.g. index 3 and total 10 give "Count: 3 / 10" with "Count" translated. The index
// is 1-based, so callers pass the list index plus one.
py::obj count_text(long index, const py::obj &total)
{
    return tr("Count") + ": " + num(index) + " / " + total.text();
}

// Reads the List widget held under the screen item "list", not the Python list in the attribute of
// the same name.
long list_index(const py::obj &self)
{
    return self.item("list").attr("index").as_long();
}

void select_index(const py::obj &self, long index)
{
    self.item("list").set_attr("index", index);
}

// Resolves the folders and switches from config.plugins.ziruzududi; each key
// has its own guard and fallback.
void resolve_settings(const py::obj &self)
{
    // When a setting cannot be read, the temporary folder from temp_dir_slash stands in, and the
    // cache folder falls back beneath it.
    const std::string tmp = temp_dir_slash();
    guarded_set(
        self, "_TEMP_FOLDER", [] { return setting("TempPath"); }, tmp);
    make_dirs(self.attr("_TEMP_FOLDER"));
    guarded_set(
        self, "_CACHING", [] { return setting("caching"); }, false);
    // Cache subfolder, e.g. folder name "Abc" gives "abc/media/". It is appended to the download
    // path, or to the temporary folder when that path cannot be read.
    py::obj cache_name = py::add(py::str(siblings::folder_name()).call("lower"), "/media/");
    guarded_set(
        self, "_CACHE_FOLDER", [&] { return py::add(setting("downloadpath"), cache_name); },
        py::add(tmp, cache_name));
    // The cache folder is created only when caching is on; the temporary folder is always created.
    if (py::truth(self.attr("_CACHING")))
        make_dirs(self.attr("_CACHE_FOLDER"));
    std::string favorites = siblings::favorites_name();
    guarded_set(
        self, "_FAVORITES_FILE", [&] { return py::add(setting("FavoritePath"), favorites); },
        "/etc/vesta2/" + favorites);
    guarded_set(
        self, "_MAKE_BACKUPS", [] { return setting("makebackups"); }, false);
    guarded_set(
        self, "_BACKUP_PATH", [] { return setting("backuppath"); }, "/home/root/");
}

void init(const py::obj &self, const py::args &a)
{
    // session is the one required argument.
    auto [session] = a.bind("__init__", {"session"}, 1);
    g("Screen").call("__init__", self, session);
    self.set_attr("skinName", "QTVZiruZududiCategories");
    // OK runs Parsiraj, which only shows a notice and leaves the work to go. Menu opens the
    // settings screen, blue opens Info and yellow opens Search.
    py::obj keys = py::dict();
    keys.set_item("ok", self.attr("Parsiraj"));
    keys.set_item("cancel", self.attr("cancel"));
    keys.set_item("blue", self.attr("Info"));
    keys.set_item("yellow", self.attr("Search"));
    keys.set_item("menu", self.attr("config"));
    self.set_item("actions", g("ActionMap")(action_contexts(), keys, -1));

    self.set_attr("_DONATIONURL", siblings::donation_address());

    resolve_settings(self);

    // These labels start empty; layoutFinished and selectionChanged fill them.
    for (const char *label : {"about", "menu_text", "subTitle", "category_name", "plugin_info"})
        self.set_item(label, g("Label")(""));
    self.set_item("search", g("Label")(tr("Search")));
    self.set_item("pic", g("Pixmap")());
    py::obj entries = py::list();
    self.set_attr("list", entries);
    self.set_item("list", g("List")(entries));
    // zbroj is the row count shown in the counter. razina is the menu level: 1 for the top menu, 2
    // for a genre or year list.
    self.set_attr("zbroj", 0);
    self.set_attr("razina", 1);
    // Read before the first selection and the first OK.
    self.set_attr("subElements", "");
    // stari_index keeps the top menu row while a level-2 list is shown, so that cancel can go back
    // to it.
    self.set_attr("stari_index", 0);
    // naslov, id and slika hold the title, id and picture name of the selected row, as
    // selectionChanged copies them.
    self.set_attr("naslov", "");
    self.set_attr("id", "");
    self.set_attr("slika", "");
    self.set_attr("cat", "");

    self.attr("onLayoutFinish").append(self.attr("layoutFinished"));
    self.item("list").attr("onSelectionChanged").append(self.attr("selectionChanged"));

    // One notice dialog serves every message of the screen, including the donation notice that
    // cancel shows.
    self.set_attr("cacheDialog", siblings::make_notice(session));
    self.set_attr("timer", make_timer(self, "go"));
    // _closeLock guards _closeDue, the one value that the ExtraClose thread writes and pollClose
    // reads on the UI loop. _closePending marks that an exit is waiting on the donation notice.
    self.set_attr("_closeLock", g("threading").attr("Lock")());
    self.set_attr("_closeDue", false);
    self.set_attr("_closePending", false);
}

void open_config(const py::obj &self)
{
    self.attr("session").call("open", siblings::settings_screen());
}

void add_default_entries(const py::obj &self)
{
    py::obj image = g("unwatched_img");
    struct Entry {
        py::obj title;
        const char *id;
        const char *icon;
    };
    const py::obj by_rating = tr("By IMDb rating");
    // Ten rows. The two id_nothing rows are blank separators, and Parsiraj does nothing on them.
    const Entry entries[] = {
        {tr("Latest Episodes"), "id_zadnje_epizode", "id_roll.png"},
        {tr("Latest TV Shows"), "id_najnovije", "id_roll.png"},
        {tr("Oldest TV Shows"), "id_sort_by_most_viewd", "id_popular.png"},
        {by_rating + " [9-1]", "id_sort_by_imdb_9_1", "id_imdb.png"},
        {by_rating + " [1-9]", "id_sort_by_imdb_1_9", "id_imdb.png"},
        {py::str(""), "id_nothing", "id_logo.png"},
        {tr("Genres"), "id_genres_kategorija", "id_genres.png"},
        {tr("Years"), "id_years_kategorija", "id_genres.png"},
        {py::str(""), "id_nothing", "id_logo.png"},
        {tr("Favorites"), "id_favorites", "id_favorites.png"},
    };
    py::obj rows = py::list();
    for (const Entry &e : entries) {
        // Separator rows get an empty first item instead of the unwatched image.
        bool separator = std::string(e.id) == "id_nothing";
        rows.append(siblings::list_entry(separator ? py::str("") : image, e.title, py::str(e.id),
                                         py::str(e.icon)));
    }
    // Both the attribute and the widget take the new rows, and the count becomes 10.
    self.set_attr("list", rows);
    self.item("list").call("setList", rows);
    self.set_attr("zbroj", rows.len());
    set_text(self, "subTitle", count_text(1, self.attr("zbroj")));
    set_text(self, "plugin_info", "- " + siblings::plugin_description());
    // Back at level 1, with no category chosen.
    self.set_attr("cat", "");
    self.set_attr("razina", 1);
    self.call("setTitle", siblings::plugin_name());
    // Restores the row that show_level saved. On first layout it selects row 0, because
    // layoutFinished resets stari_index before calling this.
    select_index(self, self.attr("stari_index").as_long());
}

void layout_finished(const py::obj &self)
{
    self.set_attr("stari_index", 0);
    self.call("setTitle", siblings::plugin_name());
    set_text(self, "about", tr("About"));
    set_text(self, "menu_text", tr("Menu"));
    // stari_index was just reset, so the first row is selected.
    self.call("addDefualtStavke");
    self.set_attr("subElements", "");
    // Screens narrower than 1920 pixels get a 7-second hint about FullHD skins.
    if (g("size_width").as_long() < 1920) {
        std::string name = siblings::plugin_name();
        siblings::notice_start(self.attr("cacheDialog"), 7000, tr("Skin Info"),
                               tr("For the best view of") + " " + name + " " +
                                   tr("please install some of FullHD skins"),
                               "information");
    }
    // The language refresh and the backups run in Extra on a separate thread.
    start_daemon(self, "Extra");
}

void copy_logged(const py::obj &from, const py::obj &to)
{
    // The error of one copy is printed and swallowed, so a failed favourites copy does not stop
    // the cue sheet copy.
    py::try_except([&] { g("shutil").call("copy", from, to); },
                   [](const py::obj &e) { py::print("Error: " + e.str()); });
}

// Background thread: language tables, then the backups.
void extra(const py::obj &self)
{
    // The language tables are refreshed whether or not backups are on.
    siblings::refresh_languages();
    if (!py::truth(self.attr("_MAKE_BACKUPS")))
        return;
    py::obj target = self.attr("_BACKUP_PATH");
    // A failing makedirs is only printed. Both copies are still tried and log their own errors.
    py::try_except(
        [&] {
            if (!py::truth(g("os").attr("path").call("exists", target)))
                g("os").call("makedirs", target);
        },
        [](const py::obj &e) { py::print("Error: " + e.str()); });
    copy_logged(self.attr("_FAVORITES_FILE"), py::add(target, siblings::favorites_name()));
    copy_logged(py::str(kCueSheet), py::add(target, "mp2cuesheet_v1.db"));
}

void selection_changed(const py::obj &self)
{
    py::obj list = self.item("list");
    long index = list.attr("index").as_long();
    // The widget index is 0-based, so the first row shows as 1.
    set_text(self, "subTitle", count_text(index + 1, self.attr("zbroj")));
    py::obj current = list.call("getCurrent");
    // The list is empty. The title, id and picture keep their earlier values.
    if (py::is_none(current))
        return;
    // Row items 1, 2 and 3 are read as title, id and picture name.
    self.set_attr("naslov", current.item(1));
    set_text(self, "category_name", current.item(1).text());
    self.set_attr("id", current.item(2));
    // Any error while reading the picture name or loading the pixmap is swallowed. Title and id
    // are already set by then.
    py::try_except(
        [&] {
            self.set_attr("slika", current.item(3));
            std::string picture = "/skin/images/" + self.attr("slika").as_string();
            // On a level-2 list every row shows the genre picture, not its own.
            if (py::contains(self.attr("subElements"), "kategorija"))
                picture = "/skin/images/id_genres.png";
            py::obj pixmap =
                g("LoadPixmap")(py::kw("cached", false), py::kw("path", plugin_file(picture)));
            self.item("pic").attr("instance").call("setPixmap", pixmap);
        },
        [](const py::obj &) {});
}

void parse(const py::obj &self)
{
    // Separator rows do nothing on OK.
    if (py::eq(self.attr("id"), "id_nothing"))
        return;
    // Starts a 500 ms notice, then the 50 ms single-shot timer made in init for go, so the list
    // work runs from the timer after the notice has started.
    siblings::notice_start(self.attr("cacheDialog"), 500, tr("Getting list"),
                           tr("Please wait a moment..."), "information");
    self.attr("timer").call("start", 50, true);
}

void open_movies(const py::obj &self, const py::obj &title, const py::obj &genre,
                 const py::obj &year, const char *order)
{
    // Opens QTVmain positionally with title, "", "movies", 1. Genre, year and order filters are
    // passed as keywords, and the minimal rating is always empty.
    self.attr("session").call("open", g("QTVmain"), title, "", "movies", 1, py::kw("genre", genre),
                              py::kw("publish_year", year), py::kw("minimal_rating", ""),
                              py::kw("order", order));
}

// Shows a second-level list from the catalogue; a failing request leaves the
// current list and level as they are and says so.
void show_level(const py::obj &self, py::obj (*fetch)(), const char *level, const char *title)
{
    // The top menu row is saved before the list is replaced, so cancel can restore it.
    self.set_attr("stari_index", list_index(self));
    py::obj entries;
    py::try_except([&] { entries = fetch(); },
                   [&](const py::obj &e) {
                       py::print(siblings::plugin_name() + " catalogue error: " + e.text());
                       siblings::notice_start(self.attr("cacheDialog"), 5000, tr("Error"),
                                              tr("The catalogue service cannot be used now.") +
                                                  "\n" + tr(py::str(e.text())).text(),
                                              "error");
                   });
    // entries is still null only when fetch raised. Then the list, level and title stay as they
    // were.
    if (entries.is_null())
        return;
    self.item("list").call("setList", entries);
    // Level 2 and the level name make go and selectionChanged treat the rows as genres or years.
    self.set_attr("razina", 2);
    self.set_attr("subElements", level);
    self.set_attr("zbroj", entries.len());
    set_text(self, "subTitle", count_text(1, self.attr("zbroj")));
    self.call("setTitle", tr(title));
    set_text(self, "category_name", self.attr("naslov").text());
    // A new list always starts at its first row.
    select_index(self, 0);
}

void go(const py::obj &self)
{
    py::obj sub = self.attr("subElements");
    bool level2 = py::eq(self.attr("razina"), 2);
    py::obj id = self.attr("id");
    py::obj session = self.attr("session");
    // At level 2, OK on a row opens the movies of that genre or year. E.g. in the genre list, a
    // row whose item 2 is X opens QTVmain with genre X and publish_year empty; the year list does
    // the reverse.
    if (level2 && (py::eq(sub, kGenreLevel) || py::eq(sub, kYearLevel))) {
        py::obj current = self.item("list").call("getCurrent");
        if (py::is_none(current))
            return; // an empty genre or year list
        py::obj chosen = current.item(2);
        py::obj empty = py::str("");
        bool genre = py::eq(sub, kGenreLevel);
        // The attribute list is emptied, but the widget keeps its rows.
        self.set_attr("list", py::list());
        open_movies(self, self.attr("naslov"), genre ? chosen : empty, genre ? empty : chosen, "");
    } else if (py::eq(id, "id_genres_kategorija")) {
        show_level(self, siblings::genres, kGenreLevel, "Browse by Genres");
    } else if (py::eq(id, "id_years_kategorija")) {
        show_level(self, siblings::years, kYearLevel, "Browse by Years");
    } else if (py::eq(id, "id_zadnje_epizode")) {
        self.set_attr("razina", 1);
        self.set_attr("subElements", "");
        session.call("open", g("QTVZiruZududiEpisodes"));
    } else if (py::eq(id, "id_najnovije") || py::eq(id, "id_sort_by_most_viewd") ||
               py::eq(id, "id_sort_by_imdb_9_1") || py::eq(id, "id_sort_by_imdb_1_9")) {
        self.set_attr("razina", 1);
        const char *order = "";
        // Order codes for QTVmain: latest uses "", oldest "first_air_date-4", rating high to low
        // "imdb_rating-3", rating low to high "imdb_rating-4".
        if (py::eq(id, "id_sort_by_most_viewd"))
            order = "first_air_date-4";
        else if (py::eq(id, "id_sort_by_imdb_9_1"))
            order = "imdb_rating-3";
        else if (py::eq(id, "id_sort_by_imdb_1_9"))
            order = "imdb_rating-4";
        open_movies(self, self.attr("naslov"), py::str(""), py::str(""), order);
    } else if (py::eq(id, "id_favorites")) {
        self.set_attr("razina", 1);
        // Favourites are opened with the "FAVVVV" marker as both title and type.
        session.call("open", g("QTVmain"), "FAVVVV", "", "FAVVVV", 1);
    }
}

void search(const py::obj &self)
{
    // The keyboard calls searchReturn with the typed text.
    self.attr("session").call("openWithCallback", self.attr("searchReturn"), g("VirtualKeyBoard"),
                              py::kw("title", tr("Search Movies") + ":"), py::kw("text", ""));
}

void search_return(const py::obj &self, const py::args &a)
{
    auto [text] = a.bind("searchReturn", {"searchstr"}, 0);
    // A cancelled keyboard (None or no argument) or an empty text opens nothing.
    if (text.is_null() || !py::truth(text))
        return;
    std::string searched = text.text();
    // The search title carries the typed text, which is also passed as searchtext with every
    // filter empty.
    self.attr("session").call("open", g("QTVmain"), tr("Search") + ": " + searched, "", "movies", 1,
                              py::kw("genre", ""), py::kw("publish_year", ""),
                              py::kw("minimal_rating", ""), py::kw("order", ""),
                              py::kw("searchtext", searched));
}

void similar(const py::obj &self, const py::args &a)
{
    auto [movie_id] = a.bind("similarMovieYify", {"yify_id"}, 1);
    // E.g. movie id 10 gives api_base + "movie_suggestions.json?movie_id=10".
    std::string url = siblings::api_base() + "movie_suggestions.json?movie_id=" + movie_id.text();
    self.attr("session").call("open", g("QTVmain"), url, 1, "movies", tr("Similar Movies"));
}

void cancel(const py::obj &self)
{
    // At level 2, Exit only goes back to the top menu and restores the saved row. The screen stays
    // open.
    if (py::eq(self.attr("razina"), 2)) {
        // The top menu shows each entry's own picture again.
        self.set_attr("subElements", "");
        self.call("addDefualtStavke");
        return;
    }
    // The close runs after the guarded block, so it happens at most once per key press.
    bool closing = false;
    py::try_except(
        [&] {
            // Exit again while the donation notice waits: close now.
            if (py::truth(self.attr("_closePending"))) {
                self.attr("_closeTimer").call("stop");
                self.set_attr("_closePending", false);
                siblings::notice_stop(self.attr("cacheDialog"));
                closing = true;
                return;
            }
            py::obj dialog = self.attr("cacheDialog");
            // An earlier notice is hidden before the donation notice takes the dialog.
            if (siblings::notice_shown(dialog))
                siblings::notice_stop(dialog);
            if (py::truth(setting("ShowDonationMessage"))) {
                siblings::notice_start(dialog, 15000, tr("Like it?"),
                                       py::str("Please consider to donate for future development "
                                               "and maintenance.\n" +
                                               self.attr("_DONATIONURL").str()),
                                       "information");
                // pollClose runs every 200 ms (false: repeating) until ExtraClose sets _closeDue,
                // 15 s later, as long as the notice lasts.
                py::obj poll = make_timer(self, "pollClose");
                self.set_attr("_closeTimer", poll);
                self.set_attr("_closePending", true);
                poll.call("start", 200, false);
                start_daemon(self, "ExtraClose");
            } else {
                closing = true;
            }
        },
        [&](const py::obj &) { closing = true; });
    if (closing)
        self.call("close");
}

// Background thread: waits while the donation message is shown, then hands
// the close to the UI loop (widgets are only touched there).
void extra_close(const py::obj &self)
{
    // 15 s matches the 15000 ms donation notice.
    g("time").call("sleep", 15);
    py::obj lock = self.attr("_closeLock");
    lock.call("acquire");
    // Only the flag is written from this thread; the UI loop acts on it.
    self.set_attr("_closeDue", true);
    lock.call("release");
}

// UI loop: closes the screen once the donation wait is over.
void poll_close(const py::obj &self)
{
    py::obj lock = self.attr("_closeLock");
    lock.call("acquire");
    // The flag is read and cleared in one locked step, so each set leads to at most one close.
    bool due = py::truth(self.attr("_closeDue"));
    self.set_attr("_closeDue", false);
    lock.call("release");
    // With _closePending already false, e.g. after a second Exit closed the screen, a late flag
    // does nothing.
    if (due && py::truth(self.attr("_closePending"))) {
        self.attr("_closeTimer").call("stop");
        self.set_attr("_closePending", false);
        self.call("close");
    }
}

void info(const py::obj &self)
{
    py::obj box = g("MessageBox");
    // E.g. "Name v.1\ndescription\n(c) year".
    std::string text = siblings::plugin_name() + " v." + siblings::plugin_version() + "\n" +
                       siblings::plugin_description() + "\n(c) " + siblings::year();
    self.attr("session").call("open", box, text, box.attr("TYPE_INFO"));
}

} // namespace

void define_QTVcategories(py::module &m)
{
    // The width decides only the log line. The skin read below is always the 1080 file.
    long width = m.get("size_width").as_long();
    std::string name = siblings::plugin_name();
    if (width >= 1920)
        py::print(name + " - skin 1080p... ok");
    else if (width >= 1280)
        py::print(name + " - skin 720p... ne bum islo");
    else
        py::print(name + " - skin je ispod 720p... ne bum islo");
    std::string skin = read_file(plugin_file("/skin/qtvcategories_1080.xml"));
    py::obj cls = m.def_class("QTVcategories", m.get("Screen"), {{"skin", py::str(skin)}});
    // Python names of the methods. The key map and the timers refer to these names, e.g. Parsiraj,
    // go, ExtraClose and pollClose.
    py::def_method(cls, "__init__", init);
    py::def_method(cls, "config", open_config);
    py::def_method(cls, "addDefualtStavke", add_default_entries);
    py::def_method(cls, "layoutFinished", layout_finished);
    py::def_method(cls, "Extra", extra);
    py::def_method(cls, "selectionChanged", selection_changed);
    py::def_method(cls, "Parsiraj", parse);
    py::def_method(cls, "go", go);
    py::def_method(cls, "Search", search);
    py::def_method(cls, "searchReturn", search_return);
    py::def_method(cls, "similarMovieYify", similar);
    py::def_method(cls, "cancel", cancel);
    py::def_method(cls, "ExtraClose", extra_close);
    py::def_method(cls, "Info", info);
    py::def_method(cls, "pollClose", poll_close);
}

} // namespace moviebrowser
