// Pieces shared by the two title-list screens (movie list and episodes):
// row fields, settings, cover loading and the hand-off of cover-thread
// results to the UI loop.
#pragma once

#include "mb.hpp"
#include "siblings.hpp"

#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

namespace moviebrowser
{

// self[widget]
inline py::obj W(const py::obj &self, const char *widget)
{
    return self.item(widget);
}
// A text shown to the user as a str (UTF-8 inside, as the framework draws).
inline py::obj shown(const py::obj &text)
{
    return py::str(text.text());
}

// Runs the body of a page load. When it fails, the page count and rows of
// before are put back, and the error is logged and shown; false then.
bool guarded_page_load(const py::obj &self, const std::function<void()> &body);
// Moves the page by step (-1 or 1) within 1 .. UKUPNO_STRANICA and reloads
// with load; the page number stays when the load fails.
void turn_page(const py::obj &self, long step, bool (*load)(const py::obj &));
// The notice of a paging key (step -1 or 1): "no more" at the first or last
// page, else "please wait" while the timer attribute `timer` turns the page.
void paging_notice(const py::obj &self, long step, const char *timer);
// What both list screens set up alike once their widgets exist: the layout
// and selection hooks, the notice dialog, the paging and play timers.
void connect_list_screen(const py::obj &self, const py::obj &session);
// self["actions"]: an ActionMap of the browser's contexts from key names to
// the named methods of self.
void bind_keys(const py::obj &self,
               std::initializer_list<std::pair<const char *, const char *>> keys);

// The plugin name followed by a blank, as log lines start.
std::string log_prefix();

// Resolves _TEMP_FOLDER, _CACHING, _CACHE_FOLDER, _TRANSLATE_MOVIE_LANG and
// _FAVORITES_FILE from config.plugins.ziruzududi, each key in its own guard
// with its fallback, and creates the temporary and cache folders.
void resolve_list_settings(const py::obj &self);

// The row attributes: positions 1 to 17 of a row in order, then `what`
// (position 16 read again).
extern const char *const kRowFields[18];
// Sets every row attribute to "" (no row selected yet).
void clear_row_fields(const py::obj &self);

// Copies positions 1 to 17 of a row into the row attributes and position 16
// once more into `what`; texts become UTF-8 str.
void copy_row_fields(const py::obj &self, const py::obj &row);

// The file name of a cover for a title (UTF-8): the title with "/" and NUL
// replaced (so the name always stays inside its folder, whatever the
// catalogue sends), cut to a length every file system takes without
// splitting a character, then "_c.jpg".
std::string cover_file_name(const std::string &title);

// Cover loading. Every selection change starts a new generation on the UI
// thread; a loader thread gets a job made there (so it never reads fields
// that a later selection changes), produces picture and text updates and
// posts them under the screen's lock. The drain (_drainCovers, an eTimer
// made on the UI thread) applies only the updates of the current generation.
struct cover_job {
    long generation = 0;
    std::string title_with_year; // naslov_sa_godinom, the stem of the file
    std::string cover_url;
    bool caching = false;
    std::string cache_folder, temp_folder;
    bool force = false; // remove the file and download again
    // Shown beside the cover; each screen uses those it shows.
    std::string title, year, imdb_id, quality, page_text;

    // The job as the loader thread's argument, and back.
    py::obj to_obj() const;
    static cover_job from_obj(const py::obj &o);
};

void init_cover_state(const py::obj &self);
// Adds close(*result): stops the screen's timers (the named attributes and
// the cover drain), so none fires on a closed screen, and closes it once;
// a second close is ignored.
void add_close_method(const py::obj &cls, std::initializer_list<const char *> timers);
void add_cover_methods(const py::obj &cls);
// UI thread: a new generation; with start_loader the job for a loader (and
// the drain is armed) for the current row, with the page text shown beside
// it, else none (older loaders' results are dropped). None too, keeping the
// generation, when the same row's loader was the last one started (a list
// that reports its first row twice) unless force is set.
std::optional<cover_job> begin_cover_job(const py::obj &self, bool start_loader,
                                         const std::string &page_text = std::string(),
                                         bool force = false);
// Starts ExtraInfo(job) on a daemon thread kept in self.t; no job starts
// nothing.
void start_loader_thread(const py::obj &self, const std::optional<cover_job> &job);
// What a screen shows beside a job's cover: more(job, picture, updates)
// appends (widget, kind, value) to updates, kind "pixmap" (a picture),
// "file" (a picture file loaded on the UI loop) or "text"; picture is null
// when none could be had.
using cover_updates =
    std::function<void(const cover_job &job, const py::obj &picture, const py::obj &updates)>;
// Loader thread, the body of ExtraInfo(job): the job's cover picture (from
// the cache or downloaded) as the "pic" pixmap, then what `more` adds,
// handed to the UI loop exactly once. Errors are logged.
void run_cover_job(const py::obj &self, const py::args &a, const cover_updates &more);
// A skin picture under _PLUGIN_PATH + "/skin/images/".
std::string skin_image(const char *name);

// cacheDialog.start(ms, title, text, kind) and the form with the flag.
void notice(const py::obj &self, long ms, const py::obj &title, const py::obj &text,
            const char *kind);
// Takes down the notice when it is shown.
void hide_notice(const py::obj &self);
void notice_flag(const py::obj &self, long ms, const py::obj &title, const py::obj &text,
                 const char *kind, bool flag);

// Prints "<plugin> error on <func> func: <e>".
void log_error(const char *func, const py::obj &e);

// Handlers both list screens share: the IMDb hand-off of the current title
// (nothing on the paging row), the About notice and the metadata screen.
void imdb_info(const py::obj &self);
void about_notice(const py::obj &self);
void open_meta(const py::obj &self);

} // namespace moviebrowser
