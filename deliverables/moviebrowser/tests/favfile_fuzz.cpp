// libFuzzer target for the favourites file format: any text parses without
// fault, every cleaned title is written as one line that reads back as the
// same 18 fields, and a rewrite of a parsed file keeps its other lines.
#include "favfile.hpp"

#include <cstdint>
#include <cstdlib>
#include <string>

using namespace moviebrowser;

namespace
{

void require(bool ok)
{
    if (!ok)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::string text(reinterpret_cast<const char *>(data), size);

    // The input as a file.
    fav::parsed p = fav::parse(text);
    std::string rewritten;
    for (const fav::fields &row : p.rows) {
        fav::fields clean;
        for (size_t i = 0; i < fav::kFields; ++i)
            clean[i] = fav::clean_field(row[i], false);
        rewritten += fav::format_line(clean);
    }
    for (const std::string &line : p.others)
        rewritten += line + "\n";
    fav::parsed again = fav::parse(rewritten);
    require(again.rows.size() == p.rows.size());
    require(again.others == p.others);

    // The input as the fields of one title, split at NUL bytes.
    fav::fields f;
    size_t start = 0;
    for (size_t i = 0; i < fav::kFields; ++i) {
        size_t end = text.find('\0', start);
        if (end == std::string::npos)
            end = text.size();
        f[i] = fav::clean_field(text.substr(start, end - start), i % 2 == 0);
        require(fav::clean_field(f[i], i % 2 == 0) == f[i]);
        start = end < text.size() ? end + 1 : end;
    }
    std::string line = fav::format_line(f);
    fav::parsed one = fav::parse(line);
    require(one.rows.size() == 1 && one.others.empty());
    require(one.rows[0] == f);
    return 0;
}
