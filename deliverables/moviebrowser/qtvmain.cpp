// QTVmain: one page of movies or TV shows (or the favourites) with cover,
// plot, pop-up menu, paging, favourites, trailers and the IMDb hand-off.
#include "classes.hpp"
#include "favfile.hpp"
#include "listscreen.hpp"

#include <vector>

namespace moviebrowser
{

namespace
{

// This tv_or_movies value marks the favourites screen. It selects favourites loading, the remove
// entry of the pop-up menu and the end of paging on Left and Right.
const char *const kFavMarker = "FAVVVV";
// The what value of the appended next-page row; on_paging_row, play and add_next_to_list all rely
// on it.
const char *const kNext = "id_next";
// When a row carries this what value, play turns to the previous page instead of playing.
const char *const kPrevious = "id_previous";
// These widgets are shown and hidden together as the pop-up menu.
const char *const kMenuWidgets[] = {"menulist", "menulist_back", "menulist_title", "menulist_rub"};
// Each is created as an empty Label in __init__, before the skin lays it out.
const char *const kLabels[] = {"about",         "page",          "subTitle",  "video_plot",
                               "video_desc",    "info_text",     "menu_text", "add_remove_fav",
                               "menulist_back", "menulist_title"};
const char *const kPixmaps[] = {"pic", "flag1", "flag2", "cc", "menulist_rub"};

bool attr_is(const py::obj &self, const char *attr, const char *value)
{
    return py::eq(self.attr(attr), value);
}

bool is_favorites_screen(const py::obj &self)
{
    return attr_is(self, "tv_or_movies", kFavMarker);
}

// This is an identity test: selectedList holds the list widget itself while the pop-up menu is
// closed.
bool list_focused(const py::obj &self)
{
    return py::is(self.attr("selectedList"), W(self, "list"));
}

bool on_paging_row(const py::obj &self)
{
    return attr_is(self, "what", kNext);
}

long list_index(const py::obj &self)
{
    return W(self, "list").attr("index").as_long();
}

void set_index(const py::obj &self, long i)
{
    W(self, "list").set_attr("index", i);
}

void show_widget(const py::obj &self, const char *name, bool visible)
{
    W(self, name).call(visible ? "show" : "hide");
}

// The cached flag goes to LoadPixmap unchanged; this file always passes true for skin pictures.
void set_picture_file(const py::obj &self, const char *widget, const std::string &path, bool cached)
{
    W(self, widget)
        .attr("instance")
        .call("setPixmap", g("LoadPixmap")(py::kw("cached", cached), py::kw("path", path)));
}

// For example, page 2 of 7 gives "2 / 7". The text is shown in the page label and travels with
// each cover job.
std::string page_text(const py::obj &self)
{
    return self.attr("page").text() + " / " + self.attr("UKUPNO_STRANICA").text();
}

// The exception text is translated and opened on the session as an error MessageBox.
void error_box(const py::obj &self, const py::obj &e)
{
    py::obj box = g("MessageBox");
    self.attr("session").call("open", box, tr(shown(e)), box.attr("TYPE_ERROR"));
}

// The pop-up menu entries (text, key) of this screen.
py::obj popup_entries(const py::obj &self)
{
    const std::string dot = "  \xe2\x80\xa2   ";
    auto entry = [&](const char *text, const char *key) { return py::tuple(dot + tr(text), key); };
    py::obj l = py::list(entry("Play", "play"), entry("Summary", "info"),
                         entry("Play Trailer", "trailer"), entry("IMDb Info", "imdbinfo"));
    // Only the entry that fits this screen's role is added: remove on favourites, add elsewhere.
    // pop_up_menu maps the second item of each entry to a method.
    if (is_favorites_screen(self))
        l.append(entry("Remove from Favorites", "removeFromfav"));
    else
        l.append(entry("Add to Favorites", "addtofav"));
    l.append(entry("Reload cover", "reloadcover"));
    return l;
}

// Used when no title is shown beside the cover, as on the paging row.
void blank_flags(const py::obj &self)
{
    for (const char *w : {"flag1", "flag2", "cc"})
        set_picture_file(self, w, skin_image("blank.png"), true);
}

// Loads the current page from the catalogue. A failing request leaves the
// list as it was and says so; returns false then.
bool load_page(const py::obj &self)
{
    // guarded_page_load puts back the old page count and rows if anything in this body raises.
    return guarded_page_load(self, [&] {
        show_widget(self, "video_desc", false);
        self.set_attr("_VIDEO_DECRIPTION_SHOW", false);
        // The page count is reset first, so screens without a catalogue request, such as
        // favourites, count one page.
        self.set_attr("UKUPNO_STRANICA", 1);
        py::obj what = self.attr("tv_or_movies");
        if (py::eq(what, "movies") || py::eq(what, "tv")) {
            // A list of its own: the paging row is appended to it.
            py::obj rows = siblings::movies({what, self.attr("page"), self.attr("genre"),
                                             self.attr("publish_year"), self.attr("minimal_rating"),
                                             self.attr("order"), self.attr("searchtext")});
            py::obj pages = siblings::page_count();
            self.set_attr("MovieLista", rows);
            self.set_attr("UKUPNO_STRANICA", pages);
            // An empty result closes the screen instead of showing an empty list.
            if (self.attr("MovieLista").len() == 0) {
                self.call("close");
                return;
            }
            // broj counts only the titles, before the paging row is added. keyUp and keyDown
            // therefore wrap within the titles, while keyRight reaches the paging row. With 20
            // titles, broj is 20 and "Next page" is row 21.
            self.set_attr("broj", self.attr("MovieLista").len());
            W(self, "list").call("setList", self.attr("MovieLista"));
            set_index(self, 0);
            // The next-page row is added only when more pages follow: page 1 of 3 gets it, page 3
            // of 3 does not.
            if (py::gt(pages, 1) && py::lt(self.attr("page"), pages))
                self.call("addNextToList");
            set_text(self, "page", page_text(self));
        } else {
            self.set_attr("MovieLista", py::list());
            // Favourites are read later by OpenFavorites1, when timerOpenFAV fires 50 ms after
            // this call, outside the guarded load.
            if (py::eq(what, kFavMarker))
                self.attr("timerOpenFAV").call("start", 50, true);
        }
        if (is_favorites_screen(self))
            self.call("setTitle", tr("Favorites"));
        else if (attr_is(self, "naslovScreena", "Search"))
            self.call("setTitle", tr("Search"));
        else
            self.call("setTitle", self.attr("naslovScreena"));
        set_text(self, "info_text", tr("Info button"));
        set_text(self, "about", tr("About"));
        set_text(self, "menu_text", tr("Menu") + " (" + tr("Popup") + ")");
        set_text(self, "menulist_title", tr("Menu"));
        // The menu list is rebuilt on every load because its add or remove entry depends on the
        // screen's role.
        self.set_attr("menulist0", popup_entries(self));
        W(self, "menulist").call("setList", self.attr("menulist0"));
        // Every load ends with the pop-up menu hidden and the list focused.
        self.call("hideMenuList");
    });
}

// The 18 favourites fields of the current title, as addToFAV writes them.
fav::fields current_fields(const py::obj &self)
{
    // Fields are taken from the row attributes in kRowFields order, cleaned with the flag set as
    // addToFAV writes them.
    fav::fields f;
    for (size_t i = 0; i < fav::kFields; ++i)
        f[i] = fav::clean_field(self.attr(kRowFields[i]).text(), true);
    return f;
}

// The fields of a favourites row (positions 1 to 18), as a rewrite writes them.
fav::fields row_fields(const py::obj &row)
{
    // Position 0 of a favourites row is the watched-state picture, so the fields start at position
    // 1.
    fav::fields f;
    for (size_t i = 0; i < fav::kFields; ++i)
        f[i] = fav::clean_field(row.item(static_cast<long>(i + 1)).text(), false);
    return f;
}

void write_whole(const std::string &path, const std::string &text)
{
    // A new file beside the old one, flushed to the disk, then renamed over
    // it: a power cut leaves either the old list or the new one.
    py::obj os = g("os");
    // The temporary file sits in the same folder as the target, so the rename replaces the list in
    // one step.
    std::string part = path + ".tmp";
    py::obj f = py::import("__builtin__").attr("open")(part, "w");
    py::try_except(
        [&] {
            f.call("write", text);
            f.call("flush");
            os.call("fsync", f.call("fileno"));
            f.call("close");
            os.call("rename", part, path);
        },
        [&](py::exception_info &e) {
            // Cleanup errors are swallowed so that the original error is the one restored.
            py::try_except([&] { f.call("close"); }, [](const py::obj &) {});
            py::try_except([&] { os.call("remove", part); }, [](const py::obj &) {});
            e.restore();
        });
}

void open_favorites(const py::obj &self)
{
    py::try_except(
        [&] {
            py::obj path = self.attr("_FAVORITES_FILE");
            // A missing favourites file closes the screen.
            if (!py::truth(g("os").attr("path").call("exists", path))) {
                self.call("close");
                return;
            }
            // Lines that fav::parse does not take as rows are kept in _favOtherLines, so
            // remove_from_favorites writes them back unchanged.
            fav::parsed p = fav::parse(read_file(path.text()));
            py::obj rows = py::list();
            py::obj picture = g("unwatched_img");
            for (const fav::fields &f : p.rows) {
                // Each row is the unwatched picture followed by the parsed fields, which is the
                // layout row_fields reads back from position 1.
                std::vector<py::obj> row{picture};
                for (const std::string &field : f)
                    row.push_back(py::str(field));
                rows.append(py::tuple_of(row));
            }
            py::obj others = py::list();
            for (const std::string &line : p.others)
                others.append(line);
            self.set_attr("_favOtherLines", others);
            // The rows are kept in self.list, which remove_from_favorites edits in place.
            self.set_attr("list", rows);
            W(self, "list").call("setList", rows);
            set_index(self, 0);
            self.set_attr("broj", rows.len());
        },
        [&](const py::obj &e) { log_error("OpenFavorites", e); });
}

void add_to_favorites(const py::obj &self)
{
    py::try_except(
        [&] {
            // The paging row is not a title.
            if (on_paging_row(self))
                return;
            std::string path = self.attr("_FAVORITES_FILE").text();
            py::obj open = py::import("__builtin__").attr("open");
            // A missing file is first created empty, so read_file does not raise for a new list.
            if (!py::truth(g("os").attr("path").call("exists", path)))
                open(path, "w").call("close");
            std::string text = read_file(path);
            // A title counts as present when its yts_url occurs anywhere in the file's text.
            if (text.find(self.attr("yts_url").text()) != std::string::npos) {
                notice(self, 3000,
                       py::str(fav::clean_field(self.attr("naslov_sa_godinom").text(), true)),
                       tr("already exists in favorites"), "information");
                return;
            }
            std::string line = fav::format_line(current_fields(self));
            // A list cut off by a power cut may lack its last line end.
            if (!text.empty() && text.back() != '\n')
                line = "\n" + line;
            // Appending leaves the existing lines, other lines included, untouched.
            py::obj f = open(path, "a");
            py::try_except([&] { f.call("write", line); },
                           [&](py::exception_info &e) {
                               f.call("close");
                               e.restore();
                           });
            f.call("close");
            notice(self, 2000, self.attr("naslov"), tr("was added to the favorites"),
                   "information");
        },
        [&](const py::obj &e) {
            log_error("addToFAV", e);
            error_box(self, e);
        });
}

void remove_from_favorites(const py::obj &self)
{
    py::try_except(
        [&] {
            py::obj rows = self.attr("list");
            if (rows.len() == 0) {
                self.call("close");
                return;
            }
            // The row is taken out of the list before the file is written and put back at the same
            // index if the write fails.
            long index = list_index(self);
            py::obj removed = rows.item(index);
            rows.del_item(index);
            notice(self, 2000, removed.item(2), tr("was removed from the favorites"),
                   "information");
            std::string path = self.attr("_FAVORITES_FILE").text();
            py::obj others =
                self.has_attr("_favOtherLines") ? self.attr("_favOtherLines") : py::list();
            // With no titles and no other lines left, the file is deleted rather than written
            // empty, and the screen closes.
            if (rows.len() == 0 && others.len() == 0) {
                g("os").call("remove", path);
                self.call("close");
                return;
            }
            std::string text;
            // The whole file is rebuilt: the remaining rows in their order, then the kept other
            // lines, each ending with a newline.
            for (py::obj row : py::iterate(rows))
                text += fav::format_line(row_fields(row));
            for (py::obj line : py::iterate(others))
                text += line.text() + "\n";
            py::try_except([&] { write_whole(path, text); },
                           [&](py::exception_info &e) {
                               // The file still holds the row: show it again.
                               rows.insert(index, removed);
                               e.restore();
                           });
            // This check also covers a failed write: after the row is put back, the list is not
            // empty, so the screen stays open.
            if (rows.len() == 0) {
                self.call("close");
                return;
            }
            W(self, "list").call("setList", rows);
            self.set_attr("broj", rows.len());
            // The cursor stays at the same index, or moves to the new last row when the last row
            // was removed. Removing index 4 of 5 rows leaves 4 rows and index 3.
            set_index(self, std::min(index, static_cast<long>(rows.len()) - 1));
        },
        [&](const py::obj &e) {
            log_error("removeFromFAV", e);
            error_box(self, e);
        });
}

// The similar-movies list arrives as (address, 1, "movies", title): the
// address in the title's place and the title in the page's. Such a call is
// turned into an address request (in genre, where the list request takes
// it) on page 1 under that title.
void normalise_similar_call(py::obj &naslov, py::obj &searchstring, py::obj &page, py::obj &genre)
{
    // An integer page means a normal call, which is left as it is.
    if (PyInt_Check(page.get()) || PyLong_Check(page.get()))
        return;
    if (py::is_text(page)) {
        std::string p = page.text();
        // A short all-digit text is taken as a page number, so "3" becomes 3. Texts of ten digits
        // or more fall through, which keeps std::stol within range.
        bool digits = !p.empty() && p.find_first_not_of("0123456789") == std::string::npos;
        if (digits && p.size() < 10) {
            page = py::integer(std::stol(p));
            return;
        }
    }
    // The swap happens only when genre is unset. For (address, 1, "movies", title), genre becomes
    // the address, the title moves from page to naslov, and searchstring is cleared.
    if (py::is_text(naslov) && py::is_none(genre)) {
        genre = py::utf8(naslov);
        naslov = py::str(page.text());
        searchstring = py::str("");
    }
    // Any other page value, a title text included, restarts at page 1.
    page = py::integer(1);
}

void init(const py::obj &self, const py::args &a)
{
    auto [session, naslovscreena, searchstring, what, page, genre, publish_year, minimal_rating,
          order, searchtext] =
        a.bind("__init__",
               {"session", "naslovscreena", "searchstring", "what", "page", "genre", "publish_year",
                "minimal_rating", "order", "searchtext"},
               1);
    // The Screen base is initialised before any widget or attribute is set on self.
    g("Screen").call("__init__", self, session);
    self.set_attr("skinName", "QTVZiruZududiList");
    py::obj title = py::utf8(py::or_default(naslovscreena, ""));
    py::obj search = py::utf8(py::or_default(searchstring, ""));
    py::obj pg = py::or_default(page, 1);
    py::obj gen = py::or_default(genre, py::none);
    normalise_similar_call(title, search, pg, gen);

    // url and genre hold the same value; after a similar-movies call it is the address.
    self.set_attr("url", gen);
    self.set_attr("genre", gen);
    self.set_attr("page", pg);
    self.set_attr("tv_or_movies", py::utf8(py::or_default(what, "")));
    self.set_attr("naslovScreena", title);
    self.set_attr("searchstring", search);
    self.set_attr("searchtext", py::utf8(py::or_default(searchtext, "")));
    self.set_attr("publish_year", py::or_default(publish_year, py::none));
    self.set_attr("minimal_rating", py::or_default(minimal_rating, py::none));
    self.set_attr("order", py::or_default(order, py::none));
    self.set_attr("quality", "");
    self.set_attr("imdb", "");
    self.set_attr("broj", 0);
    self.set_attr("list", py::list());
    self.set_attr("MovieLista", py::list());
    self.set_attr("UKUPNO_STRANICA", 1);
    self.set_attr("_VIDEO_DECRIPTION_SHOW", false);
    // Row attributes start empty, so handlers that run before any selection read "".
    clear_row_fields(self);

    // This sets _FAVORITES_FILE, _TRANSLATE_MOVIE_LANG and the cover folders that the handlers
    // below read.
    resolve_list_settings(self);

    py::obj label = g("Label"), pixmap = g("Pixmap");
    for (const char *name : kLabels)
        self.set_item(name, label(""));
    for (const char *name : kPixmaps)
        self.set_item(name, pixmap());
    self.set_item("list", g("List")(py::list()));
    // popup_entries reads tv_or_movies, which must already be set above.
    self.set_attr("menulist0", popup_entries(self));
    self.set_item("menulist", g("MenuList")(self.attr("menulist0")));
    // The list starts focused; showMenuList and hideMenuList move selectedList between the two
    // widgets.
    self.set_attr("selectedList", W(self, "list"));

    bind_keys(self, {{"ok", "ok"},
                     {"cancel", "cancel"},
                     {"info", "IMDbInfo"},
                     {"leavePlayer", "close"},
                     {"left", "keyLeft"},
                     {"right", "keyRight"},
                     {"up", "keyUp"},
                     {"down", "keyDown"},
                     {"blue", "about"},
                     {"green", "Favorites"},
                     {"menu", "menuShowHide"}});

    connect_list_screen(self, session);
    // Both timers are named in the close list in define_methods, so neither fires after the screen
    // closes.
    self.set_attr("timerOpenFAV", make_timer(self, "OpenFavorites1"));
    self.set_attr("msgTrailer", make_timer(self, "playTrailer1"));
    init_cover_state(self);
}

void menu_show_hide(const py::obj &self)
{
    // An open menu closes. Otherwise the menu opens only over a focused, non-empty list and not on
    // the paging row, whose fields are no title.
    if (py::is(self.attr("selectedList"), W(self, "menulist")))
        self.call("hideMenuList");
    else if (list_focused(self) && W(self, "list").call("count").as_long() > 0 &&
             !on_paging_row(self))
        self.call("showMenuList");
}

void hide_menu_list(const py::obj &self)
{
    for (const char *w : kMenuWidgets)
        show_widget(self, w, false);
    self.set_attr("selectedList", W(self, "list"));
}

void show_menu_list(const py::obj &self)
{
    for (const char *w : kMenuWidgets)
        show_widget(self, w, true);
    self.set_attr("selectedList", W(self, "menulist"));
}

void layout_finished(const py::obj &self)
{
    load_page(self);
}

void selection_changed(const py::obj &self)
{
    // Selection moves inside the pop-up menu do not touch the row fields.
    if (!list_focused(self))
        return;
    py::obj row = W(self, "list").call("getCurrent");
    if (py::is_none(row))
        return;
    copy_row_fields(self, row);
    set_text(self, "subTitle",
             tr("Count") + ": " + num(list_index(self) + 1) + " / " + self.attr("broj").text());
    set_text(self, "add_remove_fav", is_favorites_screen(self) ? "- FAV" : "+ FAV");
    // The paging row gets placeholders and no loader.
    if (on_paging_row(self)) {
        // Drops what loaders of earlier rows still deliver.
        begin_cover_job(self, false);
        set_picture_file(self, "pic", skin_image("nocover.png"), true);
        set_text(self, "video_plot", "");
        blank_flags(self);
        return;
    }
    // Each real row starts a new generation, so the drain drops whatever a loader for an earlier
    // row still delivers.
    start_loader_thread(self, begin_cover_job(self, true, page_text(self)));
}

// Cover loader (daemon thread): picture, quality flags and texts of the
// job's row, handed to the UI loop.
void extra_info(const py::obj &self, const py::args &a)
{
    // This runs on the loader thread and only reads the job and appends to updates; the UI loop
    // applies them.
    run_cover_job(self, a, [](const cover_job &job, const py::obj &, const py::obj &updates) {
        const std::string &quality = job.quality;
        std::string blank = skin_image("blank.png");
        // flag1 is always blanked; only flag2 and cc depend on the quality.
        updates.append(py::tuple("flag1", "file", blank));
        std::string flag = blank, cc = blank;
        // "hd" shows flags/hd.png and "lq" shows flags/lq.png, each with cc.png; any other quality
        // leaves both blank.
        if (quality == "hd" || quality == "lq") {
            flag = skin_image(quality == "hd" ? "flags/hd.png" : "flags/lq.png");
            cc = skin_image("cc.png");
        }
        updates.append(py::tuple("flag2", "file", flag));
        updates.append(py::tuple("cc", "file", cc));
        updates.append(py::tuple("video_plot", "text",
                                 job.title + "\n" + tr("Year") + " - " + job.year + "\n" +
                                     tr("ID") + " - " + job.imdb_id));
        // Because the page text travels with the job, the label shows the page the row was
        // selected on.
        updates.append(py::tuple("page", "text", job.page_text));
    });
}

void reload_cover(const py::obj &self)
{
    // The same guards apply as for the menu. With force set, the loader removes the cached file
    // and downloads it again.
    if (on_paging_row(self) || W(self, "list").call("count").as_long() == 0)
        return;
    start_loader_thread(self, begin_cover_job(self, true, page_text(self), true));
}

void ok(const py::obj &self)
{
    // OK plays from the list, but runs the highlighted entry while the menu is focused.
    if (list_focused(self))
        self.call("play");
    else
        self.call("PopUpMenu");
}

void pop_up_menu(const py::obj &self)
{
    py::obj current = W(self, "menulist").call("getCurrent");
    if (py::is_none(current))
        self.call("hideMenuList");
    else {
        std::string key = current.item(1).text();
        // A key that matches no entry only closes the menu.
        static const std::pair<const char *, const char *> actions[] = {
            {"play", "play"},
            {"info", "get_sumary"},
            {"trailer", "playTrailer"},
            {"imdbinfo", "IMDbInfo"},
            {"addtofav", "addToFAV"},
            {"removeFromfav", "removeFromFAV"},
            {"reloadcover", "reloadCover"}};
        // The menu closes first: an action that fails leaves no menu
        // open, and the action sees the list focused.
        self.call("hideMenuList");
        for (const auto &[k, method] : actions)
            if (key == k) {
                self.call(method);
                break;
            }
    }
}

void play(const py::obj &self)
{
    // The paging rows turn the page instead of playing; a title plays only with a non-empty
    // yts_url.
    if (attr_is(self, "what", kNext)) {
        self.call("keyRight");
    } else if (attr_is(self, "what", kPrevious)) {
        self.call("keyLeft");
    } else if (py::ne(self.attr("yts_url"), "")) {
        notice(self, 500, tr("Getting meta data"), tr("Please wait a few seconds..."),
               "information");
        // The notice is started first, and the metadata step follows when playmessage fires.
        self.attr("playmessage").call("start", 50, true);
    }
}

void add_next_to_list(const py::obj &self)
{
    // The row carries kNext, which on_paging_row later finds in what.
    self.attr("MovieLista")
        .append(siblings::list_entry(tr("Next page") + "...", py::str(""), py::str(kNext)));
    W(self, "list").call("setList", self.attr("MovieLista"));
}

void key_left(const py::obj &self)
{
    if (!list_focused(self))
        return;
    // Left first jumps to the top, and pages back only from row 0. The favourites screen never
    // pages.
    if (list_index(self) != 0 || is_favorites_screen(self)) {
        set_index(self, 0);
        return;
    }
    paging_notice(self, -1, "timerKeyLeft");
}

void previous_page(const py::obj &self)
{
    turn_page(self, -1, load_page);
}

void key_right(const py::obj &self)
{
    if (!list_focused(self))
        return;
    // last is the paging row when one was added, so the first Right press moves onto it and the
    // next one pages.
    long last = W(self, "list").call("count").as_long() - 1;
    if (list_index(self) != last || is_favorites_screen(self)) {
        set_index(self, last);
        return;
    }
    paging_notice(self, 1, "timerKeyRight");
}

void next_page(const py::obj &self)
{
    turn_page(self, 1, load_page);
}

void cancel(const py::obj &self)
{
    py::try_except(
        [&] {
            // Cancel backs out one layer at a time: the pop-up menu, then the summary, then the
            // screen. Any error closes the screen.
            hide_notice(self);
            if (py::is(self.attr("selectedList"), W(self, "menulist"))) {
                self.call("hideMenuList");
            } else if (py::truth(self.attr("_VIDEO_DECRIPTION_SHOW"))) {
                show_widget(self, "video_desc", false);
                self.set_attr("_VIDEO_DECRIPTION_SHOW", false);
            } else {
                self.call("close");
            }
        },
        [&](const py::obj &) { self.call("close"); });
}

void show_summary(const py::obj &self)
{
    py::try_except(
        [&] {
            // Details are fetched on the UI thread each time the summary is asked for.
            siblings::title_details meta = siblings::details(self.attr("yts_url"));
            std::string text = meta.info + "\n\n" + meta.plot;
            py::obj lang = self.attr("_TRANSLATE_MOVIE_LANG");
            // The donttranslate setting keeps the catalogue's text as it is.
            if (py::ne(lang, "donttranslate"))
                text = siblings::translate(text, lang);
            set_text(self, "video_desc", self.attr("naslov_sa_godinom").text() + "\n\n" + text);
            show_widget(self, "video_desc", true);
            self.set_attr("_VIDEO_DECRIPTION_SHOW", true);
        },
        [&](const py::obj &e) {
            log_error("get_sumary", e);
            notice(self, 5000, tr("Error"), tr(shown(e)), "error");
        });
}

void key_down(const py::obj &self)
{
    if (!list_focused(self)) {
        W(self, "menulist").call("down");
        return;
    }
    // Down wraps from the last title to 0: with 20 titles, index 19 goes to 0, and so does the
    // paging row at 20.
    long broj = self.attr("broj").as_long();
    if (list_index(self) >= broj - 1)
        set_index(self, 0);
    else
        W(self, "list").call("down");
}

void key_up(const py::obj &self)
{
    if (!list_focused(self)) {
        W(self, "menulist").call("up");
        return;
    }
    // Up wraps from the first row to the last title, index broj - 1, and stays at 0 when broj is
    // 0.
    if (list_index(self) <= 0)
        set_index(self, std::max(0L, self.attr("broj").as_long() - 1));
    else
        W(self, "list").call("up");
}

void toggle_favorite(const py::obj &self)
{
    if (attr_is(self, "naslovScreena", kFavMarker))
        self.call("removeFromFAV");
    else
        self.call("addToFAV");
}

void play_trailer(const py::obj &self)
{
    // The code is fetched from the details and stored in yt_trailer_code. An empty result is
    // stored too, so it is looked up again on the next press.
    py::obj code = self.attr("yt_trailer_code");
    if (!py::truth(code)) {
        py::try_except([&] { code = py::str(siblings::details(self.attr("yts_url")).trailer); },
                       [&](const py::obj &e) {
                           log_error("playTrailer", e);
                           code = py::str("");
                       });
        self.set_attr("yt_trailer_code", code);
    }
    if (!py::truth(code)) {
        notice(self, 8000, tr("Error"),
               tr("No trailer found in meta data.") + "\n" +
                   tr("Try with IMDb-QTV. Press Info button."),
               "error");
        return;
    }
    notice(self, 1000, tr("Starting trailer..."), self.attr("naslov_sa_godinom"), "information");
    // playTrailer1 runs when msgTrailer fires 50 ms later, after the notice has started.
    self.attr("msgTrailer").call("start", 50, true);
}

void start_trailer(const py::obj &self)
{
    std::string url;
    // A failed lookup leaves url empty, which the check below reports.
    py::try_except([&] { url = siblings::trailer_url(self.attr("yt_trailer_code")); },
                   [&](const py::obj &e) { log_error("playTrailer1", e); });
    if (url.empty()) {
        notice(self, 8000, tr("Error"),
               tr("No trailer. Sorry.") + "\n" + tr("Try with IMDb-QTV, press Info button."),
               "error");
        return;
    }
    py::obj ref = g("eServiceReference")(4097, 0, url);
    // The service is named naslov_sa_godinom followed by " - Trailer".
    ref.call("setName", self.attr("naslov_sa_godinom").text() + " - Trailer");
    siblings::play_trailer(self.attr("session"), ref);
}

void define_methods(const py::obj &cls)
{
    // Key maps, timers and the pop-up menu call methods by these Python names, so the names must
    // match those strings.
    py::def_method(cls, "__init__", init);
    py::def_method(cls, "menuShowHide", menu_show_hide);
    py::def_method(cls, "hideMenuList", hide_menu_list);
    py::def_method(cls, "showMenuList", show_menu_list);
    py::def_method(cls, "layoutFinished", layout_finished);
    py::def_method(cls, "selectionChanged", selection_changed);
    py::def_method(cls, "ExtraInfo", extra_info);
    py::def_method(cls, "reloadCover", reload_cover);
    py::def_method(cls, "ok", ok);
    py::def_method(cls, "PopUpMenu", pop_up_menu);
    py::def_method(cls, "play", play);
    py::def_method(cls, "play1", open_meta);
    py::def_method(cls, "addNextToList", add_next_to_list);
    py::def_method(cls, "keyLeft", key_left);
    py::def_method(cls, "keyLeft1", previous_page);
    py::def_method(cls, "keyRight", key_right);
    py::def_method(cls, "keyRight1", next_page);
    py::def_method(cls, "cancel", cancel);
    py::def_method(cls, "IMDbInfo", imdb_info);
    py::def_method(cls, "get_sumary", show_summary);
    py::def_method(cls, "keyDown", key_down);
    py::def_method(cls, "keyUp", key_up);
    py::def_method(cls, "about", about_notice);
    py::def_method(cls, "Favorites", toggle_favorite);
    py::def_method(cls, "addToFAV", add_to_favorites);
    py::def_method(cls, "OpenFavorites1", open_favorites);
    py::def_method(cls, "removeFromFAV", remove_from_favorites);
    py::def_method(cls, "playTrailer", play_trailer);
    py::def_method(cls, "playTrailer1", start_trailer);

    add_cover_methods(cls);
    // Every timer this screen starts is listed here, so none fires after close.
    add_close_method(
        cls, {"timerKeyLeft", "timerKeyRight", "playmessage", "timerOpenFAV", "msgTrailer"});
}

} // namespace

void define_QTVmain(const py::module &m)
{
    // The skin is read when the class is defined, so a missing skin file raises during module
    // import.
    py::obj skin = py::str(read_file(plugin_file("/skin/qtvmovies_1080.xml")));
    // QTVmain subclasses the host Screen, with the skin text as a class attribute.
    py::obj cls = m.def_class("QTVmain", m.get("Screen"), {{"skin", skin}});
    define_methods(cls);
}

} // namespace moviebrowser
