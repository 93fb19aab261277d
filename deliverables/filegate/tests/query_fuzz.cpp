// libFuzzer target over the request decision and the reply it leads to:
// random script names, query strings and request URIs never crash and never
// produce a reply other than the success headers or one Status line.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "decision.hpp"
#include "reply.hpp"

namespace
{

void require(bool ok, const char *what, const std::string &reply)
{
    if (ok)
        return;
    std::fprintf(stderr, "broken reply (%s): [%s]\n", what, reply.c_str());
    std::abort();
}

std::string expected_success(const filegate::Decision &d)
{
    std::string quoted;
    for (char c : d.base_name) {
        if (c == '"' || c == '\\')
            quoted += '\\';
        quoted += c;
    }
    return "Content-type: application/octet-stream\r\n"
           "Content-Disposition: attachment;filename=\"" +
           quoted + (d.block_device ? ".img" : "") + "\"\r\n" + "X-SendFile: " + d.path +
           "\r\n\r\n";
}

// Files whose names hold the bytes a reply must not carry raw, so that the
// fuzzer can reach the success path with them. Fixed place, same content on
// every run, so parallel runs do not disturb each other.
constexpr const char *kFileDir = "/tmp/filegate-fuzz";

void make_files()
{
    mkdir(kFileDir, 0755);
    for (const char *name : {"a\nb", "a\rb", "a\tb", "a\x01", "a\x7f", "q\"b", "q\\b", "%41"}) {
        std::string path = std::string(kFileDir) + "/" + name;
        int fd = open(path.c_str(), O_WRONLY | O_CREAT, 0644);
        if (fd >= 0)
            close(fd);
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    make_files();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    // First byte: which parameters are present and whether the script name
    // is the right one. The rest holds QUERY_STRING, REQUEST_URI and
    // SCRIPT_NAME in that order, split at NUL bytes.
    uint8_t flags = data[0];
    std::vector<std::string> parts(3);
    size_t part = 0;
    for (size_t i = 1; i < size; ++i) {
        if (data[i] == 0) {
            if (++part == parts.size())
                break;
        } else {
            parts[part] += static_cast<char>(data[i]);
        }
    }
    filegate::Request r;
    r.query_string = (flags & 1) ? nullptr : parts[0].c_str();
    r.request_uri = (flags & 2) ? parts[1].c_str() : nullptr;
    r.script_name = !(flags & 4) ? "/sendfile/" : (flags & 8) ? parts[2].c_str() : nullptr;

    filegate::Decision d = filegate::decide(r);
    filegate::StringSink sink;
    filegate::write_reply(sink, d);
    const std::string &out = sink.text();

    switch (d.status) {
    case 400:
    case 403:
    case 404:
    case 500: {
        std::string want = "Status: " + std::to_string(d.status) + " " +
                           filegate::status_text(d.status) + "\r\n\r\n";
        require(out == want, "status line", out);
        return 0;
    }
    case 200:
        break;
    default:
        require(false, "unknown status", out);
    }
    require(r.script_name && std::strcmp(r.script_name, "/sendfile/") == 0, "script name", out);
    require(!d.path.empty() && d.path[0] == '/', "absolute path", out);
    for (unsigned char c : d.path)
        require(c >= 0x20 && c != 0x7f, "control byte in path", out);
    require(d.base_name == d.path.substr(d.path.rfind('/') + 1), "base name", out);
    require(out == expected_success(d), "success headers", out);
    return 0;
}
