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
    int n = std::vsnprintf(nullptr, 0, format, again);
    va_end(again);
    if (n <= 0)
        return;
    std::vector<char> buf(static_cast<size_t>(n) + 1);
    std::vsnprintf(buf.data(), buf.size(), format, args);
    text_.append(buf.data(), static_cast<size_t>(n));
}

std::string quotedStringBody(const std::string &name)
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

void writeContentType(Sink &out)
{
    out.print("Content-type: %s\r\n", "application/octet-stream");
}

void writeContentDisposition(Sink &out, const std::string &baseName, const char *suffix)
{
    out.print("Content-Disposition: attachment;filename=\"%s%s\"\r\n",
              quotedStringBody(baseName).c_str(), suffix);
}

void writeSendFile(Sink &out, const std::string &path)
{
    out.print("X-SendFile: %s\r\n", path.c_str());
}

void writeStatus(Sink &out, unsigned status)
{
    out.print("Status: %u %s\r\n", status, statusText(status));
}

void writeEndOfHeaders(Sink &out)
{
    out.print("\r\n");
}

void writeReply(Sink &out, const Decision &decision)
{
    if (decision.status == 200) {
        writeContentType(out);
        writeContentDisposition(out, decision.baseName, decision.blockDevice ? ".img" : "");
        writeSendFile(out, decision.path);
    } else {
        writeStatus(out, decision.status);
    }
    writeEndOfHeaders(out);
}

} // namespace filegate
