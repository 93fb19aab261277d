#include "decision.hpp"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

namespace filegate
{
namespace
{

constexpr const char *kScriptName = "/sendfile/";
constexpr const char *kParamName = "filename";
constexpr const char *kSeparators = "&;";

Decision fail(unsigned status)
{
    Decision d;
    d.status = status;
    return d;
}

// QUERY_STRING when it holds something, else what follows the first '?' of
// REQUEST_URI; nullptr when neither gives a query.
const char *choose_query(const Request &r)
{
    if (r.query_string && *r.query_string)
        return r.query_string;
    if (!r.request_uri)
        return nullptr;
    const char *mark = std::strchr(r.request_uri, '?');
    if (!mark || !mark[1])
        return nullptr;
    return mark + 1;
}

int hex_value(unsigned char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    return std::tolower(c) - 'a' + 10;
}

// A control byte in a path would end up raw in the reply headers.
bool has_control_byte(const std::string &s)
{
    return std::any_of(s.begin(), s.end(), [](char c) {
        unsigned char u = static_cast<unsigned char>(c);
        return u < 0x20 || u == 0x7f;
    });
}

// GNU basename: everything after the last '/', empty for a trailing '/'.
std::string base_name_of(const std::string &path)
{
    std::string::size_type slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

Decision check_file(const std::string &path)
{
    struct stat st;
    if (stat(path.c_str(), &st) != 0) {
        if (errno == EACCES)
            return fail(403);
        if (errno == ENOENT)
            return fail(404);
        return fail(500);
    }
    if (access(path.c_str(), R_OK) != 0)
        return fail(403);
    Decision d;
    d.status = 200;
    d.path = path;
    d.base_name = base_name_of(path);
    d.block_device = S_ISBLK(st.st_mode);
    return d;
}

// Outcome of looking at one token: go on with the next one, or answer.
struct TokenResult {
    bool next;
    Decision decision;
};

TokenResult judge_token(std::string token)
{
    if (!percent_decode(token))
        return {false, fail(400)};
    // The name ends at the first '='. A decoded NUL before it ends the token
    // as a C string would, so such a token has no '=' at all.
    std::string::size_type eq = token.find('=');
    std::string::size_type nul = token.find('\0');
    if (eq == std::string::npos || nul < eq)
        return {false, fail(400)};
    if (token.compare(0, eq, kParamName) != 0)
        return {true, {}};
    std::string value = token.substr(eq + 1);
    // A NUL would cut the path short ("/etc/passwd%00.jpg").
    if (value.find('\0') != std::string::npos)
        return {false, fail(400)};
    if (value.empty())
        return {true, {}};
    if (value[0] != '/' || has_control_byte(value))
        return {false, fail(400)};
    return {false, check_file(value)};
}

Decision decide_or_throw(const Request &r)
{
    if (!r.script_name || std::strcmp(r.script_name, kScriptName) != 0)
        return fail(400);
    const char *query = choose_query(r);
    if (!query)
        return fail(400);
    std::string copy(query);
    std::replace(copy.begin(), copy.end(), '+', ' ');

    // Tokens are the runs between separators; empty runs do not count.
    std::string::size_type pos = copy.find_first_not_of(kSeparators);
    while (pos != std::string::npos) {
        std::string::size_type end = copy.find_first_of(kSeparators, pos);
        TokenResult t = judge_token(copy.substr(pos, end - pos));
        if (!t.next)
            return t.decision;
        pos = end == std::string::npos ? end : copy.find_first_not_of(kSeparators, end);
    }
    return fail(400);
}

} // namespace

bool percent_decode(std::string &token)
{
    std::string out;
    out.reserve(token.size());
    int pending = 0; // hex digits still awaited by an open escape
    int high = 0;
    for (char c : token) {
        unsigned char u = static_cast<unsigned char>(c);
        if (pending == 0) {
            if (c == '%')
                pending = 2;
            else
                out += c == '+' ? ' ' : c;
        } else if (std::isxdigit(u)) {
            if (pending == 2) {
                high = hex_value(u);
            } else {
                out += static_cast<char>(high << 4 | hex_value(u));
            }
            --pending;
        }
    }
    token.swap(out);
    return pending == 0;
}

const char *status_text(unsigned status)
{
    switch (status) {
    case 400:
        return "Bad Request";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    default:
        return "Internal Server Error";
    }
}

Decision decide(const Request &request)
{
    try {
        return decide_or_throw(request);
    } catch (const std::bad_alloc &) {
        // The query could not be copied.
        return fail(400);
    }
}

} // namespace filegate
