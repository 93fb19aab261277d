/*
 * Supplies the pieces filegate's tests run on: temporary directories that are made with mkdtemp
 * and removed recursively, forked child processes with redirected output that are stopped with
 * SIGTERM and then SIGKILL, and a lighttpd assembled inside its own TempDir. Lighttpd copies the
 * filegate binary and the shipped configuration into that directory and rewrites the
 * configuration's paths. When asked, it starts filegate under spawn-fcgi first, then starts
 * lighttpd on a free port and waits until that port accepts. run and curl_get sit on Process: curl
 * writes the status, headers and body into files, which are read once it exits.
 */
#include "support.hpp"

#include <arpa/inet.h>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <ftw.h>
#include <grp.h>
#include <netinet/in.h>
#include <pwd.h>
#include <random>
#include <sstream>
#include <stdexcept>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace fgtest
{

namespace
{

// errno is read only after the condition fails, so the message shows the cause from the call just
// made.
void check(bool ok, const std::string &what)
{
    if (!ok)
        throw std::runtime_error(what + ": " + std::strerror(errno));
}

// Children come before their directory under FTW_DEPTH, so remove finds each directory already
// empty.
int remove_entry(const char *path, const struct stat *, int, struct FTW *)
{
    return ::remove(path);
}

std::string replace_all(std::string text, const std::string &from, const std::string &to)
{
    // The search resumes after the inserted text, so a replacement that contains `from` is not
    // replaced again. Example: "/a" → "/a/b" in "/a" leaves "/a/b".
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

} // namespace

TempDir::TempDir()
{
    char tmpl[] = "/tmp/filegate-test-XXXXXX";
    check(mkdtemp(tmpl) != nullptr, "mkdtemp");
    path_ = tmpl;
    // Other users (the unprivileged server) must be able to look inside.
    check(chmod(path_.c_str(), 0755) == 0, "chmod");
}

TempDir::~TempDir()
{
    // FTW_PHYS removes symbolic links themselves instead of following them; errors are ignored
    // here.
    nftw(path_.c_str(), remove_entry, 16, FTW_DEPTH | FTW_PHYS);
}

std::string TempDir::write(const std::string &name, const std::string &content, mode_t mode) const
{
    std::string p = path_ + "/" + name;
    {
        std::ofstream f(p, std::ios::binary | std::ios::trunc);
        check(static_cast<bool>(f), "create " + p);
        f.write(content.data(), static_cast<std::streamsize>(content.size()));
    }
    // The explicit chmod sets the exact mode regardless of the umask; the stream's block has
    // closed the file first.
    check(chmod(p.c_str(), mode) == 0, "chmod " + p);
    return p;
}

std::string TempDir::mkdir(const std::string &name, mode_t mode) const
{
    std::string p = path_ + "/" + name;
    // An existing directory is accepted, and its mode is set again because mkdir's mode is masked
    // by the umask.
    check(::mkdir(p.c_str(), mode) == 0 || errno == EEXIST, "mkdir " + p);
    check(chmod(p.c_str(), mode) == 0, "chmod " + p);
    return p;
}

std::string read_file(const std::string &path)
{
    std::ifstream f(path, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

std::string random_bytes(size_t n, unsigned seed)
{
    // A fixed seed gives the same bytes on every run; each byte is the low 8 bits of one generator
    // output.
    std::mt19937 gen(seed);
    std::string s(n, '\0');
    for (char &c : s)
        c = static_cast<char>(gen() & 0xff);
    return s;
}

std::string url_encode(const std::string &s)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : s) {
        if (std::isalnum(c) || std::strchr("/._-", c)) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            // High nibble then low nibble, in upper case: '"' (0x22) becomes "%22".
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

Process::Process(const std::vector<std::string> &argv, const std::vector<std::string> &env,
                 int stdin_fd, const std::string &out_file)
{
    std::vector<char *> args;
    for (const std::string &a : argv)
        args.push_back(const_cast<char *>(a.c_str()));
    args.push_back(nullptr);
    pid_ = fork();
    check(pid_ >= 0, "fork");
    if (pid_ == 0) {
        // Exit code 126 marks a failed redirection and 127 a failed exec.
        int in = stdin_fd >= 0 ? stdin_fd : open("/dev/null", O_RDONLY);
        int out = out_file.empty() ? open("/dev/null", O_WRONLY)
                                   : open(out_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (in < 0 || out < 0)
            _exit(126);
        dup2(in, 0);
        dup2(out, 1);
        dup2(out, 2);
        for (const std::string &e : env)
            putenv(const_cast<char *>(e.c_str()));
        execv(args[0], args.data());
        // _exit skips the atexit handlers and stdio buffers copied from the parent.
        _exit(127);
    }
}

Process::~Process()
{
    stop();
}

Process::Process(Process &&other) noexcept : pid_(other.pid_)
{
    // The source forgets its pid, so its destructor leaves the child alone.
    other.pid_ = -1;
}

Process &Process::operator=(Process &&other) noexcept
{
    if (this != &other) {
        // The current child is stopped first, so assigning over a running Process does not leave
        // it behind.
        stop();
        pid_ = other.pid_;
        other.pid_ = -1;
    }
    return *this;
}

int Process::wait(int timeout_ms)
{
    if (pid_ < 0)
        return -1;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    int status = 0;
    for (;;) {
        // Polled every 5 ms; EINTR retries, other errors forget the pid and give -1.
        pid_t r = waitpid(pid_, &status, WNOHANG);
        if (r == pid_)
            break;
        if (r < 0 && errno != EINTR) {
            pid_ = -1;
            return -1;
        }
        if (std::chrono::steady_clock::now() > deadline) {
            stop();
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // Cleared once reaped, so stop() will not signal a pid that may since have been reused.
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void Process::stop()
{
    if (pid_ < 0)
        return;
    kill(pid_, SIGTERM);
    int status = 0;
    // SIGTERM is given 500 polls of 10 ms, about 5 s, then SIGKILL is followed by a blocking wait.
    for (int i = 0; i < 500; ++i) {
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    kill(pid_, SIGKILL);
    waitpid(pid_, &status, 0);
    pid_ = -1;
}

Output run(const std::vector<std::string> &argv, const std::vector<std::string> &env)
{
    TempDir dir;
    std::string out_file = dir.path() + "/out";
    // p is destroyed before dir, and the output is read while both still exist.
    Process p(argv, env, -1, out_file);
    Output o;
    o.status = p.wait(60000);
    o.out = read_file(out_file);
    return o;
}

int free_port()
{
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    check(fd >= 0, "socket");
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    // Binding port 0 lets the kernel choose a port. The socket is closed before returning, so
    // another process can take the port in between.
    bool ok = bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0 &&
              getsockname(fd, reinterpret_cast<sockaddr *>(&a), &len) == 0;
    close(fd);
    check(ok, "bind");
    return ntohs(a.sin_port);
}

bool wait_for_port(int port, int timeout_ms)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (std::chrono::steady_clock::now() < deadline) {
        int fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<uint16_t>(port));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bool ok = connect(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0;
        close(fd);
        if (ok)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

bool wait_for_unix_socket(const std::string &path, int timeout_ms)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    // A path that does not fit sun_path, including its NUL, fails at once.
    if (path.size() >= sizeof a.sun_path)
        return false;
    std::memcpy(a.sun_path, path.c_str(), path.size() + 1);
    while (std::chrono::steady_clock::now() < deadline) {
        int fd = socket(AF_UNIX, SOCK_STREAM, 0);
        bool ok = connect(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0;
        close(fd);
        if (ok)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

HttpReply curl_get(int port, const std::string &target)
{
    TempDir dir;
    std::string headers = dir.path() + "/headers";
    std::string body = dir.path() + "/body";
    // -g keeps brackets and braces literal, and --path-as-is keeps dot segments. -D and -o store
    // the headers and body in files, and -w prints only the status code on stdout for run to
    // capture.
    Output o = run({CURL_PATH, "-s", "-g", "--path-as-is", "-D", headers, "-o", body, "-w",
                    "%{http_code}", "http://127.0.0.1:" + std::to_string(port) + target});
    HttpReply r;
    // When curl gets no reply, it prints 000, which gives status 0.
    r.status = std::atoi(o.out.c_str());
    r.body = read_file(body);
    std::istringstream h(read_file(headers));
    std::string line;
    while (std::getline(h, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        size_t colon = line.find(':');
        // The status line has no colon and is skipped; a repeated header name keeps its last
        // value.
        if (colon == std::string::npos)
            continue;
        std::string name = line.substr(0, colon);
        for (char &c : name)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        size_t v = line.find_first_not_of(' ', colon + 1);
        r.headers[name] = v == std::string::npos ? "" : line.substr(v);
    }
    return r;
}

Lighttpd::Lighttpd(bool external)
{
    std::string bin = dir_.mkdir("bin");
    std::string run_dir = dir_.mkdir("run");
    std::string www = dir_.mkdir("www");
    dir_.write("www/index.html", "index\n");
    // The private copy gives this server's filegate its own path, for the configuration and for
    // processes_running.
    filegate_ = dir_.write("bin/filegate", read_file(FILEGATE_BIN), 0755);

    std::string user;
    std::vector<std::string> spawn_user;
    // Only root switches to nobody and its primary group. run_dir is handed over so that the
    // server can create the socket and the error log there.
    if (geteuid() == 0) {
        const passwd *pw = getpwnam("nobody");
        const group *gr = pw ? getgrgid(pw->pw_gid) : nullptr;
        if (pw && gr) {
            check(chown(run_dir.c_str(), pw->pw_uid, pw->pw_gid) == 0, "chown");
            user = "server.username = \"nobody\"\nserver.groupname = \"" +
                   std::string(gr->gr_name) + "\"\n";
            spawn_user = {"-u", "nobody", "-g", gr->gr_name, "-U", "nobody", "-G", gr->gr_name};
        }
    }
    error_log_ = run_dir + "/error.log";

    std::string gate = read_file(FILEGATE_CONF);
    gate = replace_all(gate, "/usr/bin/filegate", bin + "/filegate");
    gate = replace_all(gate, "/run/lighttpd/filegate.sock", run_dir + "/filegate.sock");
    if (external) {
        std::string::size_type line = gate.find("\"bin-path\"");
        check(line != std::string::npos, "no bin-path in " + std::string(FILEGATE_CONF));
        // With no newline before the match, rfind gives npos and npos + 1 wraps to 0, the start of
        // the text.
        line = gate.rfind('\n', line) + 1;
        // The whole "bin-path" line goes, including its newline, so lighttpd uses the socket that
        // spawn-fcgi made instead of starting filegate.
        gate.erase(line, gate.find('\n', line) + 1 - line);
        std::string socket = run_dir + "/filegate.sock";
        // -n keeps spawn-fcgi in the foreground, so the Process pid is the one that gets stopped.
        std::vector<std::string> argv = {SPAWN_FCGI_PATH, "-n", "-s", socket, "-M", "0660"};
        argv.insert(argv.end(), spawn_user.begin(), spawn_user.end());
        argv.insert(argv.end(), {"--", filegate_});
        responder_ = Process(argv, {}, -1, dir_.path() + "/spawn.out");
        wait_for_unix_socket(socket, 5000);
    }
    dir_.write("filegate.conf", gate);

    // A fresh port is tried up to five times, since another process may bind it before lighttpd
    // does; if all fail, port_ stays 0 and running() is false.
    for (int attempt = 0; attempt < 5 && port_ == 0; ++attempt) {
        int port = free_port();
        std::string conf =
            "server.document-root = \"" + www + "\"\n" + "server.bind = \"127.0.0.1\"\n" +
            "server.port = " + std::to_string(port) + "\n" + "server.errorlog = \"" + error_log_ +
            "\"\n" + user + "\ninclude \"" + dir_.path() + "/filegate.conf\"\n";
        std::string conf_path = dir_.write("lighttpd.conf", conf);
        server_ =
            Process({LIGHTTPD_PATH, "-D", "-f", conf_path}, {}, -1, dir_.path() + "/lighttpd.out");
        if (wait_for_port(port, 5000))
            port_ = port;
        else
            server_.stop();
    }
}

Lighttpd::~Lighttpd()
{
    // lighttpd is stopped before the FastCGI responder it talks to.
    server_.stop();
    responder_.stop();
}

std::vector<pid_t> processes_running(const std::string &exe)
{
    std::vector<pid_t> found;
    DIR *proc = opendir("/proc");
    if (!proc)
        return found;
    // Only numeric /proc entries are processes; unreadable exe links, such as other users' or
    // already ended processes, are skipped.
    while (dirent *e = readdir(proc)) {
        pid_t pid = std::atoi(e->d_name);
        if (pid <= 0)
            continue;
        char target[4096];
        std::string link = std::string("/proc/") + e->d_name + "/exe";
        ssize_t n = readlink(link.c_str(), target, sizeof target - 1);
        if (n <= 0)
            continue;
        // readlink does not add a NUL, so one is written after the n bytes.
        target[n] = '\0';
        // A deleted executable shows as "<path> (deleted)".
        if (std::string(target).compare(0, exe.size(), exe) == 0)
            found.push_back(pid);
    }
    closedir(proc);
    return found;
}

} // namespace fgtest
