// Shared parts of the movie list and episodes screens.
#include "listscreen.hpp"

#include <algorithm>

namespace moviebrowser
{

namespace
{

// Longest title stem of a cover file; with the suffix it stays below the
// usual 255-byte file name limit.
constexpr size_t kMaxStem = 200;

// Holds a Python lock (threading.Lock) for a scope. Waiting releases the
// GIL, so a holder on another thread can finish.
class lock_guard
{
  public:
    explicit lock_guard(py::obj lock) : lock_(std::move(lock)) { lock_.call("acquire"); }
    ~lock_guard()
    {
        // A pending Python error is set aside during the release, so the release does not clear or
        // replace the exception that is unwinding the scope. An error from the release itself is
        // dropped.
        PyObject *t, *v, *tb;
        PyErr_Fetch(&t, &v, &tb);
        try {
            lock_.call("release");
        } catch (...) {
            PyErr_Clear();
        }
        PyErr_Restore(t, v, tb);
    }
    lock_guard(const lock_guard &) = delete;
    lock_guard &operator=(const lock_guard &) = delete;

  private:
    py::obj lock_;
};

std::string lower(std::string s)
{
    // Only ASCII letters change; bytes of 0x80 and above stay, so UTF-8 text is kept whole.
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) {
        return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    });
    return s;
}

bool file_exists(const std::string &path)
{
    return py::truth(py::import("os.path").call("isfile", path));
}

// The cover file of a job: in the cache folder under the title's name, or
// the one shared temporary file.
std::string cover_path(const cover_job &job)
{
    if (job.caching)
        return job.cache_folder + cover_file_name(job.title_with_year);
    // Without caching, every job shares one temporary file, so writing and loading it happen under
    // the module's cover lock.
    return job.temp_folder + "thumb.jpg";
}

void write_file(const std::string &path, const py::obj &content)
{
    py::obj f = py::import("__builtin__").attr("open")(path, "wb");
    py::try_except(
        [&] {
            f.call("write", content);
            f.call("close");
        },
        [&](py::exception_info &e) {
            // The file is closed and the same error is raised again.
            f.call("close");
            e.restore();
        });
}

void remove_quietly(const std::string &path)
{
    // Only OSError, e.g. a missing file, is swallowed.
    py::try_except([&] { py::import("os").call("remove", path); }, [](const py::obj &) {},
                   PyExc_OSError);
}

py::obj load_pixmap(const std::string &path, bool cached)
{
    return g("LoadPixmap")(py::kw("cached", cached), py::kw("path", path));
}

py::obj cover_lock()
{
    // A module global made once by add_cover_methods, shared by every screen class that adds the
    // cover methods.
    return g("_coverFileLock");
}

// Applies one batch of updates on the UI thread.
void apply_updates(const py::obj &self, const py::obj &updates)
{
    for (py::obj u : py::iterate(updates)) {
        py::try_except(
            [&] {
                // Each update is a tuple of screen item name, kind and value: "text" sets text,
                // "file" loads a pixmap from a path, and any other kind is set as a pixmap.
                py::obj widget = self.item(u.item(0));
                std::string kind = u.item(1).as_string();
                py::obj value = u.item(2);
                if (kind == "text") {
                    widget.call("setText", value);
                    return;
                }
                // No drawn widget any more: the screen has closed.
                py::obj instance = widget.attr("instance");
                if (py::is_none(instance))
                    return;
                instance.call("setPixmap",
                              kind == "file" ? load_pixmap(value.as_string(), true) : value);
            },
            [&](const py::obj &e) {
                // A failing update is logged and the later ones in the batch are still applied.
                py::print(log_prefix() + "error on cover update: " + e.text());
            });
    }
}

} // namespace

std::string skin_image(const char *name)
{
    return plugin_file(std::string("/skin/images/") + name);
}

std::string log_prefix()
{
    return siblings::plugin_name() + " ";
}

void resolve_list_settings(const py::obj &self)
{
    std::string tmp = temp_dir_slash();
    guarded_set(
        self, "_TEMP_FOLDER", [] { return setting("TempPath"); }, tmp);
    make_dirs(self.attr("_TEMP_FOLDER"));
    guarded_set(
        self, "_CACHING", [] { return setting("caching"); }, false);
    // Unlike the root screen, the cache folder here is created whether or not caching is on.
    std::string sub = lower(siblings::folder_name()) + "/media/";
    guarded_set(
        self, "_CACHE_FOLDER", [&] { return py::add(setting("downloadpath"), sub); }, tmp + sub);
    make_dirs(self.attr("_CACHE_FOLDER"));
    // Default "donttranslate" when the setting cannot be read.
    guarded_set(
        self, "_TRANSLATE_MOVIE_LANG", [] { return setting("translatetolang"); }, "donttranslate");
    std::string favorites = siblings::favorites_name();
    guarded_set(
        self, "_FAVORITES_FILE", [&] { return py::add(setting("FavoritePath"), favorites); },
        "/etc/vesta2/" + favorites);
}

// The first 17 names take row items 1 to 17 in order (see copy_row_fields).
const char *const kRowFields[18] = {
    "id",      "naslov",         "naslov_sa_godinom", "imdb_id",   "imdb_rating",  "godina",
    "runtime", "yts_url",        "yt_trailer_code",   "jezik",     "cover",        "plot",
    "genres",  "original_title", "turkish_title",     "kvaliteta", "imdb_percent", "what",
};

void clear_row_fields(const py::obj &self)
{
    // Every name is set to "", so handlers can read them before any row is selected.
    for (const char *f : kRowFields)
        self.set_attr(f, "");
}

void copy_row_fields(const py::obj &self, const py::obj &row)
{
    for (long i = 0; i < 17; ++i)
        self.set_attr(kRowFields[i], py::utf8(row.item(i + 1)));
    // "what" takes row item 16.
    self.set_attr("what", py::utf8(row.item(16)));
}

std::string cover_file_name(const std::string &title)
{
    // E.g. a 250-byte title is cut at 200. If byte 200 is a UTF-8 continuation byte (10xxxxxx),
    // the cut moves back to the start of that character.
    size_t n = std::min(title.size(), kMaxStem);
    // Back to the start of a character cut in two.
    while (n < title.size() && n > 0 && (static_cast<unsigned char>(title[n]) & 0xC0) == 0x80)
        --n;
    std::string stem = title.substr(0, n);
    // '/' and NUL cannot be part of a file name, so "Film/2" gives "Film_2_c.jpg".
    for (char &c : stem)
        if (c == '/' || c == '\0')
            c = '_';
    return stem + "_c.jpg";
}

void init_cover_state(const py::obj &self)
{
    // _coverLock guards _coverResults and _coverPending, which loader threads change. Generation,
    // key and timer flag are used only on the UI loop.
    self.set_attr("_coverLock", g("threading").attr("Lock")());
    self.set_attr("_coverResults", py::list());
    self.set_attr("_coverPending", 0);
    self.set_attr("_coverGeneration", 0);
    self.set_attr("_coverKey", py::none_obj());
    self.set_attr("_coverTimerArmed", false);
    // One 50 ms single-shot timer runs _drainCovers; _coverTimerArmed keeps it from being started
    // twice.
    self.set_attr("_coverTimer", make_timer(self, "_drainCovers"));
}

py::obj cover_job::to_obj() const
{
    // The job goes to the loader thread as this dict. from_obj reads the same keys, so a new field
    // needs both.
    py::obj d = py::dict();
    d.set_item("generation", generation);
    d.set_item("title_with_year", title_with_year);
    d.set_item("cover_url", cover_url);
    d.set_item("caching", caching);
    d.set_item("cache_folder", cache_folder);
    d.set_item("temp_folder", temp_folder);
    d.set_item("force", force);
    d.set_item("title", title);
    d.set_item("year", year);
    d.set_item("imdb_id", imdb_id);
    d.set_item("quality", quality);
    d.set_item("page_text", page_text);
    return d;
}

cover_job cover_job::from_obj(const py::obj &o)
{
    cover_job job;
    job.generation = o.item("generation").as_long();
    job.title_with_year = o.item("title_with_year").text();
    job.cover_url = o.item("cover_url").text();
    job.caching = py::truth(o.item("caching"));
    job.cache_folder = o.item("cache_folder").text();
    job.temp_folder = o.item("temp_folder").text();
    job.force = py::truth(o.item("force"));
    job.title = o.item("title").text();
    job.year = o.item("year").text();
    job.imdb_id = o.item("imdb_id").text();
    job.quality = o.item("quality").text();
    job.page_text = o.item("page_text").text();
    return job;
}

std::optional<cover_job> begin_cover_job(const py::obj &self, bool start_loader,
                                         const std::string &page_text, bool force)
{
    // A row is identified by its title with year and its cover URL.
    py::obj key = py::tuple(self.attr("naslov_sa_godinom"), self.attr("cover"));
    // Reselecting the same row starts no new loader unless force is set.
    if (start_loader && !force && py::eq(key, self.attr("_coverKey")))
        return std::nullopt; // this row's loader already runs (or ran)
    // Each call raises the generation, so results of earlier jobs are dropped by _drainCovers.
    // E.g. three rows passed quickly make generations 1, 2 and 3, and only 3 is shown.
    long gen = self.attr("_coverGeneration").as_long() + 1;
    self.set_attr("_coverGeneration", gen);
    // Without a loader the key is cleared, so the next real row loads again.
    self.set_attr("_coverKey", start_loader ? key : py::none_obj());
    if (!start_loader)
        return std::nullopt;
    {
        lock_guard hold(self.attr("_coverLock"));
        // The pending count goes up before the thread exists, so the drain timer keeps polling
        // until that thread posts.
        self.set_attr("_coverPending", self.attr("_coverPending").as_long() + 1);
    }
    if (!py::truth(self.attr("_coverTimerArmed"))) {
        self.set_attr("_coverTimerArmed", true);
        self.attr("_coverTimer").call("start", 50, true);
    }
    cover_job job;
    job.generation = gen;
    job.title_with_year = self.attr("naslov_sa_godinom").text();
    job.cover_url = self.attr("cover").text();
    job.caching = py::eq(self.attr("_CACHING"), true);
    job.cache_folder = self.attr("_CACHE_FOLDER").text();
    job.temp_folder = self.attr("_TEMP_FOLDER").text();
    job.force = force;
    job.title = self.attr("naslov").text();
    job.year = self.attr("godina").text();
    job.imdb_id = self.attr("imdb_id").text();
    job.quality = self.attr("kvaliteta").text();
    job.page_text = page_text;
    return job;
}

void start_loader_thread(const py::obj &self, const std::optional<cover_job> &job)
{
    if (!job)
        return;
    py::obj t = g("threading")
                    .attr("Thread")(py::kw("target", self.attr("ExtraInfo")),
                                    py::kw("args", py::tuple(job->to_obj())));
    // A daemon thread does not keep the process alive at exit.
    t.set_attr("daemon", true);
    self.set_attr("t", t);
    t.call("start");
}

namespace
{

// The cover picture of a job, from the cache or downloaded; null when that
// fails (the error is logged).
py::obj load_cover_picture(const cover_job &job)
{
    // force: the cache is not read and the cached file is removed before downloading.
    bool force_download = job.force;
    py::obj picture;
    py::try_except(
        [&] {
            std::string path = cover_path(job);
            bool caching = job.caching;
            if (caching && !force_download) {
                lock_guard hold(cover_lock());
                // A cached file is used without downloading only when it loads as a picture.
                if (file_exists(path)) {
                    picture = load_pixmap(path, false);
                    if (!py::is_none(picture))
                        return;
                    // Not a picture: fetch it again.
                    remove_quietly(path);
                }
            }
            if (force_download) {
                // Reload: the old file goes first, as a failed download
                // must not leave it standing for the new cover.
                lock_guard hold(cover_lock());
                remove_quietly(path);
            }
            // The download runs outside the file lock, so a slow one does not block other loaders'
            // file access.
            py::obj content = siblings::cover_bytes(job.cover_url);
            lock_guard hold(cover_lock());
            if (caching) {
                // The cover enters the cache whole (written beside, then
                // renamed) and only as a picture, since the cache is
                // trusted next time.
                std::string part = path + ".part";
                write_file(part, content);
                g("os").call("rename", part, path);
            } else {
                write_file(path, content);
            }
            // The picture is resized to 330 and loaded. If that fails, a cached copy is removed
            // and the error goes on to the outer handler, which logs it and returns null.
            py::try_except(
                [&] {
                    siblings::resize_picture(path, 330);
                    picture = load_pixmap(path, false);
                    if (py::is_none(picture))
                        py::raise(PyExc_IOError, "cannot load the picture " + path);
                },
                [&](py::exception_info &e) {
                    if (caching)
                        remove_quietly(path);
                    e.restore();
                });
        },
        [&](const py::obj &e) {
            picture = py::obj();
            log_error("ExtraInfo", e);
        });
    return picture;
}

void post_updates(const py::obj &self, long generation, const py::obj &updates)
{
    lock_guard hold(self.attr("_coverLock"));
    // Every run posts exactly once, even with no updates, so the pending count falls back to zero.
    self.attr("_coverResults").append(py::tuple(generation, updates));
    self.set_attr("_coverPending", self.attr("_coverPending").as_long() - 1);
}

} // namespace

void run_cover_job(const py::obj &self, const py::args &a, const cover_updates &more)
{
    // The one argument is the dict made by cover_job::to_obj.
    cover_job job = cover_job::from_obj(a.bind("ExtraInfo", {"job"}, 1)[0]);
    py::obj updates = py::list();
    py::try_except(
        [&] {
            py::obj picture = load_cover_picture(job);
            if (!picture.is_null())
                updates.append(py::tuple("pic", "pixmap", picture));
            // Screen-specific updates are added, e.g. the page text on the episodes screen.
            more(job, picture, updates);
        },
        [&](const py::obj &e) { log_error("ExtraInfo", e); });
    // Outside the guarded block, so an error still posts and lowers the pending count.
    post_updates(self, job.generation, updates);
}

void add_cover_methods(const py::obj &cls)
{
    py::module m = py::this_module();
    // Created only once, by whichever class adds the cover methods first.
    if (!m.has("_coverFileLock"))
        m.set("_coverFileLock", py::import("threading").attr("Lock")());

    // UI loop: takes the results of the loader threads and shows those of
    // the current row; re-arms itself while loaders are still running.
    py::def_method(cls, "_drainCovers", [](const py::obj &self) {
        py::obj batch;
        long pending;
        {
            lock_guard hold(self.attr("_coverLock"));
            py::obj results = self.attr("_coverResults");
            // Results are copied and removed under the lock and applied after it, so widget calls
            // do not hold the lock.
            batch = py::list_of(results);
            results.del_slice(0, batch.len());
            pending = self.attr("_coverPending").as_long();
        }
        long current = self.attr("_coverGeneration").as_long();
        // Only results of the current generation are shown.
        for (py::obj r : py::iterate(batch))
            if (r.item(0).as_long() == current)
                apply_updates(self, r.item(1));
        // While loaders still run, the timer is started again. Otherwise it is marked free for
        // begin_cover_job to start.
        if (pending > 0) {
            self.attr("_coverTimer").call("start", 50, true);
        } else {
            self.set_attr("_coverTimerArmed", false);
        }
    });
}

void notice(const py::obj &self, long ms, const py::obj &title, const py::obj &text,
            const char *kind)
{
    siblings::notice_start(self.attr("cacheDialog"), ms, title, text, kind);
}

void hide_notice(const py::obj &self)
{
    py::obj dialog = self.attr("cacheDialog");
    if (siblings::notice_shown(dialog))
        siblings::notice_stop(dialog);
}

void notice_flag(const py::obj &self, long ms, const py::obj &title, const py::obj &text,
                 const char *kind, bool flag)
{
    // Like notice, with the extra flag passed on to notice_start.
    siblings::notice_start(self.attr("cacheDialog"), ms, title, text, kind, flag);
}

void log_error(const char *func, const py::obj &e)
{
    py::print(log_prefix() + "error on " + func + " func:", e);
}

void imdb_info(const py::obj &self)
{
    if (py::eq(self.attr("what"), "id_next"))
        return;
    py::try_except(
        [&] {
            py::obj plugin = py::import("Plugins.Extensions.IMDbQTV.plugin");
            py::obj session = self.attr("session");
            // An id starting with "tt" opens the movie confirmation; anything else starts a search
            // by title with year.
            if (self.attr("imdb_id").text().compare(0, 2, "tt") == 0)
                session.call("open", plugin.attr("QTVimdbConfirmMovie"), self.attr("imdb_id"));
            else
                session.call("open", plugin.attr("QTVimdbAutoStart"),
                             self.attr("naslov_sa_godinom"));
        },
        [&](const py::obj &e) {
            log_error("IMDbInfo", e);
            // Any failure, including a failed import of the IMDb plugin, is logged and shown as a
            // 10-second error.
            notice_flag(self, 10000, tr("Error!"),
                        tr("The IMDb-QTV plugin is not installed!\nPlease install it."), "error",
                        true);
        });
}

void about_notice(const py::obj &self)
{
    notice(self, 5000, py::str(siblings::plugin_name() + " v." + siblings::plugin_version()),
           py::str(siblings::plugin_description() + "\n(c) " + siblings::year()), "information");
}

void open_meta(const py::obj &self)
{
    siblings::open_details(self.attr("session"), self.attr("yts_url"), self.attr("what"),
                           tr("Show Info"));
}

bool guarded_page_load(const py::obj &self, const std::function<void()> &body)
{
    bool ok = true;
    // Snapshot taken before the body runs. Only these two attributes are put back on error.
    py::obj old_pages = self.attr("UKUPNO_STRANICA");
    py::obj old_rows = self.attr("MovieLista");
    py::try_except(body, [&](const py::obj &e) {
        ok = false;
        self.set_attr("UKUPNO_STRANICA", old_pages);
        self.set_attr("MovieLista", old_rows);
        log_error("layoutFinished", e);
        notice(self, 5000, tr("Error"), tr(shown(e)), "error");
    });
    return ok;
}

void turn_page(const py::obj &self, long step, bool (*load)(const py::obj &))
{
    py::obj old = self.attr("page");
    // Bounds: going back needs page > 1, going forward needs page < UKUPNO_STRANICA. E.g. page 3
    // of 3 going forward does nothing.
    if (step < 0 ? !py::gt(old, 1) : !py::lt(old, self.attr("UKUPNO_STRANICA")))
        return;
    self.set_attr("page", py::add(old, step));
    // A failed load puts the old page back, so the page number matches the list shown.
    if (!load(self))
        self.set_attr("page", old);
}

void paging_notice(const py::obj &self, long step, const char *timer)
{
    // At an end the text says there is no more page. The timer is still started, and turn_page
    // then changes nothing.
    bool at_end = step < 0 ? py::le(self.attr("page"), 1)
                           : py::ge(self.attr("page"), self.attr("UKUPNO_STRANICA"));
    py::obj text = at_end ? tr(step < 0 ? "First page" : "Last page") + "!\n" + tr("No more") + "!"
                          : tr("Please wait a moment") + "...";
    notice_flag(self, 500, tr("Getting list"), text, "information", false);
    self.attr(timer).call("start", 50, true);
}

void connect_list_screen(const py::obj &self, const py::obj &session)
{
    self.attr("onLayoutFinish").append(self.attr("layoutFinished"));
    W(self, "list").attr("onSelectionChanged").append(self.attr("selectionChanged"));

    self.set_attr("cacheDialog", siblings::make_notice(session));
    // The key timers run keyLeft1 and keyRight1; playmessage runs play1.
    self.set_attr("timerKeyLeft", make_timer(self, "keyLeft1"));
    self.set_attr("timerKeyRight", make_timer(self, "keyRight1"));
    self.set_attr("playmessage", make_timer(self, "play1"));
}

void bind_keys(const py::obj &self,
               std::initializer_list<std::pair<const char *, const char *>> keys)
{
    py::obj map = py::dict();
    for (const auto &[key, method] : keys)
        map[key] = self.attr(method);
    // The map is set as the screen's "actions" item.
    self["actions"] = g("ActionMap")(action_contexts(), map, -1);
}

void add_close_method(const py::obj &cls, std::initializer_list<const char *> timers)
{
    std::vector<std::string> names(timers.begin(), timers.end());
    names.push_back("_coverTimer");
    py::def_method(cls, "close", [names](const py::obj &self, const py::args &a) {
        // A second close does nothing.
        if (self.has_attr("_listClosed") && py::truth(self.attr("_listClosed")))
            return;
        self.set_attr("_listClosed", true);
        // Timers that exist are stopped, the cover timer included, so none fires into a closed
        // screen.
        for (const std::string &t : names)
            if (self.has_attr(t.c_str()))
                self.attr(t.c_str()).call("stop");
        // Screen.close gets self followed by the positional arguments passed to close.
        py::obj args = py::add(py::tuple(self), a.positional());
        g("Screen").attr("close").call_with(args, py::obj());
    });
}

} // namespace moviebrowser
