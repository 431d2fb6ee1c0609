// The exam service's WSDL: endpoint, namespace and the operation's shape.
#include "fuzz_support.h"
#include "provka/core/wsdl.h"

// Parses the input as a service description with fixed service, port and operation names: a result
// must carry both a location and a namespace, while a WsdlError is accepted as a refusal.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using namespace provka;
    try {
        const WsdlEndpoint ep = parseWsdl(fuzz::bytes(data, size), QStringLiteral("ExamWebServiceServerImplService"),
                                          QStringLiteral("ExamWebServiceServerImplPort"),
                                          QStringLiteral("examWebService"), QStringLiteral("urn:fallback"));
        FUZZ_CHECK(!ep.location.isEmpty() && !ep.targetNamespace.isEmpty());
    } catch (const WsdlError &) {
    }
    return 0;
}
