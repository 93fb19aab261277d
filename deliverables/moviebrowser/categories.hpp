// The root screen class of the movie browser.
#pragma once

#include <vesta/py.hpp>

namespace moviebrowser
{
// Defines QTVcategories on the module (logs the skin line by desktop width
// and reads the class's skin file).
void define_QTVcategories(vesta::py::module &m);
} // namespace moviebrowser
