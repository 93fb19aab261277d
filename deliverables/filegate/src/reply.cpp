/*
 * Turns a Decision into a reply made only of headers. For status 200 write_reply emits the content
 * type, an attachment disposition and the X-SendFile path; any other status gets a single Status
 * line. Both cases end with the blank line. Every writer goes through Sink::print, which hands its
 * arguments to the virtual vprint, so the same code fills a FastCGI stream or a StringSink.
 */
#include "reply.hpp"

#include <cstdio>
#include <vector>

namespace filegate
{

void Sink::print(const char *format, ...)
{
    va_list args;
    va_start(args, format);
    vprint(format, args);
    va_end(args);
}

void StringSink::vprint(const char *format, va_list args)
{
    va_list again;
    va_copy(again, args);
    // A first pass on a copy of the argument list gives the length, because vsnprintf uses up the
    // list it reads. The second call then writes n bytes plus a NUL, and only the n bytes are
    // appended.
    int n = std::vsnprintf(nullptr, 0, format, again);
    va_end(again);
    if (n <= 0)
        return;
    std::vector<char> buf(static_cast<size_t>(n) + 1);
    std::vsnprintf(buf.data(), buf.size(), format, args);
    text_.append(buf.data(), static_cast<size_t>(n));
}

std::string quoted_string_body(const std::string &name)
{
    std::string out;
    out.reserve(name.size());
    for (char c : name) {
        if (c == '"' || c == '\\')
            out += '\\';
        out += c;
    }
    return out;
}

void write_content_type(Sink &out)
{
    out.print("Content-type: %s\r\n", "application/octet-stream");
}

void write_content_disposition(Sink &out, const std::string &base_name, const char *suffix)
{
    out.print("Content-Disposition: attachment;filename=\"%s%s\"\r\n",
              quoted_string_body(base_name).c_str(), suffix);
}

void write_send_file(Sink &out, const std::string &path)
{
    out.print("X-SendFile: %s\r\n", path.c_str());
}

void write_status(Sink &out, unsigned status)
{
    out.print("Status: %u %s\r\n", status, status_text(status));
}

void write_end_of_headers(Sink &out)
{
    out.print("\r\n");
}

void write_reply(Sink &out, const Decision &decision)
{
    if (decision.status == 200) {
        write_content_type(out);
        // A block device named sdz is offered as "sdz.img"; every other file keeps its own name.
        write_content_disposition(out, decision.base_name, decision.block_device ? ".img" : "");
        write_send_file(out, decision.path);
    } else {
        write_status(out, decision.status);
    }
    write_end_of_headers(out);
}

} // namespace filegate
