/*
 * Sends SOAP requests to the simulator and reads the values out of its replies. requestEnvelope
 * builds the XML as plain text, get, post and del pass through one send helper, and returnsOf
 * parses the body. No HTTP status is judged here; tests receive the whole response and decide
 * themselves.
 */
#include "sim_test_client.h"

#include <QXmlStreamReader>

namespace simtest {
namespace {

// A raw carriage return would be turned into a line feed by the receiving XML parser, so it is
// sent as a character reference.
std::string escape(const std::string &s)
{
    std::string out;
    for (char c : s) {
        if (c == '&') out += "&amp;";
        else if (c == '<') out += "&lt;";
        else if (c == '>') out += "&gt;";
        else if (c == '\r') out += "&#13;";
        else out += c;
    }
    return out;
}

suite::HttpResponse send(const std::string &url, const QByteArray &method, const std::string &body,
                         const std::string &contentType, const std::string &caFile, int totalTimeoutMs)
{
    suite::HttpRequest req;
    req.url = QString::fromStdString(url);
    req.method = method;
    req.body = QByteArray::fromStdString(body);
    if (!contentType.empty())
        req.headers = {{"Content-Type", QByteArray::fromStdString(contentType)}};
    req.caFile = QString::fromStdString(caFile);
    req.connectTimeoutMs = 2000;
    req.totalTimeoutMs = totalTimeoutMs;
    return suite::httpRequest(req);
}

}  // namespace

// The prefix s is bound to tns but argList carries no prefix, so the items are unqualified. Only
// the arguments are escaped; tns is inserted as it stands.
std::string requestEnvelope(const std::vector<std::string> &args, const std::string &tns)
{
    std::string x = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
                    "<soapenv:Envelope xmlns:soapenv=\"http://schemas.xmlsoap.org/soap/envelope/\" xmlns:s=\""
                    + tns + "\"><soapenv:Header/><soapenv:Body><s:examWebService>";
    for (const auto &a : args)
        x += "<argList>" + escape(a) + "</argList>";
    return x + "</s:examWebService></soapenv:Body></soapenv:Envelope>";
}

suite::HttpResponse get(const std::string &url, const std::string &caFile)
{
    return send(url, "GET", {}, {}, caFile, 5000);
}

suite::HttpResponse post(const std::string &url, const std::string &body, const std::string &contentType,
                         int totalTimeoutMs)
{
    return send(url, "POST", body, contentType, {}, totalTimeoutMs);
}

suite::HttpResponse del(const std::string &url) { return send(url, "DELETE", {}, {}, {}, 5000); }

std::vector<std::string> returnsOf(const QByteArray &body, bool *ok)
{
    std::vector<std::string> out;
    QXmlStreamReader r(body);
    while (!r.atEnd()) {
        r.readNext();
        // name() leaves out the prefix, so <return> and <ns2:return> both match.
        if (r.isStartElement() && r.name() == u"return")
            out.push_back(r.readElementText().toStdString());
    }
    // Values read before an XML error are still returned, so a damaged reply can give two values
    // and ok false.
    if (ok)
        *ok = !r.hasError();
    return out;
}

}  // namespace simtest
