/*
 * Reads and writes the favourites line format. clean_field makes a value fit to stand as one
 * field, format_line joins 18 fields behind "999" with "|||" separators, and parse splits text
 * back into well-formed rows while keeping every other non-blank line as it is. All of these are
 * plain string operations with no shared state, so they can be called in any order.
 */
#include "favfile.hpp"

namespace moviebrowser::fav
{

namespace
{

// The same separator is used for writing and for splitting in parse.
const std::string kSep = "|||";

bool is_blank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

void replace_all(std::string &s, const std::string &from, const std::string &to)
{
    std::string out;
    size_t pos = 0;
    // Matches are found left to right without overlap, e.g. "||||" with "|||" removed leaves "|".
    // Callers pass a non-empty pattern.
    for (size_t hit; (hit = s.find(from, pos)) != std::string::npos; pos = hit + from.size())
        out.append(s, pos, hit - pos).append(to);
    out.append(s, pos, std::string::npos);
    s.swap(out);
}

} // namespace

std::string clean_field(const std::string &value, bool strip_blanks)
{
    std::string s = value;
    // "\r\n" is replaced first, so a Windows line end becomes one blank, not two.
    replace_all(s, "\r\n", " ");
    for (char &c : s)
        if (c == '\r' || c == '\n')
            c = ' ';
    // One pass leaves no "|||": each run of n bars becomes n mod 3 bars.
    replace_all(s, kSep, "");
    // A "|" ending a field would join the separator after it; one starting
    // a field is read back as it stands.
    for (bool changed = true; changed;) {
        // Repeats until a pass trims nothing. E.g. with strip_blanks, "  x |\n" becomes "  x | "
        // and then "x".
        size_t b = 0, e = s.size();
        while (strip_blanks && b < e && is_blank(s[b]))
            ++b;
        while (e > b && (s[e - 1] == '|' || (strip_blanks && is_blank(s[e - 1]))))
            --e;
        changed = b != 0 || e != s.size();
        s = s.substr(b, e - b);
    }
    return s;
}

std::string format_line(const fields &f)
{
    // Every line starts with "999"; parse does not check that part.
    std::string line = "999";
    for (const std::string &v : f)
        line += kSep + v;
    return line + "\n";
}

parsed parse(const std::string &text)
{
    parsed out;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string::npos)
            end = text.size();
        std::string raw = text.substr(pos, end - pos);
        pos = end + 1;
        std::string line = raw;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        bool blank = true;
        for (char c : line)
            blank = blank && is_blank(c);
        if (blank)
            continue;
        std::vector<std::string> parts;
        size_t p = 0;
        for (size_t hit; (hit = line.find(kSep, p)) != std::string::npos; p = hit + kSep.size())
            parts.push_back(line.substr(p, hit - p));
        parts.push_back(line.substr(p));
        // E.g. a line with 17 separators splits into 18 parts and goes to others.
        if (parts.size() != kFields + 1) {
            // The line is kept as read, including a trailing '\r'.
            out.others.push_back(raw);
            continue;
        }
        fields f;
        for (size_t i = 0; i < kFields; ++i)
            f[i] = parts[i + 1];
        out.rows.push_back(f);
    }
    return out;
}

} // namespace moviebrowser::fav
