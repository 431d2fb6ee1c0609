// The exam service's SOAP reply: envelope, body, fault and return items.
#include "fuzz_support.h"
#include "provka/core/soap_envelope.h"

// Parses the input as the reply to one fixed operation shape and bounds what comes back; a
// SoapError is an accepted refusal.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using namespace provka;
    static const QString tns = QStringLiteral("http://server.webservice.exam.academy/");
    static const SoapOperationShape shape{{tns, QStringLiteral("examWebService")},
                                          {QString(), QStringLiteral("argList")},
                                          {tns, QStringLiteral("examWebServiceResponse")},
                                          {QString(), QStringLiteral("return")}};
    try {
        const QStringList values = parseSoapResponse(fuzz::bytes(data, size), shape);
        qsizetype chars = 0;
        for (const QString &v : values)
            chars += v.size();
        // The bound covers the values together, in UTF-16 units, so text handed out twice can
        // break it even where each value alone would fit.
        FUZZ_CHECK(chars <= qsizetype(size));
    } catch (const SoapError &) {
    }
    return 0;
}
