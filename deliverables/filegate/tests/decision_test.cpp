// The request decision over real files and directories.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include "decision.hpp"
#include "support.hpp"

using filegate::decide;
using filegate::Decision;
using filegate::Request;

namespace
{

Decision ask(const std::string &query)
{
    Request r;
    r.script_name = "/sendfile/";
    r.query_string = query.c_str();
    return decide(r);
}

class DecisionTest : public ::testing::Test
{
  protected:
    fgtest::TempDir dir;
    std::string file = dir.write("movie.ts", "data");
};

TEST_F(DecisionTest, ServesAReadableFile)
{
    Decision d = ask("filename=" + file);
    EXPECT_EQ(d.status, 200u);
    EXPECT_EQ(d.path, file);
    EXPECT_EQ(d.base_name, "movie.ts");
    EXPECT_FALSE(d.block_device);
}

TEST_F(DecisionTest, ScriptNameMustBeExact)
{
    std::string q = "filename=" + file;
    for (const char *name : {"/sendfile", "/sendfile/x", "/sendfile//", "/SENDFILE/", ""}) {
        Request r{name, q.c_str(), nullptr};
        EXPECT_EQ(decide(r).status, 400u) << name;
    }
    Request missing{nullptr, q.c_str(), nullptr};
    EXPECT_EQ(decide(missing).status, 400u);
}

TEST_F(DecisionTest, QueryFallsBackToRequestUri)
{
    // Every '/' of the path written as %2F and as %2f.
    std::string upper, lower;
    for (char c : file) {
        upper += c == '/' ? std::string("%2F") : std::string(1, c);
        lower += c == '/' ? std::string("%2f") : std::string(1, c);
    }
    upper = "/sendfile/?filename=" + upper;
    lower = "/sendfile/?filename=" + lower;
    for (const std::string &uri : {upper, lower}) {
        Request empty{"/sendfile/", "", uri.c_str()};
        EXPECT_EQ(decide(empty).path, file) << uri;
        Request absent{"/sendfile/", nullptr, uri.c_str()};
        EXPECT_EQ(decide(absent).path, file) << uri;
    }
    // Only the first '?' separates; a later one belongs to the query.
    std::string q = dir.write("a?b", "x");
    std::string uri = "/sendfile/?filename=" + q;
    Request with_mark{"/sendfile/", nullptr, uri.c_str()};
    EXPECT_EQ(decide(with_mark).path, q);
    // A non-empty QUERY_STRING wins over REQUEST_URI.
    std::string qs = "filename=" + file;
    Request both{"/sendfile/", qs.c_str(), "/sendfile/?filename=/nonexistent"};
    EXPECT_EQ(decide(both).status, 200u);
}

TEST_F(DecisionTest, NoQueryIsBadRequest)
{
    const Request cases[] = {
        {"/sendfile/", nullptr, nullptr},       {"/sendfile/", "", nullptr},
        {"/sendfile/", "", "/sendfile/"},       {"/sendfile/", "", "/sendfile/?"},
        {"/sendfile/", nullptr, "/sendfile/?"},
    };
    for (const Request &r : cases)
        EXPECT_EQ(decide(r).status, 400u) << (r.request_uri ? r.request_uri : "(none)");
}

TEST_F(DecisionTest, TokensAreTakenInOrder)
{
    // Other names are skipped, the first filename decides, later tokens
    // (even malformed ones) are never looked at.
    EXPECT_EQ(ask("a=1&filename=" + file + ";b").status, 200u);
    EXPECT_EQ(ask("filename=" + file + "&filename=/nonexistent").status, 200u);
    EXPECT_EQ(ask("filename=/nonexistent&filename=" + file).status, 404u);
    // A token without '=' before the filename is a bad request.
    EXPECT_EQ(ask("x&filename=" + file).status, 400u);
    // Runs of separators count as one.
    EXPECT_EQ(ask("&&;;a=1;&;filename=" + file + "&;").status, 200u);
    // Empty values are skipped; nothing usable at all is a bad request.
    EXPECT_EQ(ask("filename=&filename=" + file).path, file);
    EXPECT_EQ(ask("filename=").status, 400u);
    EXPECT_EQ(ask("a=1&b=2").status, 400u);
    EXPECT_EQ(ask("&;&").status, 400u);
    // The name must be exactly "filename".
    EXPECT_EQ(ask("Filename=" + file).status, 400u);
    EXPECT_EQ(ask("filenames=" + file).status, 400u);
    EXPECT_EQ(ask("file=" + file).status, 400u);
}

TEST_F(DecisionTest, ValueMustBeAbsolute)
{
    EXPECT_EQ(ask("filename=tmp/a").status, 400u);
    EXPECT_EQ(ask("filename=.." + file).status, 400u);
    // '=' after the first belongs to the value.
    EXPECT_EQ(ask("filename==" + file).status, 400u);
}

TEST_F(DecisionTest, NameAndValueAreDecodedTogether)
{
    EXPECT_EQ(ask("%66ilename=" + file).status, 200u);
    EXPECT_EQ(ask("filename%3D" + file).status, 200u);
    // An escaped '=' inside the name splits there: name "file", skipped.
    EXPECT_EQ(ask("file%3Dname=" + file).status, 400u);
    EXPECT_EQ(ask("file%3Dname=" + file + "&filename=" + file).status, 200u);
}

TEST_F(DecisionTest, PlusIsSpaceAndEscapedPlusIsPlus)
{
    std::string spaced = dir.write("my file.ts", "x");
    std::string plussed = dir.write("my+file.ts", "y");
    Decision d = ask("filename=" + dir.path() + "/my+file.ts");
    EXPECT_EQ(d.path, spaced);
    EXPECT_EQ(d.base_name, "my file.ts");
    EXPECT_EQ(ask("filename=" + dir.path() + "/my%2Bfile.ts").path, plussed);
    EXPECT_EQ(ask("filename=" + dir.path() + "/my%20file.ts").path, spaced);
}

TEST(PercentDecode, OddRules)
{
    struct Case {
        const char *in;
        const char *out;
    } cases[] = {
        {"abc", "abc"},    {"%41%62", "Ab"}, {"%4a%4A%6f", "JJo"},
        {"%2f%2F", "//"},  {"%4x1", "A"}, // a non-digit inside an escape is dropped
        {"%%41", "A"},                    // so is a second '%'
        {"%z%z41b", "Ab"},                // the escape waits on for its two digits
        {"a+b", "a b"},    {"%2B", "+"},     {"%E2%82%AC", "\xe2\x82\xac"},
    };
    for (const Case &c : cases) {
        std::string t = c.in;
        EXPECT_TRUE(filegate::percent_decode(t)) << c.in;
        EXPECT_EQ(t, c.out) << c.in;
    }
    for (const char *open : {"%", "%2", "abc%", "%4x", "%%", "%41%"}) {
        std::string t = open;
        EXPECT_FALSE(filegate::percent_decode(t)) << open;
    }
}

TEST_F(DecisionTest, UnfinishedEscapeIsBadRequest)
{
    EXPECT_EQ(ask("filename=/tmp/a%2").status, 400u);
    EXPECT_EQ(ask("filename=" + file + "%").status, 400u);
    // Even in a token that would otherwise be skipped.
    EXPECT_EQ(ask("a=%4&filename=" + file).status, 400u);
    // An escape does not run across a separator.
    EXPECT_EQ(ask("a=%4&1filename=" + file).status, 400u);
}

TEST_F(DecisionTest, MissingFileIsNotFound)
{
    EXPECT_EQ(ask("filename=" + dir.path() + "/absent").status, 404u);
    EXPECT_EQ(ask("filename=" + dir.path() + "/no/such/dir").status, 404u);
}

TEST_F(DecisionTest, PathThroughAFileIsInternalError)
{
    EXPECT_EQ(ask("filename=" + file + "/inside").status, 500u); // ENOTDIR
}

TEST_F(DecisionTest, DirectoryWithTrailingSlashHasEmptyBaseName)
{
    std::string sub = dir.mkdir("dir");
    Decision d = ask("filename=" + sub + "/");
    EXPECT_EQ(d.status, 200u);
    EXPECT_EQ(d.path, sub + "/");
    EXPECT_EQ(d.base_name, "");
    EXPECT_EQ(ask("filename=" + sub).base_name, "dir");
    EXPECT_EQ(ask("filename=/").base_name, "");
}

// Runs decide() as a user that cannot read root's private files: as
// 'nobody' in a child when the test runs as root, directly otherwise.
// Returns 0 when that cannot be arranged.
unsigned status_as_unprivileged(const std::string &query)
{
    if (geteuid() != 0)
        return ask(query).status;
    const passwd *pw = getpwnam("nobody");
    if (!pw)
        return 0;
    pid_t child = fork();
    if (child == 0) {
        if (setgid(pw->pw_gid) != 0 || setuid(pw->pw_uid) != 0)
            _exit(0);
        unsigned status = ask(query).status; // 403 leaves as 43
        _exit(static_cast<int>(status / 100 * 10 + status % 10));
    }
    int st = 0;
    waitpid(child, &st, 0);
    unsigned code = WIFEXITED(st) ? static_cast<unsigned>(WEXITSTATUS(st)) : 0;
    return code / 10 * 100 + code % 10;
}

TEST_F(DecisionTest, UnreadableFileIsForbidden)
{
    std::string secret = dir.write("secret", "x", 0000);
    std::string closed_dir = dir.mkdir("closed", 0700);
    dir.write("closed/inner", "x", 0644);
    if (geteuid() == 0 && !getpwnam("nobody"))
        GTEST_SKIP() << "running as root and there is no user 'nobody' to drop to";
    unsigned no_access = status_as_unprivileged("filename=" + secret);
    if (no_access == 0)
        GTEST_SKIP() << "could not drop privileges to 'nobody'";
    EXPECT_EQ(no_access, 403u);                                                   // access() fails
    EXPECT_EQ(status_as_unprivileged("filename=" + closed_dir + "/inner"), 403u); // stat: EACCES
    EXPECT_EQ(status_as_unprivileged("filename=" + file), 200u); // the same user can read others
}

// A block device path: a node made here, else any one in /dev.
std::string block_device(const fgtest::TempDir &dir)
{
    std::string node = dir.path() + "/sdz";
    if (mknod(node.c_str(), S_IFBLK | 0600, makedev(7, 0)) == 0)
        return node;
    if (DIR *d = opendir("/dev")) {
        while (dirent *e = readdir(d)) {
            std::string p = std::string("/dev/") + e->d_name;
            struct stat st;
            if (stat(p.c_str(), &st) == 0 && S_ISBLK(st.st_mode) && access(p.c_str(), R_OK) == 0) {
                closedir(d);
                return p;
            }
        }
        closedir(d);
    }
    return "";
}

TEST_F(DecisionTest, BlockDeviceGetsImgSuffix)
{
    std::string dev = block_device(dir);
    if (dev.empty())
        GTEST_SKIP() << "cannot create a block device node here and /dev has none readable";
    Decision d = ask("filename=" + dev);
    EXPECT_EQ(d.status, 200u);
    EXPECT_TRUE(d.block_device);
    EXPECT_EQ(d.base_name, dev.substr(dev.rfind('/') + 1));
}

// Control bytes in the path would be written raw into the reply headers.
TEST_F(DecisionTest, ControlBytesInPathAreRejected)
{
    std::string crlf = dir.write("a\r\nX-Injected: 1", "x");
    std::string tab = dir.write("a\tb", "x");
    EXPECT_EQ(ask("filename=" + dir.path() + "/a%0D%0AX-Injected:%201").status, 400u);
    EXPECT_EQ(ask("filename=" + dir.path() + "/a%09b").status, 400u);
    for (int c : {0x01, 0x0a, 0x0d, 0x1b, 0x1f, 0x7f}) {
        char esc[8];
        std::snprintf(esc, sizeof esc, "%%%02X", c);
        EXPECT_EQ(ask("filename=" + dir.path() + "/x" + esc).status, 400u) << esc;
    }
    // Raw control bytes in the query are caught the same way.
    EXPECT_EQ(ask("filename=" + tab).status, 400u);
    // Bytes from 0x80 up are not control bytes: such names are served.
    std::string high = dir.write("caf\xc3\xa9\xff", "x");
    EXPECT_EQ(ask("filename=" + dir.path() + "/caf%C3%A9%FF").path, high);
}

// "%00" would cut the path short: "/etc/passwd%00.jpg" is not /etc/passwd.
TEST_F(DecisionTest, EscapedNulIsRejected)
{
    EXPECT_EQ(ask("filename=" + file + "%00.jpg").status, 400u);
    EXPECT_EQ(ask("filename=" + file + "%00").status, 400u);
    EXPECT_EQ(ask("filename=%00" + file).status, 400u);
    // A NUL in the name ends the token before its '=', as in C.
    EXPECT_EQ(ask("filename%00x=" + file).status, 400u);
    // In the value of another parameter it does no harm.
    EXPECT_EQ(ask("a=%00&filename=" + file).status, 200u);
}

} // namespace
