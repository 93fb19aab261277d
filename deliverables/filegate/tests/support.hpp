// Helpers for filegate's tests: temporary trees, child processes and a
// lighttpd with filegate behind it on 127.0.0.1.
#pragma once

#include <map>
#include <string>
#include <sys/types.h>
#include <vector>

namespace fgtest
{

// A directory under /tmp, removed with all its content on destruction.
class TempDir
{
  public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir &) = delete;
    TempDir &operator=(const TempDir &) = delete;

    const std::string &path() const { return path_; }
    // Creates (or replaces) a file below the directory and returns its path.
    std::string write(const std::string &name, const std::string &content,
                      mode_t mode = 0644) const;
    std::string mkdir(const std::string &name, mode_t mode = 0755) const;

  private:
    std::string path_;
};

std::string read_file(const std::string &path);
std::string random_bytes(size_t n, unsigned seed);

// Percent-encodes every byte outside [A-Za-z0-9/._-].
std::string url_encode(const std::string &s);

// A child process, sent SIGTERM and reaped on destruction unless waited for.
class Process
{
  public:
    Process() = default;
    // Runs argv[0] (a full path) with the given environment (empty: inherit),
    // stdin from stdin_fd (-1: /dev/null), stdout and stderr into out_file
    // (empty: /dev/null).
    Process(const std::vector<std::string> &argv, const std::vector<std::string> &env,
            int stdin_fd = -1, const std::string &out_file = "");
    ~Process();
    Process(Process &&other) noexcept;
    Process &operator=(Process &&other) noexcept;

    pid_t pid() const { return pid_; }
    // Waits up to timeout_ms for the exit; returns the exit status, or -1 when
    // the process had to be killed or died by a signal.
    int wait(int timeout_ms = 10000);
    void stop();

  private:
    pid_t pid_ = -1;
};

struct Output {
    int status = -1;
    std::string out;
};

// Runs a command to its end and returns its exit status and standard output.
Output run(const std::vector<std::string> &argv, const std::vector<std::string> &env = {});

// A TCP port on 127.0.0.1 that nothing listens on just now.
int free_port();
bool wait_for_port(int port, int timeout_ms);
// Waits until a Unix stream socket accepts connections (its file appears at
// bind, before the server listens).
bool wait_for_unix_socket(const std::string &path, int timeout_ms);

struct HttpReply {
    int status = 0;
    std::map<std::string, std::string> headers; // names in lower case
    std::string body;
};

// Downloads with curl; the request target goes out exactly as given.
HttpReply curl_get(int port, const std::string &target);

// lighttpd on 127.0.0.1 with the box's filegate configuration included, its
// paths pointed into a private directory. Runs as 'nobody' when started by
// root, so filegate runs unprivileged as on the box. With external set,
// filegate is started beforehand by spawn-fcgi (as 'nobody' too) and the
// configuration's "bin-path" line is left out.
class Lighttpd
{
  public:
    explicit Lighttpd(bool external = false);
    ~Lighttpd();
    int port() const { return port_; }
    bool running() const { return port_ > 0; }
    const std::string &error_log() const { return error_log_; }
    std::string log() const { return read_file(error_log_); }
    // The filegate binary that this server starts.
    const std::string &filegate_path() const { return filegate_; }

  private:
    TempDir dir_;
    Process responder_;
    Process server_;
    int port_ = 0;
    std::string error_log_;
    std::string filegate_;
};

// Processes whose executable is the given file.
std::vector<pid_t> processes_running(const std::string &exe);

} // namespace fgtest
