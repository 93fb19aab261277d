// filegate: FastCGI responder that answers "/sendfile/?filename=/path" with
// headers only, leaving it to the web server to send the file (X-SendFile).
// One request at a time; nothing is kept between requests.
#include <fcgiapp.h>

#include "decision.hpp"
#include "reply.hpp"

namespace
{

class FcgxSink : public filegate::Sink
{
  public:
    explicit FcgxSink(FCGX_Stream *stream) : stream_(stream) {}
    void vprint(const char *format, va_list args) override { FCGX_VFPrintF(stream_, format, args); }

  private:
    FCGX_Stream *stream_;
};

} // namespace

int main()
{
    FCGX_Stream *in = nullptr;
    FCGX_Stream *out = nullptr;
    FCGX_Stream *err = nullptr;
    FCGX_ParamArray env = nullptr;
    while (FCGX_Accept(&in, &out, &err, &env) >= 0) {
        filegate::Request request;
        request.script_name = FCGX_GetParam("SCRIPT_NAME", env);
        request.query_string = FCGX_GetParam("QUERY_STRING", env);
        request.request_uri = FCGX_GetParam("REQUEST_URI", env);
        FcgxSink sink(out);
        filegate::write_reply(sink, filegate::decide(request));
        FCGX_Finish();
    }
    return 0;
}
