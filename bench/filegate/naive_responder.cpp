// The naive alternative to X-SendFile, for comparison only: a FastCGI
// responder that reads the file itself and streams its bytes through the
// FastCGI connection. Takes "filename=/path" as the whole query, no decoding.
#include <fcgiapp.h>

#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

int main()
{
    FCGX_Stream *in = nullptr;
    FCGX_Stream *out = nullptr;
    FCGX_Stream *err = nullptr;
    FCGX_ParamArray env = nullptr;
    static char buf[1 << 16];
    while (FCGX_Accept(&in, &out, &err, &env) >= 0) {
        const char *query = FCGX_GetParam("QUERY_STRING", env);
        const char *path = query && std::strncmp(query, "filename=", 9) == 0 ? query + 9 : "";
        int fd = open(path, O_RDONLY);
        struct stat st;
        if (fd < 0 || fstat(fd, &st) != 0) {
            FCGX_FPrintF(out, "Status: 404 Not Found\r\n\r\n");
        } else {
            FCGX_FPrintF(out,
                         "Content-type: application/octet-stream\r\n"
                         "Content-Length: %lld\r\n\r\n",
                         static_cast<long long>(st.st_size));
            ssize_t n;
            while ((n = read(fd, buf, sizeof buf)) > 0)
                if (FCGX_PutStr(buf, static_cast<int>(n), out) < 0)
                    break;
        }
        if (fd >= 0)
            close(fd);
        FCGX_Finish();
    }
    return 0;
}
