// The calls of the movie browser into its sibling modules.
#include "siblings.hpp"

#include <chrono>

namespace moviebrowser::siblings
{

namespace
{

// Cover downloads through requests: seconds to connect, seconds without a
// byte, seconds for the whole picture, and its largest size. A stalled or
// trickling server cannot hold a loader thread longer than kCoverDeadline.
constexpr double kConnectTimeout = 4.0;
constexpr double kReadTimeout = 8.0;
constexpr double kCoverDeadline = 20.0;
constexpr long kMaxCoverBytes = 16L * 1024 * 1024;
// Pieces of 64 KiB mean the size and deadline checks run once per piece; a cover of exactly 16 MiB
// (16,777,216 bytes) arrives as 256 pieces.
constexpr long kChunk = 64 * 1024;

// WRAPPER and UTIL are the names bind gives the two sibling modules, so these helpers depend on
// bind having run first.
py::obj wrapper()
{
    return g("WRAPPER");
}

py::obj util()
{
    return g("UTIL");
}

std::string setting_text(const char *name)
{
    return g(name).text();
}

// Each name is imported from module and set on m under the same name.
void from(py::module &m, const char *module, std::initializer_list<const char *> names)
{
    for (const char *name : names)
        m.set(name, m.import_from(module, name));
}

// requests.get(url, headers=WRAPPER.headersHOST) with time-outs, read in
// pieces against the deadline and the size limit.
py::obj fetch_with_requests(const std::string &url)
{
    // The clock starts before the request, so connecting and waiting for the headers count against
    // the 20-second deadline too.
    auto start = std::chrono::steady_clock::now();
    // With stream set, get returns once the headers are in, and the body is pulled piece by piece
    // through iter_content below.
    py::obj reply = g("requests")
                        .call("get", url, py::kw("headers", wrapper().attr("headersHOST")),
                              py::kw("timeout", py::tuple(kConnectTimeout, kReadTimeout)),
                              py::kw("stream", true));
    // Pieces are gathered in a list and joined once at the end.
    py::obj body = py::list();
    py::try_except(
        [&] {
            reply.call("raise_for_status");
            long size = 0;
            for (py::obj chunk : py::iterate(reply.call("iter_content", kChunk))) {
                size += static_cast<long>(chunk.len());
                // The check is strict: 16,777,216 bytes in total passes, and one byte more raises;
                // the piece that crosses the limit is not kept.
                if (size > kMaxCoverBytes)
                    py::raise(PyExc_IOError, "cover larger than " + std::to_string(kMaxCoverBytes) +
                                                 " bytes: " + url);
                std::chrono::duration<double> spent = std::chrono::steady_clock::now() - start;
                // The deadline is checked only after a piece arrives, while each wait for the next
                // piece is bounded by the 8-second read time-out.
                if (spent.count() > kCoverDeadline)
                    py::raise(PyExc_IOError, "cover not received in time: " + url);
                body.append(chunk);
            }
        },
        [&](py::exception_info &e) {
            // On any error, including raise_for_status and the two limits above, the connection is
            // closed before restore hands the original error back to the caller.
            reply.call("close");
            e.restore();
        });
    // The success path closes the connection as well, so it is closed on both paths.
    reply.call("close");
    return py::str("").call("join", body);
}

} // namespace

void bind_translation(py::module &m)
{
    // For a dotted name such as a.b.browser, `_` comes from the package a.b; an undotted name
    // takes it from __init__.
    std::string name = m.name();
    std::string::size_type dot = name.rfind('.');
    if (dot == std::string::npos)
        m.set("_", m.import_from("__init__", "_"));
    else
        m.set("_", py::import(name.substr(0, dot).c_str()).attr("_"));
}

void bind_notice(py::module &m)
{
    from(m, "QTVMessage", {"QTVMessage"});
}

void bind(py::module &m)
{
    // Each sibling is stored under the global name that the accessors in this file read back.
    m.set("WRAPPER", m.import("wrapper"));
    m.set("UTIL", m.import("util"));
    from(m, "meta", {"QTVmeta"});
    from(m, "gt.core", {"translate"});
    m.set("YUTUBE", m.import("yt.yt"));
    from(m, "settings",
         {"QTVconfig", "_PLUGIN_NAME", "_PLUGIN_PATH", "_PLUGIN_VERSION", "_GODINA", "_TLD",
          "_TLD2", "_TLD_API", "_PLUGIN_DESCRIPTION", "_FAV_FILE", "_FOLDER_NAME"});
}

std::string plugin_name()
{
    return setting_text("_PLUGIN_NAME");
}

std::string plugin_version()
{
    return setting_text("_PLUGIN_VERSION");
}

std::string plugin_description()
{
    return setting_text("_PLUGIN_DESCRIPTION");
}

std::string year()
{
    return setting_text("_GODINA");
}

std::string plugin_path()
{
    return setting_text("_PLUGIN_PATH");
}

std::string favorites_name()
{
    return setting_text("_FAV_FILE");
}

std::string folder_name()
{
    return setting_text("_FOLDER_NAME");
}

std::string api_base()
{
    return setting_text("_TLD_API");
}

py::obj settings_screen()
{
    return g("QTVconfig");
}

py::obj genres()
{
    // utf8_rows turns the catalogue's answer into the new list of rows with UTF-8 str texts that
    // the header promises.
    return utf8_rows(wrapper().call("_get_kategorije"));
}

py::obj years()
{
    return utf8_rows(wrapper().call("_get_godine"));
}

py::obj movies(const movie_query &q)
{
    // The fields are passed by position, so this order must match the parameters of _get_movies,
    // whatever the order of the fields in movie_query.
    return utf8_rows(wrapper().call("_get_movies", q.what, q.page, q.genre, q.publish_year,
                                    q.minimal_rating, q.order, q.searchtext));
}

py::obj new_episodes(const py::obj &page)
{
    return utf8_rows(wrapper().call("_get_new_episodes", page));
}

py::obj page_count()
{
    return wrapper().call("_get_number_of_pages");
}

title_details details(const py::obj &url)
{
    py::obj answer = wrapper().call("_get_movie_metadata_summary_trailer_id", url);
    // The answer must hold at least three items, read as info, trailer and plot.
    return {answer.item(0).text(), answer.item(1).text(), answer.item(2).text()};
}

void refresh_languages()
{
    wrapper().call("_saveSublangToPy");
}

py::obj cover_bytes(const std::string &url)
{
    py::obj client = wrapper();
    // A client that has a download method of its own is preferred; only without one does requests
    // fetch the cover.
    if (client.has_attr("download"))
        return client.call("download", url);
    return fetch_with_requests(url);
}

py::obj list_entry(const py::obj &image, const py::obj &title, const py::obj &id)
{
    return util().call("buildListWithImage", image, title, id);
}

py::obj list_entry(const py::obj &image, const py::obj &title, const py::obj &id,
                   const py::obj &icon)
{
    return util().call("buildListWithImage", image, title, id, icon);
}

void resize_picture(const std::string &path, long width)
{
    util().call("resizePic", path, width);
}

std::string translate(const std::string &text, const py::obj &target)
{
    // The source language is left to the translator as "auto".
    return util().call("gTranslate", text, "auto", target).text();
}

py::obj make_notice(const py::obj &session)
{
    return session.call("instantiateDialog", g("QTVMessage"));
}

void notice_start(const py::obj &dialog, long ms, const py::obj &title, const py::obj &text,
                  const char *kind)
{
    dialog.call("start", ms, title, text, kind);
}

void notice_start(const py::obj &dialog, long ms, const py::obj &title, const py::obj &text,
                  const char *kind, bool flag)
{
    dialog.call("start", ms, title, text, kind, flag);
}

void notice_stop(const py::obj &dialog)
{
    dialog.call("stop");
}

bool notice_shown(const py::obj &dialog)
{
    return py::truth(dialog.attr("Shown"));
}

void open_details(const py::obj &session, const py::obj &url, const py::obj &what,
                  const py::obj &title)
{
    session.call("open", g("QTVmeta"), url, what, title);
}

std::string trailer_url(const py::obj &code)
{
    py::obj url = g("YUTUBE").call("getTrailerURL", code);
    // Any false answer, such as None or an empty text, becomes an empty string.
    return py::truth(url) ? url.text() : std::string();
}

void play_trailer(const py::obj &session, const py::obj &reference)
{
    session.call("open", g("YUTUBE").attr("TubePlayer"), reference);
}

std::string donation_address()
{
    // The address is the second item of the globalconfig answer from pinit.
    return py::this_module().import("pinit").call("globalconfig").item(1).text();
}

} // namespace moviebrowser::siblings
