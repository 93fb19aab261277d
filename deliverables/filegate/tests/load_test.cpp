// A bounded burst of concurrent downloads through lighttpd: every valid
// request gets its file, every request for a missing one gets 404.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <atomic>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <thread>
#include <unistd.h>

#include "support.hpp"

namespace
{

// Total across all threads; with six targets, index i asks for targets[i % 6], so 10000 = 6 * 1666
// + 4 gives the first four targets 1667 requests each and the last two 1666.
constexpr int kRequests = 10000;
constexpr int kConnections = 32;

// One keep-alive HTTP/1.1 connection to 127.0.0.1.
class Connection
{
  public:
    // fd_ starts at -1, so the first get opens the socket.
    explicit Connection(int port) : port_(port) {}
    ~Connection() { drop(); }

    struct Reply {
        int status = 0;
        std::string body;
    };

    // Sends one GET and reads the reply. A connection that the server closed
    // while idle is reopened once; any other failure gives status 0.
    Reply get(const std::string &target)
    {
        // A second pass happens only when a reused socket gave status 0 without a single byte,
        // which is how an idle keep-alive close looks. A fresh connection that fails, or a reply
        // cut off after some bytes, is returned as it is rather than retried.
        for (int attempt = 0; attempt < 2; ++attempt) {
            // Taken before exchange, because a failing exchange calls drop and sets fd_ back to
            // -1.
            bool reused = fd_ >= 0;
            if (!reused && !connect_now())
                return {};
            bool got_any = false;
            Reply r = exchange(target, got_any);
            if (r.status != 0 || !reused || got_any)
                return r;
            ++reopened;
        }
        return {};
    }

    int reopened = 0;

  private:
    bool connect_now()
    {
        fd_ = socket(AF_INET, SOCK_STREAM, 0);
        // A 20 s receive timeout makes a stalled server end recv with an error, which fill reports
        // as failure, instead of hanging the thread.
        timeval tv{20, 0};
        setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<uint16_t>(port_));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (connect(fd_, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0) {
            drop();
            return false;
        }
        return true;
    }

    void drop()
    {
        if (fd_ >= 0)
            close(fd_);
        fd_ = -1;
        buf_.clear();
    }

    // One recv of up to 64 KiB is appended to buf_. It returns false on EOF, on an error or on the
    // timeout. got_any is set as soon as any byte arrives.
    bool fill(bool &got_any)
    {
        char chunk[65536];
        ssize_t n = recv(fd_, chunk, sizeof chunk, 0);
        if (n <= 0)
            return false;
        got_any = true;
        buf_.append(chunk, static_cast<size_t>(n));
        return true;
    }

    Reply exchange(const std::string &target, bool &got_any)
    {
        std::string req = "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
        // MSG_NOSIGNAL turns a write to a socket the server has closed into an error return
        // instead of a SIGPIPE that would end the test process; a short send counts as failure.
        if (send(fd_, req.data(), req.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(req.size())) {
            drop();
            return {};
        }
        size_t end;
        // buf_ may already hold this reply's head, read in with the end of the previous body.
        while ((end = buf_.find("\r\n\r\n")) == std::string::npos) {
            if (!fill(got_any)) {
                drop();
                return {};
            }
        }
        // The head keeps the CRLF of its last line so every line ends in one. Example: "HTTP/1.1
        // 404 X\r\n\r\n" gives end 14 and a 16-byte head. The header loop then stops at once and
        // leaves length 0.
        std::string head = buf_.substr(0, end + 2);
        buf_.erase(0, end + 4);
        Reply r;
        // atoi stops at the space before the reason phrase.
        r.status = head.compare(0, 9, "HTTP/1.1 ") == 0 ? std::atoi(head.c_str() + 9) : 0;
        size_t length = 0;
        bool closing = false;
        size_t pos = head.find("\r\n");
        while (pos + 2 < head.size()) {
            size_t next = head.find("\r\n", pos + 2);
            std::string line = head.substr(pos + 2, next - pos - 2);
            // Only the name part up to the colon is lowered, so header names match in any case.
            for (size_t i = 0; i < line.size() && line[i] != ':'; ++i)
                line[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(line[i])));
            if (line.compare(0, 15, "content-length:") == 0)
                length = std::strtoul(line.c_str() + 15, nullptr, 10);
            if (line.compare(0, 11, "connection:") == 0 && line.find("close") != std::string::npos)
                closing = true;
            pos = next;
        }
        while (buf_.size() < length) {
            if (!fill(got_any)) {
                drop();
                return {};
            }
        }
        r.body = buf_.substr(0, length);
        buf_.erase(0, length);
        // Dropping here makes the next get open a fresh socket, so it is not counted as a
        // reconnect.
        if (closing)
            drop();
        return r;
    }

    int port_;
    int fd_ = -1;
    std::string buf_;
};

TEST(Load, BurstOfConcurrentDownloadsLosesNothing)
{
    fgtest::TempDir files;
    fgtest::Lighttpd server;
    ASSERT_TRUE(server.running());

    struct Target {
        std::string url;
        int status;
        std::string body;
    };
    std::vector<Target> targets;
    // The sizes cover an empty file, one page, 17 bytes past fill's 64 KiB chunk, and a body that
    // needs several recv calls.
    const size_t sizes[] = {0, 1, 4096, 65536 + 17, 300000};
    for (size_t i = 0; i < sizeof sizes / sizeof sizes[0]; ++i) {
        // The seed is the index, so each file has its own content.
        std::string content = fgtest::random_bytes(sizes[i], static_cast<unsigned>(i));
        std::string path = files.write("file" + std::to_string(i), content);
        targets.push_back({"/sendfile/?filename=" + path, 200, content});
    }
    targets.push_back({"/sendfile/?filename=" + files.path() + "/missing", 404, ""});

    std::atomic<int> next{0};
    std::atomic<int> good{0};
    std::atomic<int> reopened{0};
    // Each thread writes only its own slot, so no lock is needed; only the first mismatch per
    // thread is kept.
    std::vector<std::string> errors(kConnections);
    std::vector<std::thread> threads;
    for (int t = 0; t < kConnections; ++t) {
        threads.emplace_back([&, t] {
            Connection c(server.port());
            int i;
            // Each fetch-add hands out a distinct index, so exactly kRequests gets are made across
            // all threads.
            while ((i = next++) < kRequests) {
                const Target &want = targets[static_cast<size_t>(i) % targets.size()];
                Connection::Reply r = c.get(want.url);
                if (r.status == want.status && r.body == want.body)
                    ++good;
                else if (errors[t].empty())
                    errors[t] = want.url + " -> " + std::to_string(r.status) + ", " +
                                std::to_string(r.body.size()) + " bytes";
            }
            reopened += c.reopened;
        });
    }
    for (std::thread &th : threads)
        th.join();
    for (const std::string &e : errors)
        EXPECT_EQ(e, "");
    EXPECT_EQ(good.load(), kRequests);
    // Reconnects are printed, not asserted.
    std::cout << "reconnects after idle close: " << reopened.load() << "\n";
    if (HasFailure())
        std::cerr << server.log();
}

} // namespace
