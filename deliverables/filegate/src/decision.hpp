// The request decision of filegate: from the FastCGI parameters of one
// request to the reply it gets. Kept apart from the FastCGI loop so that it
// can be driven directly, over real files.
#pragma once

#include <string>

namespace filegate
{

// The parameters one request carries; nullptr means "not sent".
struct Request {
    const char *script_name = nullptr;
    const char *query_string = nullptr;
    const char *request_uri = nullptr;
};

// What to answer. status 200 means the success headers (no Status line);
// path, base_name and block_device are only set then.
struct Decision {
    unsigned status = 400;
    std::string path;
    std::string base_name;
    bool block_device = false;
};

Decision decide(const Request &request);

// Percent-decodes one token in place. An escape takes the next two
// hexadecimal digits; other characters inside an escape are dropped. Returns
// false when the token ends inside an escape.
bool percent_decode(std::string &token);

// Text of a failure status ("Bad Request" for 400 and so on).
const char *status_text(unsigned status);

} // namespace filegate
