// The transfer server's tus answers as the transfer component reads them:
// header lines (one a line), the numbers it takes from them and the upload
// address a Location gives, which must stay on the endpoint's server.
#include "fuzz_support.h"
#include "sendo/components/tus_client.h"

#include <string>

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
        const std::string origin = http.endpoint().origin();
        FUZZ_CHECK(url.empty() || url.compare(0, origin.size() + 1, origin + "/") == 0);
    }
    return 0;
}
