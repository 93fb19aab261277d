// The favourites file: one title a line, "999" then 18 fields each preceded
// by "|||", then "\n". Fields are written without line ends or "|||" (and
// without a trailing "|", which would merge with the separator after it), so
// every line written reads back as the same 18 fields.
#pragma once

#include <array>
#include <string>
#include <vector>

namespace moviebrowser::fav
{

constexpr size_t kFields = 18;
using fields = std::array<std::string, kFields>;

// A field as it may be written: line ends become blanks, "|||" is taken out,
// trailing "|" are dropped; with strip_blanks leading and trailing white space
// (as Python's str.strip) goes too. Ordinary text is returned unchanged.
std::string clean_field(const std::string &value, bool strip_blanks);

// The line of one title, with its line end.
std::string format_line(const fields &f);

struct parsed {
    std::vector<fields> rows;        // well-formed lines, in file order
    std::vector<std::string> others; // other non-blank lines, verbatim (no "\n")
};

// Splits a file's text into titles. A line (without its "\n" or "\r\n")
// is a title when it splits at "|||" into exactly 19 parts; blank lines are
// dropped; anything else is kept so a rewrite does not lose it.
parsed parse(const std::string &text);

} // namespace moviebrowser::fav
