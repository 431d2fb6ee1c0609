// The transfer server's tus answers as the transfer component reads them:
// header lines (one a line), the numbers it takes from them and the upload
// address a Location gives, which must stay on the endpoint's server. The
// scheme and host of an absolute address match in any case and the
// server's own spelling is kept, so the origin is compared without case.
#include "fuzz_support.h"
#include "sendo/components/tus_client.h"

#include <algorithm>
#include <string>

namespace {

std::string lower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) {
        return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : char(c);
    });
    return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using namespace qrres::tus;
    static Http http;
    static const bool endpointSet = [] {
        Endpoint e;
        e.host = "files.example.org";
        e.port = 443;
        e.basePath = "upload/v1";
        http.setEndpoint(e);
        return true;
    }();
    (void)endpointSet;
    Reply reply;
    const std::string head(reinterpret_cast<const char *>(data), size);
    size_t start = 0;
    while (start <= head.size()) {
        const size_t end = std::min(head.find('\n', start), head.size());
        reply.addHeaderLine(head.substr(start, end - start + (end < head.size() ? 1 : 0)));
        start = end + 1;
    }
    for (const char *name : {"upload-offset", "upload-length", "tus-max-size"})
        if (const auto n = reply.number(name))
            FUZZ_CHECK(*n >= 0);
    if (const auto location = reply.header("location")) {
        const std::string url = http.resolveLocation(*location);
        const std::string origin = lower(http.endpoint().origin()) + "/";
        FUZZ_CHECK(url.empty() || lower(url.substr(0, origin.size())) == origin);
    }
    return 0;
}
