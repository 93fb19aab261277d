// Exact bytes of every reply.
#include <gtest/gtest.h>

#include "reply.hpp"

namespace
{

// The decision is rendered into a StringSink so that tests compare the exact bytes of the reply.
std::string render(const filegate::Decision &d)
{
    filegate::StringSink sink;
    filegate::write_reply(sink, d);
    return sink.text();
}

// Path and base name are set separately, so a test can give a base name that differs from the
// path's last part.
filegate::Decision success(const std::string &path, const std::string &base, bool block = false)
{
    filegate::Decision d;
    d.status = 200;
    d.path = path;
    d.base_name = base;
    d.block_device = block;
    return d;
}

TEST(Reply, SuccessHeadersInOrderWithoutStatus)
{
    EXPECT_EQ(render(success("/media/hdd/movie/My Film.ts", "My Film.ts")),
              "Content-type: application/octet-stream\r\n"
              "Content-Disposition: attachment;filename=\"My Film.ts\"\r\n"
              "X-SendFile: /media/hdd/movie/My Film.ts\r\n"
              "\r\n");
}

TEST(Reply, BlockDeviceAndEmptyBaseName)
{
    // ".img" goes only into the download name; X-SendFile keeps the device path unchanged.
    EXPECT_EQ(render(success("/dev/sda", "sda", true)),
              "Content-type: application/octet-stream\r\n"
              "Content-Disposition: attachment;filename=\"sda.img\"\r\n"
              "X-SendFile: /dev/sda\r\n"
              "\r\n");
    // A path ending in '/' with an empty base name still gives an empty quoted name.
    EXPECT_EQ(render(success("/tmp/dir/", "")), "Content-type: application/octet-stream\r\n"
                                                "Content-Disposition: attachment;filename=\"\"\r\n"
                                                "X-SendFile: /tmp/dir/\r\n"
                                                "\r\n");
}

TEST(Reply, FailureIsOneStatusLine)
{
    const std::pair<unsigned, const char *> rows[] = {
        {400, "Status: 400 Bad Request\r\n\r\n"},
        {403, "Status: 403 Forbidden\r\n\r\n"},
        {404, "Status: 404 Not Found\r\n\r\n"},
        {500, "Status: 500 Internal Server Error\r\n\r\n"},
    };
    for (const auto &row : rows) {
        filegate::Decision d;
        d.status = row.first;
        // A path is set to show that failure replies leave it out.
        d.path = "/ignored";
        EXPECT_EQ(render(d), row.second);
    }
}

// A '"' or '\' in the base name must not end or bend the quoted file name;
// the path for the web server stays as it is.
TEST(Reply, QuotesAndBackslashesAreEscapedInFileNameOnly)
{
    EXPECT_EQ(render(success("/tmp/a\"b\\c.ts", "a\"b\\c.ts")),
              "Content-type: application/octet-stream\r\n"
              "Content-Disposition: attachment;filename=\"a\\\"b\\\\c.ts\"\r\n"
              "X-SendFile: /tmp/a\"b\\c.ts\r\n"
              "\r\n");
    // Each of the three characters gains a backslash, so three bytes become six.
    EXPECT_EQ(filegate::quoted_string_body("\"\"\\"), "\\\"\\\"\\\\");
}

TEST(Reply, PercentInPathIsWrittenLiterally)
{
    // "%s" and "%n" appear verbatim in both headers, so the path is not taken as a format string.
    EXPECT_EQ(render(success("/tmp/100%s%n.ts", "100%s%n.ts")),
              "Content-type: application/octet-stream\r\n"
              "Content-Disposition: attachment;filename=\"100%s%n.ts\"\r\n"
              "X-SendFile: /tmp/100%s%n.ts\r\n"
              "\r\n");
}

} // namespace
