// The movie browser's one way to the modules that the box keeps beside it in
// the plugin folder: the catalogue client (wrapper), the row and picture
// helpers (util), the settings constants and screen, the notice dialog
// (QTVMessage), the metadata screen (meta), the trailer resolver (yt.yt),
// the description translation (gt.core) and the donation address (pinit).
//
// The screens call these functions and never a sibling by name. Only what
// the box promises of its siblings is used; texts that come back are UTF-8
// str (the catalogue and the helpers may answer in unicode).
#pragma once

#include "mb.hpp"

#include <string>

namespace moviebrowser::siblings
{

// Module init, in this order: `_` of the package; the notice dialog class
// QTVMessage; then the siblings and the settings constants (WRAPPER, UTIL,
// QTVmeta, translate, YUTUBE, QTVconfig, _PLUGIN_NAME ...), all as the
// module's globals.
void bind_translation(py::module &m);
void bind_notice(py::module &m);
void bind(py::module &m);

// -- settings ----------------------------------------------------------------
std::string plugin_name();
std::string plugin_version();
std::string plugin_description();
std::string year();
// The plugin folder, as settings gives it.
std::string plugin_path();
std::string favorites_name();
std::string folder_name();
// Base address of the catalogue's programming interface.
std::string api_base();
py::obj settings_screen();

// -- the catalogue (wrapper) -------------------------------------------------
// What a movie list asks the catalogue for.
struct movie_query {
    py::obj what, page, genre, publish_year, minimal_rating, order, searchtext;
};
// Lists of rows, each a new list whose texts are UTF-8 str.
py::obj genres();
py::obj years();
py::obj movies(const movie_query &q);
py::obj new_episodes(const py::obj &page);
// The page count of the last list request.
py::obj page_count();
struct title_details {
    std::string info, trailer, plot;
};
title_details details(const py::obj &url);
// Refreshes the client's language tables (background thread).
void refresh_languages();

// The bytes of a cover picture. A client that offers a download of its own
// (its kept-alive connection) fetches it; otherwise requests.get with the
// catalogue's headers, bounded in time and size. Raises for a failed
// request.
py::obj cover_bytes(const std::string &url);

// -- util --------------------------------------------------------------------
// A list row: buildListWithImage(image, title, id[, icon]).
py::obj list_entry(const py::obj &image, const py::obj &title, const py::obj &id);
py::obj list_entry(const py::obj &image, const py::obj &title, const py::obj &id,
                   const py::obj &icon);
// Scales a picture file in place to the width.
void resize_picture(const std::string &path, long width);
std::string translate(const std::string &text, const py::obj &target);

// -- the notice dialog (QTVMessage) ------------------------------------------
// A new dialog of the session, not shown yet.
py::obj make_notice(const py::obj &session);
void notice_start(const py::obj &dialog, long ms, const py::obj &title, const py::obj &text,
                  const char *kind);
void notice_start(const py::obj &dialog, long ms, const py::obj &title, const py::obj &text,
                  const char *kind, bool flag);
void notice_stop(const py::obj &dialog);
bool notice_shown(const py::obj &dialog);

// -- metadata, trailers, donation --------------------------------------------
void open_details(const py::obj &session, const py::obj &url, const py::obj &what,
                  const py::obj &title);
// The stream address of a trailer id; empty when there is none.
std::string trailer_url(const py::obj &code);
void play_trailer(const py::obj &session, const py::obj &reference);
std::string donation_address();

} // namespace moviebrowser::siblings
