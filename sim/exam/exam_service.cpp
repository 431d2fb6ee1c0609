/*
 * Serves the exam WSDL and answers exam calls, taking paths, namespace and replies from the
 * scenario current at each request. install registers path matchers that lead to serveWsdl or
 * serveCall, and the helpers read settings and supply defaults. serveCall parses the envelope,
 * records the call, asks m_script for the answer, lets a fault change it and wraps the result as
 * SOAP. In both handlers an injected fault comes before one written in the scenario.
 */
#include "sim/exam/exam_service.h"

#include "sim/connection_control.h"
#include "sim/exam/exam_soap.h"

namespace sim::exam {
namespace {

constexpr const char *kXml = "text/xml; charset=utf-8";

const rapidjson::Value *examSection(const rapidjson::Document &doc) { return objectMember(doc, "exam"); }

std::string setting(const rapidjson::Value *exam, const char *name, const std::string &fallback)
{
    return exam ? stringMember(*exam, name, fallback) : fallback;
}

// Goes on after the inserted text, so a replacement that contains from is not replaced again. from
// must not be empty, as an empty text matches at every position.
void replaceAll(std::string &s, const std::string &from, const std::string &to)
{
    for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
        s.replace(at, from.size(), to);
}

// Gives the address that the WSDL names. A path is put on the plain HTTP base and returned as it
// is; other values get their placeholders filled in.
std::string endpointUrl(const rapidjson::Value *exam, const SimAddresses &a)
{
    std::string e = setting(exam, "endpoint", kDefaultWsdlPath);
    if (!e.empty() && e.front() == '/')
        return a.httpBase() + e;
    // A host with a colon is an IPv6 literal and needs brackets, or its colons would run into the
    // port.
    replaceAll(e, "{host}", a.host.find(':') == std::string::npos ? a.host : "[" + a.host + "]");
    replaceAll(e, "{httpPort}", std::to_string(a.httpPort));
    replaceAll(e, "{httpsPort}", std::to_string(a.httpsPort));
    return e;
}

// Reduces the same setting to the path a POST arrives on: {host}:{httpsPort}/ws/a?x=1 after a
// scheme gives /ws/a, and a URL without a path gives "/". Placeholders in the host part need no
// filling in, as that part is cut away.
std::string endpointPath(const rapidjson::Value *exam)
{
    std::string e = setting(exam, "endpoint", kDefaultWsdlPath);
    const size_t scheme = e.find("://");
    if (scheme != std::string::npos) {
        const size_t slash = e.find('/', scheme + 3);
        e = slash == std::string::npos ? std::string("/") : e.substr(slash);
    }
    const size_t query = e.find('?');
    return query == std::string::npos ? e : e.substr(0, query);
}

WireForm wireForm(const rapidjson::Value *exam)
{
    WireForm form;
    if (!exam)
        return form;
    form.qualified = stringMember(*exam, "elementFormDefault", "unqualified") == "qualified";
    auto names = exam->FindMember("wsdlNamesNamespace");
    if (names != exam->MemberEnd() && names->value.IsBool())
        form.wsdlNamesNamespace = names->value.GetBool();
    return form;
}

std::optional<Fault> scenarioFault(const rapidjson::Value *exam, const char *name)
{
    if (!exam || !exam->HasMember(name))
        return std::nullopt;
    return faultFromJson((*exam)[name]);
}

}  // namespace

void ExamServiceModule::install(SimContext &ctx)
{
    m_ctx = &ctx;
    // Both matchers read the scenario at each request, so loading another one moves the paths
    // without new routes. They hold ctx by reference, so it must outlive the routes.
    auto wsdlPath = [&ctx](const std::string &path) {
        return path == setting(examSection(*ctx.scenario().current()), "wsdlPath", kDefaultWsdlPath);
    };
    auto callPath = [&ctx](const std::string &path) {
        return path == endpointPath(examSection(*ctx.scenario().current()));
    };
    ctx.addRoute(kBothListeners, "GET", wsdlPath, [this](const auto &req, auto &res) { serveWsdl(req, res); });
    ctx.addRoute(kBothListeners, "POST", callPath, [this](const auto &req, auto &res) { serveCall(req, res); });
}

void ExamServiceModule::serveWsdl(const httplib::Request &req, httplib::Response &res)
{
    // A GET without the wsdl parameter is neither recorded nor takes a fault.
    if (!req.has_param("wsdl")) {
        res.set_content("<html><body><h1>Web Services</h1><p>" + std::string(kServiceName) + "</p></body></html>",
                        "text/html; charset=utf-8");
        return;
    }
    const auto doc = m_ctx->scenario().current();
    const rapidjson::Value *exam = examSection(*doc);
    m_ctx->recorder().record({"exam.wsdl", "GET", {req.target}});
    const std::string tns = setting(exam, "targetNamespace", kDefaultNamespace);

    std::optional<Fault> fault = m_ctx->faults().take("exam:wsdl");
    try {
        // The scenario's fault is read only when none was injected. It is not used up, so it
        // applies again to later reads.
        if (!fault)
            fault = scenarioFault(exam, "wsdlFault");
    } catch (const std::invalid_argument &e) {
        res.status = 500;
        res.set_content(std::string("scenario: ") + e.what() + "\n", "text/plain; charset=utf-8");
        return;
    }
    WsdlShape shape = WsdlShape::Complete;
    if (fault) {
        if (m_ctx->applyConnectionFault(*fault, req, res))
            return;
        // NoService and NoPort only change names in the document. Malformed and Cut need the
        // finished text and are handled after it is built.
        switch (fault->kind) {
        case FaultKind::Garbage:
            res.set_content("Service temporarily unavailable, please try again later.", kXml);
            return;
        case FaultKind::Empty:
            res.set_content("", kXml);
            return;
        case FaultKind::SoapFault:
            res.status = 500;
            res.set_content(faultEnvelope("soap:Server", "service description unavailable"), kXml);
            return;
        case FaultKind::NoService: shape = WsdlShape::WithoutService; break;
        case FaultKind::NoPort: shape = WsdlShape::WithoutPort; break;
        default: break;
        }
    }
    std::string wsdl = wsdlDocument(tns, endpointUrl(exam, m_ctx->addresses()), shape, wireForm(exam));
    // Half the text leaves elements unclosed: 3001 bytes become 1500.
    if (fault && fault->kind == FaultKind::Malformed)
        wsdl.resize(wsdl.size() / 2);
    if (fault && fault->kind == FaultKind::Cut)
        return respondCutAfter(res, 200, std::move(wsdl), kXml, size_t(fault->value));
    res.set_content(wsdl, kXml);
}

void ExamServiceModule::serveCall(const httplib::Request &req, httplib::Response &res)
{
    // Document and generation come from one snapshot, so the step counts in m_script belong to the
    // rules being read.
    const auto snap = m_ctx->scenario().snapshot();
    const rapidjson::Value *exam = examSection(*snap.doc);
    const std::string tns = setting(exam, "targetNamespace", kDefaultNamespace);
    const bool qualified = wireForm(exam).qualified;

    std::vector<std::string> args;
    // A request that cannot be parsed is answered here, before it is recorded or moves a scripted
    // step.
    try {
        args = parseExamRequest(req.body, tns, qualified);
    } catch (const BadRequest &e) {
        res.status = 500;
        res.set_content(faultEnvelope("soap:Client", e.what()), kXml);
        return;
    }
    const std::string command = args.empty() ? std::string() : args.front();
    m_ctx->recorder().record({"exam", command, std::vector<std::string>(args.begin() + (args.empty() ? 0 : 1), args.end())});

    ScriptedAnswer answer;
    try {
        // Asked before the injector, so a call hit by an injected fault still uses up its scripted
        // step.
        answer = m_script.answer(exam, snap.generation, args);
    } catch (const std::exception &e) {
        res.status = 500;
        res.set_content(faultEnvelope("soap:Server", std::string("scenario: ") + e.what()), kXml);
        return;
    }
    // Replies may name the simulator's own addresses (pictures it serves).
    for (std::string &value : answer.reply) {
        replaceAll(value, "{httpBase}", m_ctx->addresses().httpBase());
        replaceAll(value, "{httpsBase}", m_ctx->addresses().httpsBase());
    }
    std::optional<Fault> fault = m_ctx->faults().take("exam:" + command, "exam:*");
    if (!fault)
        fault = answer.fault;
    if (fault) {
        if (m_ctx->applyConnectionFault(*fault, req, res))
            return;
        switch (fault->kind) {
        case FaultKind::SoapFault:
            res.status = 500;
            res.set_content(faultEnvelope("soap:Server", "java.lang.NullPointerException"), kXml);
            return;
        case FaultKind::Malformed: {
            // Cut off before the closing tags.
            std::string body = responseEnvelope(tns, answer.reply, qualified);
            // Values are escaped, so this text can only be the real closing tag, not part of a
            // reply.
            body.resize(body.rfind("</ns2:examWebServiceResponse>"));
            res.set_content(body, kXml);
            return;
        }
        case FaultKind::Empty:
            // The envelope is still sent, without return elements; for the WSDL the same kind
            // sends an empty body.
            answer.reply.clear();
            break;
        case FaultKind::Garbage:
            res.set_content("Service temporarily unavailable, please try again later.", kXml);
            return;
        case FaultKind::Cut:
            return respondCutAfter(res, 200, responseEnvelope(tns, answer.reply, qualified), kXml, size_t(fault->value));
        default:
            break;
        }
    }
    res.set_content(responseEnvelope(tns, answer.reply, qualified), kXml);
}

}  // namespace sim::exam

SIM_REGISTER_MODULE(exam, sim::exam::ExamServiceModule)
