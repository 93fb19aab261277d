// filegate as a process: the exact bytes it writes to a FastCGI client
// (cgi-fcgi), its request loop and its exit.
#include <gtest/gtest.h>

#include <grp.h>
#include <memory>
#include <pwd.h>
#include <unistd.h>

#include "support.hpp"

namespace
{

// filegate started by spawn-fcgi on a Unix socket, as 'nobody' when the test
// runs as root.
class FcgiTest : public ::testing::Test
{
  protected:
    // Copies the built binary into a suite-wide temp directory with mode 0755 and starts it
    // through spawn-fcgi on a socket of mode 0666 inside a run directory of mode 0777. As root,
    // the -u/-g switch to 'nobody' is added only when both that user and its group exist.
    static void SetUpTestSuite()
    {
        dir_ = std::make_unique<fgtest::TempDir>();
        std::string bin = dir_->write("filegate", fgtest::read_file(FILEGATE_BIN), 0755);
        std::string run_dir = dir_->mkdir("run", 0777);
        socket_ = run_dir + "/filegate.sock";
        std::vector<std::string> argv = {SPAWN_FCGI_PATH, "-n", "-s", socket_, "-M", "0666"};
        if (geteuid() == 0) {
            const passwd *pw = getpwnam("nobody");
            const group *gr = pw ? getgrgid(pw->pw_gid) : nullptr;
            if (pw && gr) {
                argv.insert(argv.end(), {"-u", "nobody", "-g", gr->gr_name});
                unprivileged_ = true;
            }
        } else {
            unprivileged_ = true;
        }
        argv.insert(argv.end(), {"--", bin});
        server_ = std::make_unique<fgtest::Process>(argv, std::vector<std::string>{}, -1,
                                                    dir_->path() + "/spawn.out");
        // Requests must not be sent before the responder listens on the socket.
        fgtest::wait_for_unix_socket(socket_, 5000);
    }

    static void TearDownTestSuite()
    {
        // The server goes first, before the directory holding its binary and socket is removed.
        server_.reset();
        dir_.reset();
    }

    // One request through cgi-fcgi with the given CGI parameters.
    static std::string ask(const std::vector<std::string> &params)
    {
        // cgi-fcgi receives the CGI parameters as its environment, and REQUEST_METHOD=GET is
        // always included. Its exit status must be 0, and its output is exactly what the responder
        // wrote.
        std::vector<std::string> env = {"REQUEST_METHOD=GET"};
        env.insert(env.end(), params.begin(), params.end());
        fgtest::Output o = fgtest::run({CGI_FCGI_PATH, "-bind", "-connect", socket_}, env);
        EXPECT_EQ(o.status, 0);
        return o.out;
    }

    static std::string ask_file(const std::string &query)
    {
        return ask({"SCRIPT_NAME=/sendfile/", "QUERY_STRING=" + query});
    }

    static std::unique_ptr<fgtest::TempDir> dir_;
    static std::unique_ptr<fgtest::Process> server_;
    static std::string socket_;
    // True when the responder is not root: either the test itself is unprivileged, or spawn-fcgi
    // was told to drop to 'nobody'.
    static bool unprivileged_;
    // Made fresh for each test, unlike dir_, which lives as long as the suite.
    fgtest::TempDir files;
};

std::unique_ptr<fgtest::TempDir> FcgiTest::dir_;
std::unique_ptr<fgtest::Process> FcgiTest::server_;
std::string FcgiTest::socket_;
bool FcgiTest::unprivileged_ = false;

TEST_F(FcgiTest, SuccessBytes)
{
    std::string f = files.write("my film.ts", "x");
    EXPECT_EQ(ask_file("filename=" + files.path() + "/my+film.ts"),
              "Content-type: application/octet-stream\r\n"
              "Content-Disposition: attachment;filename=\"my film.ts\"\r\n"
              "X-SendFile: " +
                  f + "\r\n\r\n");
}

TEST_F(FcgiTest, RequestUriFallbackAndQuotedName)
{
    // QUERY_STRING is sent empty, so the url-encoded path must come from REQUEST_URI. The expected
    // disposition puts a backslash before each '"' and '\'.
    std::string f = files.write("say \"hi\"\\.ts", "x");
    std::string uri = "/sendfile/?filename=" + fgtest::url_encode(f);
    EXPECT_EQ(ask({"SCRIPT_NAME=/sendfile/", "QUERY_STRING=", "REQUEST_URI=" + uri}),
              "Content-type: application/octet-stream\r\n"
              "Content-Disposition: attachment;filename=\"say \\\"hi\\\"\\\\.ts\"\r\n"
              "X-SendFile: " +
                  f + "\r\n\r\n");
}

TEST_F(FcgiTest, FailureBytes)
{
    std::string f = files.write("f", "x");
    EXPECT_EQ(ask({"SCRIPT_NAME=/sendfile", "QUERY_STRING=filename=" + f}),
              "Status: 400 Bad Request\r\n\r\n");
    EXPECT_EQ(ask({"SCRIPT_NAME=/sendfile/"}), "Status: 400 Bad Request\r\n\r\n");
    EXPECT_EQ(ask_file("filename=" + f + "%0D%0ASet-Cookie:%20a=b"),
              "Status: 400 Bad Request\r\n\r\n");
    EXPECT_EQ(ask_file("filename=" + f + "%00.jpg"), "Status: 400 Bad Request\r\n\r\n");
    EXPECT_EQ(ask_file("filename=" + files.path() + "/none"), "Status: 404 Not Found\r\n\r\n");
    EXPECT_EQ(ask_file("filename=" + f + "/x"), "Status: 500 Internal Server Error\r\n\r\n");
}

TEST_F(FcgiTest, UnreadableFileForbiddenToUnprivilegedResponder)
{
    if (!unprivileged_)
        GTEST_SKIP() << "no user 'nobody' to run filegate as";
    std::string f = files.write("private", "x", 0600);
    // Without root the responder runs as the test's own user, who owns the file, so mode 0600
    // would still let it read. Mode 0 makes access(R_OK) fail for the owner too.
    if (geteuid() != 0)
        ASSERT_EQ(chmod(f.c_str(), 0), 0);
    EXPECT_EQ(ask_file("filename=" + f), "Status: 403 Forbidden\r\n\r\n");
}

TEST_F(FcgiTest, LoopGoesOnAfterEveryKindOfReply)
{
    std::string f = files.write("f", "x");
    for (int i = 0; i < 20; ++i) {
        // "x" has no '=' and so gets a 400. Alternating it with a success 20 times shows that the
        // same process keeps accepting after either kind of reply.
        EXPECT_EQ(ask_file("x"), "Status: 400 Bad Request\r\n\r\n");
        EXPECT_NE(ask_file("filename=" + f).find("X-SendFile: " + f + "\r\n"), std::string::npos);
    }
}

TEST(FcgiProcess, ExitsWithZeroWhenAcceptFails)
{
    // Standard input is not a listening socket, so the first accept fails.
    fgtest::Process p({FILEGATE_BIN}, {});
    // main returns 0 once FCGX_Accept reports failure.
    EXPECT_EQ(p.wait(10000), 0);
}

} // namespace
