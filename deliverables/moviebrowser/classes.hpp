// Screen classes of the movie browser that are defined on the module at init.
//
// Each function defines its class as a global of the module `m` (base class:
// the module global Screen), reads the class's skin file under _PLUGIN_PATH
// and adds the C++ methods. The module's other globals (WRAPPER, UTIL,
// QTVMessage, settings constants, framework names) are looked up when a
// method runs, so they only need to exist by the time a screen is created.
// A missing skin file raises IOError, which aborts loading of the module.
#pragma once

#include <vesta/py.hpp>

namespace moviebrowser
{

// QTVmain: one page of movies, TV shows or favourites (skin
// "/skin/qtvmovies_1080.xml").
void define_QTVmain(const vesta::py::module &m);

// QTVZiruZududiEpisodes: the latest episodes, page by page (skin
// "/skin/qtvepisodes_1080.xml").
void define_QTVZiruZududiEpisodes(const vesta::py::module &m);

} // namespace moviebrowser
