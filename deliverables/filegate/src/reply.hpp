// Writing a reply: header lines only, each ending in "\r\n", then a blank
// line. One function per header line.
#pragma once

#include <cstdarg>
#include <string>

#include "decision.hpp"

namespace filegate
{

// Where formatted reply text goes: the FastCGI output stream in the server,
// a string in tests.
class Sink
{
  public:
    virtual ~Sink() = default;
    virtual void vprint(const char *format, va_list args) = 0;
    void print(const char *format, ...) __attribute__((format(printf, 2, 3)));
};

class StringSink : public Sink
{
  public:
    void vprint(const char *format, va_list args) override;
    const std::string &text() const { return text_; }

  private:
    std::string text_;
};

// A file name made fit for a quoted-string: '"' and '\' get a backslash.
std::string quotedStringBody(const std::string &name);

void writeContentType(Sink &out);
void writeContentDisposition(Sink &out, const std::string &baseName, const char *suffix);
void writeSendFile(Sink &out, const std::string &path);
void writeStatus(Sink &out, unsigned status);
void writeEndOfHeaders(Sink &out);

void writeReply(Sink &out, const Decision &decision);

} // namespace filegate
