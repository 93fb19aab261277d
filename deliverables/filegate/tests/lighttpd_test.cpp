// filegate behind a real lighttpd: what a client downloading through
// "/sendfile/" gets.
#include <gtest/gtest.h>

#include <memory>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include "support.hpp"

namespace
{

// One lighttpd and one file directory serve the whole suite. SetUp stops each test at once if the
// server is down, and TearDown prints lighttpd's error log only after a failure.
class LighttpdTest : public ::testing::Test
{
  protected:
    static void SetUpTestSuite()
    {
        files_ = std::make_unique<fgtest::TempDir>();
        server_ = std::make_unique<fgtest::Lighttpd>();
    }
    static void TearDownTestSuite()
    {
        server_.reset();
        files_.reset();
    }
    void SetUp() override { ASSERT_TRUE(server_->running()) << "lighttpd did not start"; }
    void TearDown() override
    {
        if (HasFailure())
            std::cerr << "lighttpd error log:\n" << server_->log();
    }

    // The query goes out as written, so '+' and percent escapes reach filegate untouched; download
    // url-encodes the path first.
    static fgtest::HttpReply get(const std::string &query)
    {
        return fgtest::curl_get(server_->port(), "/sendfile/?" + query);
    }
    static fgtest::HttpReply download(const std::string &path)
    {
        return get("filename=" + fgtest::url_encode(path));
    }

    static std::unique_ptr<fgtest::TempDir> files_;
    static std::unique_ptr<fgtest::Lighttpd> server_;
};

std::unique_ptr<fgtest::TempDir> LighttpdTest::files_;
std::unique_ptr<fgtest::Lighttpd> LighttpdTest::server_;

TEST_F(LighttpdTest, DownloadsAreTheFilesByteForByte)
{
    // The cases cover an empty file, 3 MiB of random data, a UTF-8 name, a name with quotes and
    // backslashes, and a name with a literal '%'.
    struct Case {
        std::string name;
        std::string content;
        std::string disposition;
    } cases[] = {
        {"empty.bin", "", "attachment;filename=\"empty.bin\""},
        {"note.txt", "hello\n", "attachment;filename=\"note.txt\""},
        {"random.ts", fgtest::random_bytes(3 << 20, 1), "attachment;filename=\"random.ts\""},
        {"caf\xc3\xa9 \xe2\x82\xac.ts", fgtest::random_bytes(5000, 2),
         "attachment;filename=\"caf\xc3\xa9 \xe2\x82\xac.ts\""},
        {"say \"hi\" \\o.ts", "q", "attachment;filename=\"say \\\"hi\\\" \\\\o.ts\""},
        {"100%.txt", "percent", "attachment;filename=\"100%.txt\""},
    };
    for (const Case &c : cases) {
        std::string path = files_->write(c.name, c.content);
        fgtest::HttpReply r = download(path);
        EXPECT_EQ(r.status, 200) << c.name;
        // Comparing inside EXPECT_TRUE keeps a mismatch of megabytes out of the output; only the
        // size is printed.
        EXPECT_TRUE(r.body == c.content) << c.name << ": " << r.body.size() << " bytes";
        EXPECT_EQ(r.headers["content-disposition"], c.disposition) << c.name;
        EXPECT_EQ(r.headers["content-type"], "application/octet-stream") << c.name;
        EXPECT_EQ(r.headers["content-length"], std::to_string(c.content.size())) << c.name;
        // lighttpd consumes X-SendFile and sends the file body in its place.
        EXPECT_EQ(r.headers.count("x-sendfile"), 0u) << "lighttpd must not pass it on";
    }
}

TEST_F(LighttpdTest, PlusInQueryIsSpace)
{
    std::string spaced = files_->write("my film.ts", "spaced");
    files_->write("my+film.ts", "plussed");
    fgtest::HttpReply r = get("filename=" + files_->path() + "/my+film.ts");
    // filegate turns '+' into a space, so "my film.ts" is served, not "my+film.ts".
    EXPECT_EQ(r.body, "spaced");
    EXPECT_EQ(r.headers["content-disposition"], "attachment;filename=\"my film.ts\"");
    EXPECT_EQ(get("filename=" + files_->path() + "/my%2Bfilm.ts").body, "plussed");
}

TEST_F(LighttpdTest, FailureStatusesReachTheClient)
{
    std::string f = files_->write("plain", "x");
    EXPECT_EQ(download(files_->path() + "/missing").status, 404);
    EXPECT_EQ(download(f + "/below").status, 500);
    EXPECT_EQ(get("filename=relative/path").status, 400);
    // filegate decodes %25 back to '%' and asks for a file ending in "%2", which does not exist.
    EXPECT_EQ(get("filename=" + f + "%2").status, 404); // lighttpd sends the '%' on as %25
    // A token without '=' ahead of filename is a bad request.
    EXPECT_EQ(get("x&filename=" + f).status, 400);
    EXPECT_EQ(fgtest::curl_get(server_->port(), "/sendfile/").status, 400);
    EXPECT_EQ(get("filename=" + f + "%00.jpg").status, 400);
    EXPECT_EQ(get("filename=" + f + "%0D%0AX-Evil:%201").status, 400);
    // A failure has no body from filegate; lighttpd adds none either.
    EXPECT_EQ(download(files_->path() + "/missing").body, "");
}

TEST_F(LighttpdTest, UnprivilegedResponderCannotReadRootFiles)
{
    // Only as root does the server's responder run as a user other than the owner of these files.
    if (geteuid() != 0)
        GTEST_SKIP() << "the server runs as the test's own user";
    std::string secret = files_->write("root-only", "secret", 0600);
    fgtest::HttpReply r = download(secret);
    EXPECT_EQ(r.status, 403);
    EXPECT_EQ(r.body.find("secret"), std::string::npos);
    EXPECT_EQ(download("/etc/shadow").status, 403);
}

// lighttpd url-decodes the X-SendFile value and then insists on valid
// UTF-8. These cases record what that means for downloads.
TEST_F(LighttpdTest, PercentEscapesInFileNamesAreDecodedByLighttpd)
{
    files_->write("aA", "the other file");
    std::string literal = files_->write("a%41", "the requested file");
    fgtest::HttpReply r = download(literal);
    EXPECT_EQ(r.status, 200);
    // The disposition carries filegate's own name, "a%41", while lighttpd decodes the X-SendFile
    // value to ".../aA".
    EXPECT_EQ(r.headers["content-disposition"], "attachment;filename=\"a%41\"");
    EXPECT_EQ(r.body, "the other file"); // served "aA", not "a%41"
    std::string alone = files_->write("b%42", "x");
    // No file "bB" exists, so lighttpd cannot find what it looks for.
    EXPECT_EQ(download(alone).status, 404); // looks for "bB"
}

TEST_F(LighttpdTest, NonUtf8FileNamesCannotBeDownloaded)
{
    std::string raw = files_->write("n\xff.ts", "x");
    // lighttpd itself turns the request away; filegate never sees it.
    EXPECT_EQ(download(raw).status, 400);
    // A name that only decodes to non-UTF-8 in lighttpd: filegate says yes,
    // lighttpd refuses the X-SendFile value.
    std::string escaped = files_->write("n%ff.ts", "x");
    EXPECT_EQ(download(escaped).status, 502);
}

// filegate offers a block device as "<name>.img", but lighttpd sends only
// regular files: the client gets 403 (the same holds for a directory).
TEST_F(LighttpdTest, LighttpdRefusesToSendBlockDevicesAndDirectories)
{
    std::string node = files_->path() + "/blk";
    // Creating a block device node needs privilege, so the test is skipped where mknod fails.
    if (mknod(node.c_str(), S_IFBLK | 0644, makedev(7, 0)) != 0)
        GTEST_SKIP() << "cannot create a block device node here";
    EXPECT_EQ(download(node).status, 403);
    // filegate answers 200 here, with an empty base name for the trailing slash; the 403 comes
    // from lighttpd.
    EXPECT_EQ(download(files_->mkdir("dir") + "/").status, 403);
}

// The other way to run filegate unprivileged: started by spawn-fcgi, with
// lighttpd only connecting to its socket.
TEST(LighttpdSpawnFcgi, ServesThroughExternallyStartedResponder)
{
    fgtest::TempDir files;
    fgtest::Lighttpd server(true);
    ASSERT_TRUE(server.running());
    std::string content = fgtest::random_bytes(100000, 7);
    std::string path = files.write("film.ts", content);
    fgtest::HttpReply r = fgtest::curl_get(server.port(), "/sendfile/?filename=" + path);
    EXPECT_EQ(r.status, 200) << server.log();
    EXPECT_TRUE(r.body == content);
    EXPECT_EQ(r.headers["content-disposition"], "attachment;filename=\"film.ts\"");
    if (geteuid() == 0) {
        std::string secret = files.write("secret", "x", 0600);
        EXPECT_EQ(fgtest::curl_get(server.port(), "/sendfile/?filename=" + secret).status, 403);
    }
}

TEST(LighttpdLifetime, StoppingTheServerStopsFilegate)
{
    std::string exe;
    {
        // The server lives only inside this block. Leaving the block stops lighttpd while the
        // filegate it started is still recorded in exe.
        fgtest::Lighttpd server;
        ASSERT_TRUE(server.running());
        exe = server.filegate_path();
        fgtest::TempDir d;
        std::string f = d.write("f", "x");
        EXPECT_EQ(fgtest::curl_get(server.port(), "/sendfile/?filename=" + f).status, 200);
        // One request has been served, so exactly one filegate process runs from that path.
        EXPECT_EQ(fgtest::processes_running(exe).size(), 1u);
    }
    // The responder may take a moment to exit, so this polls up to 200 times, 10 ms apart, for
    // about 2 seconds in all.
    for (int i = 0; i < 200 && !fgtest::processes_running(exe).empty(); ++i)
        usleep(10000);
    EXPECT_TRUE(fgtest::processes_running(exe).empty());
}

} // namespace
