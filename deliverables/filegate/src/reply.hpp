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
std::string quoted_string_body(const std::string &name);

void write_content_type(Sink &out);
void write_content_disposition(Sink &out, const std::string &base_name, const char *suffix);
void write_send_file(Sink &out, const std::string &path);
void write_status(Sink &out, unsigned status);
void write_end_of_headers(Sink &out);

void write_reply(Sink &out, const Decision &decision);

} // namespace filegate
