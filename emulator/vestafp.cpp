// vestafp: the box's front panel for the emulated box. Runs basemod and the
// panelmcu driver on the simulated kernel and microcontroller, and serves
// their proc entries and the panel's keys on a Unix socket, one command per
// line:
//
//   get <entry>           -> "ok <value>"  (value of /proc/fp/<entry>, line ends as \n)
//   set <entry> <value>   -> "ok" | "error <errno>"
//   press power           -> "ok"          (the front-panel key, pressed and released)
//   poweroff              -> "ok powered_off=<0|1>" (the kernel's power-off sequence)
//   panel                 -> "ok rtc=<seconds> powered_off=<0|1>": the microcontroller's
//                            own clock and power state, read without the driver (as the
//                            panel shows them in standby, when no kernel runs)
//   watch                 -> "ok", then "event <type> <code> <value>" per input event,
//                            and "dropped <n>" when n events were lost on the way
//   quit                  -> "ok", and the daemon ends
//
// The panel's clock runs from the host's time at start, on through a
// power-off, as a panel's clock does.
//
// Usage: vestafp <socket path>. Prints "ready" on stdout once the driver is up.
#include <ksim/ksim.h>
#include <ksim/panel_model.hpp>

extern "C" {
#include "basemod.h"
#include "fp.h"
}

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace
{

constexpr unsigned kIrq = 42;
// Input events waiting for the loop below; more are dropped and reported.
constexpr size_t kEventQueue = 4096;

// A file descriptor owned by this object.
class Fd
{
  public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    Fd(Fd &&o) noexcept : fd_(o.fd_) { o.fd_ = -1; }
    Fd &operator=(Fd &&o) noexcept
    {
        std::swap(fd_, o.fd_);
        return *this;
    }
    Fd(const Fd &) = delete;
    Fd &operator=(const Fd &) = delete;
    ~Fd()
    {
        if (fd_ >= 0)
            close(fd_);
    }
    int get() const { return fd_; }

  private:
    int fd_;
};

struct Client {
    Fd fd;
    std::string in;
    bool watching = false;
};

std::string escape(const std::string &s)
{
    std::string out;
    for (char c : s) {
        if (c == '\n')
            out += "\\n";
        else if (c == '\\')
            out += "\\\\";
        else
            out += c;
    }
    return out;
}

bool valid_entry(const std::string &name)
{
    if (name.empty() || name.size() > 64)
        return false;
    for (char c : name)
        if (!(isalnum(static_cast<unsigned char>(c)) || c == '_'))
            return false;
    return true;
}

void send_line(Client &c, const std::string &line)
{
    std::string data = line + "\n";
    size_t done = 0;
    while (done < data.size()) {
        ssize_t n = send(c.fd.get(), data.data() + done, data.size() - done, MSG_NOSIGNAL);
        if (n <= 0)
            return;
        done += static_cast<size_t>(n);
    }
}

// The simulated kernel's input events, handed over as they come.
class EventReader
{
  public:
    EventReader() : r_(ksim_input_reader_open(kEventQueue)) {}
    ~EventReader() { ksim_input_reader_close(r_); }
    EventReader(const EventReader &) = delete;
    EventReader &operator=(const EventReader &) = delete;
    bool ok() const { return r_ != nullptr; }
    int fd() const { return ksim_input_reader_fd(r_); }
    bool next(ksim_input_event &e) { return ksim_input_reader_next(r_, &e); }
    size_t dropped() { return ksim_input_reader_dropped(r_); }

  private:
    ksim_input_reader *r_;
};

// Hands the input events that came to the watching clients; how many.
size_t forward_events(EventReader &events, std::vector<std::unique_ptr<Client>> &clients)
{
    std::vector<std::string> lines;
    ksim_input_event e;
    while (events.next(e))
        lines.push_back("event " + std::to_string(e.type) + " " + std::to_string(e.code) + " " +
                        std::to_string(e.value));
    // the events lost came after those just read
    if (size_t lost = events.dropped()) {
        fprintf(stderr, "vestafp: %zu input events dropped\n", lost);
        lines.push_back("dropped " + std::to_string(lost));
    }
    for (auto &line : lines)
        for (auto &c : clients)
            if (c->watching && c->fd.get() >= 0)
                send_line(*c, line);
    return lines.size();
}

class Panel
{
  public:
    Panel() : model_(std::make_unique<ksim::PanelModel>(kIrq))
    {
        res_[0] = {kIrq, kIrq, "fp", IORESOURCE_IRQ};
        std::memset(&pdev_, 0, sizeof(pdev_));
        pdev_.name = "panelmcu";
        pdev_.id = -1;
        pdev_.dev.of_compatible = "quorvane, panelmcu";
        pdev_.num_resources = 1;
        pdev_.resource = res_;
        ksim_reset();
        ksim_set_wallclock(static_cast<time64_t>(time(nullptr)));
        ksim::PanelModel::State st;
        st.rtc = static_cast<uint32_t>(time(nullptr));
        model_->set_state(st);
        model_->run_clock(true);
    }
    int start()
    {
        int r = ksim_module_load("basemod");
        if (r)
            return r;
        basemod_sim_set_model_id(25);
        r = ksim_module_load("panelmcu");
        if (r)
            return r;
        r = ksim_platform_device_add(&pdev_);
        if (r)
            return r;
        added_ = true;
        model_->wait_drained(std::chrono::milliseconds(2000));
        return 0;
    }
    ~Panel()
    {
        if (added_)
            ksim_platform_device_del(&pdev_);
        ksim_module_unload("panelmcu");
        ksim_module_unload("basemod");
    }
    ksim::PanelModel &model() { return *model_; }

  private:
    std::unique_ptr<ksim::PanelModel> model_;
    resource res_[1];
    platform_device pdev_;
    bool added_ = false;
};

// forward hands on the input events that came meanwhile.
std::string handle(Panel &panel, Client &c, const std::string &line, bool &quit,
                   const std::function<size_t()> &forward)
{
    std::string cmd = line, arg;
    size_t sp = line.find(' ');
    if (sp != std::string::npos) {
        cmd = line.substr(0, sp);
        arg = line.substr(sp + 1);
    }
    if (cmd == "get") {
        if (!valid_entry(arg))
            return "error bad entry name";
        char buf[4096];
        ssize_t n = ksim_proc_read(("fp/" + arg).c_str(), buf, sizeof(buf));
        if (n < 0)
            return "error " + std::to_string(n);
        return "ok " + escape(std::string(buf, static_cast<size_t>(n)));
    }
    if (cmd == "set") {
        size_t sp2 = arg.find(' ');
        if (sp2 == std::string::npos || !valid_entry(arg.substr(0, sp2)))
            return "error usage: set <entry> <value>";
        std::string value = arg.substr(sp2 + 1) + "\n";
        ssize_t n =
            ksim_proc_write(("fp/" + arg.substr(0, sp2)).c_str(), value.data(), value.size());
        return n < 0 ? "error " + std::to_string(n) : "ok";
    }
    if (cmd == "press") {
        if (arg != "power")
            return "error the front panel has only the power key";
        // The press reaches the watchers while the key is down, as a real
        // key's does, not only once it is released; then it is held for
        // 80 ms.
        panel.model().send_key(true);
        using clock = std::chrono::steady_clock;
        auto give_up = clock::now() + std::chrono::seconds(1);
        while (forward() == 0 && clock::now() < give_up)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        auto release = clock::now() + std::chrono::milliseconds(80);
        while (clock::now() < release) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            forward();
        }
        panel.model().send_key(false);
        return "ok";
    }
    if (cmd == "poweroff") {
        if (!ksim_sys_off_handlers() && !pm_power_off)
            return "error no power-off handler installed";
        // The sequence ends in a halt, which ends its thread.
        std::thread t([] { ksim_kernel_power_off(); });
        t.join();
        // the box stays up: interrupts flow again
        ksim_power_reset();
        return std::string("ok powered_off=") + (panel.model().state().powered_off ? "1" : "0");
    }
    if (cmd == "panel") {
        ksim::PanelModel::State st = panel.model().state();
        return "ok rtc=" + std::to_string(st.rtc) + " powered_off=" + (st.powered_off ? "1" : "0");
    }
    if (cmd == "watch") {
        c.watching = true;
        return "ok";
    }
    if (cmd == "quit") {
        quit = true;
        return "ok";
    }
    return "error unknown command " + escape(cmd);
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        fprintf(stderr, "usage: %s <socket path>\n", argv[0]);
        return 2;
    }
    std::string path = argv[1];
    sockaddr_un addr{};
    if (path.size() >= sizeof(addr.sun_path)) {
        fprintf(stderr, "vestafp: socket path too long\n");
        return 2;
    }
    ksim_log_echo(true);
    Panel panel;
    EventReader events;
    if (!events.ok()) {
        fprintf(stderr, "vestafp: no memory for the event queue\n");
        return 1;
    }
    int r = panel.start();
    if (r) {
        fprintf(stderr, "vestafp: the driver did not start (%d)\n", r);
        return 1;
    }
    Fd listener(socket(AF_UNIX, SOCK_STREAM, 0));
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    unlink(path.c_str());
    if (listener.get() < 0 ||
        bind(listener.get(), reinterpret_cast<sockaddr *>(&addr), sizeof(addr)) != 0 ||
        listen(listener.get(), 8) != 0) {
        fprintf(stderr, "vestafp: cannot listen on %s: %s\n", path.c_str(), strerror(errno));
        return 1;
    }
    printf("ready\n");
    fflush(stdout);

    std::vector<std::unique_ptr<Client>> clients;
    auto forward = [&events, &clients] { return forward_events(events, clients); };
    bool quit = false;
    while (!quit) {
        std::vector<pollfd> fds{{listener.get(), POLLIN, 0}, {events.fd(), POLLIN, 0}};
        for (auto &c : clients)
            fds.push_back({c->fd.get(), POLLIN, 0});
        poll(fds.data(), fds.size(), -1);
        if (fds[0].revents & POLLIN) {
            int fd = accept(listener.get(), nullptr, nullptr);
            if (fd >= 0) {
                auto c = std::make_unique<Client>();
                c->fd = Fd(fd);
                clients.push_back(std::move(c));
            }
        }
        for (size_t i = 2; i < fds.size(); ++i) {
            Client &c = *clients[i - 2];
            if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            char buf[1024];
            ssize_t n = recv(c.fd.get(), buf, sizeof(buf), 0);
            if (n <= 0 || c.in.size() > 65536) {
                c.fd = Fd();
                continue;
            }
            c.in.append(buf, static_cast<size_t>(n));
            size_t nl;
            while ((nl = c.in.find('\n')) != std::string::npos) {
                std::string line = c.in.substr(0, nl);
                c.in.erase(0, nl + 1);
                if (!line.empty() && line.back() == '\r')
                    line.pop_back();
                send_line(c, handle(panel, c, line, quit, forward));
            }
        }
        forward();
        // The simulated kernel keeps its log and every input event for tests;
        // this daemon needs neither, and a box that runs for hours would fill
        // both (some 13 MB).
        ksim_input_clear();
        ksim_log_clear();
        clients.erase(
            std::remove_if(clients.begin(), clients.end(),
                           [](const std::unique_ptr<Client> &c) { return c->fd.get() < 0; }),
            clients.end());
    }
    unlink(path.c_str());
    return 0;
}
