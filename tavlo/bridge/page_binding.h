#pragma once
// One page value or function: its name, which pages get it, its property
// attributes, the arguments it takes and what it does in the browser
// process. The bindings live in bind_*.cpp by concern; page_bindings.cpp
// checks the arguments for all of them and lists them in the order pages
// see them defined.
#include "tavlo/bridge/bridge_names.h"
#include "tavlo/core/scheme_launch.h"
#include "tavlo/core/system_info.h"
#include "tavlo/core/tavlo_settings.h"

#include <QJsonArray>
#include <QJsonValue>
#include <QString>

#include <functional>
#include <vector>

namespace tavlo {
class ShareMemory;
}

namespace tavlo::bridge {

// Which pages a binding is defined for.
enum class Audience {
    EveryPage,    // every frame
    AcademyPage,  // the trusted domain or a host below it, http or https
    LaunchingPage,  // a frame the launch gate lets start programs without a gesture
    TrustedPage,  // https, no port, 1 to 15 characters before the trusted domain
};

// What the bindings work with; owned by whoever owns the PageBridge.
struct BridgeServices
{
    TavloSettings *settings = nullptr;
    ShareMemory *share = nullptr;          // null: a token of this process only
    LaunchPlaces places = LaunchPlaces::system();
    QString rensaPath;                     // empty: rensa beside tavlo
    QString updaterFolder;                 // empty: the user's private folder
    SystemDescription system;
    QString localToken;                    // used when `share` is null
};

// The arguments of one call as the page passed them: each one a pair of a
// type letter ("s" string, "n" number, "b" boolean, "x" anything else) and
// its value.
class PageArgs
{
public:
    explicit PageArgs(QJsonArray args) : m_args(std::move(args)) {}
    qsizetype size() const { return m_args.size(); }
    QString string(qsizetype i) const { return value(i).toString(); }
    int toInt(qsizetype i) const { return int(value(i).toDouble()); }

    // Whether the arguments fit `types`, one letter for each: "s" a string,
    // "i" a number with no fraction that fits a 32-bit signed integer, "*"
    // anything; a letter followed by "?" may be left out (at the end only).
    // "" takes no arguments.
    bool match(const char *types) const;

private:
    bool isString(qsizetype i) const { return type(i) == QLatin1String("s") && value(i).isString(); }
    bool isInt(qsizetype i) const;
    QString type(qsizetype i) const { return m_args.at(i).toArray().at(0).toString(); }
    QJsonValue value(qsizetype i) const { return m_args.at(i).toArray().at(1); }
    QJsonArray m_args;
};

struct CallResult
{
    enum Kind { Undefined, Value, Exception, Query };
    Kind kind = Undefined;
    QJsonValue value;  // Value: the result; Query: the request the page sends through the router

    static CallResult undefined() { return {}; }
    static CallResult of(QJsonValue v) { return {Value, std::move(v)}; }
    static CallResult invalidParameters() { return {Exception, QString::fromLatin1(kInvalidParameters)}; }
    static CallResult query(const QString &request) { return {Query, request}; }
};

struct CallRequest
{
    const PageArgs &args;
    BridgeServices &services;
    bool frameTrusted = false;  // the calling frame passes the trust rule
};

struct PageBinding
{
    using Value = std::function<QJsonValue(const BridgeServices &)>;
    using Call = std::function<CallResult(CallRequest &)>;

    // A value, the same for every read.
    static PageBinding value(const char *name, Audience who, Value read)
    {
        PageBinding b(name, who, kReadOnly);
        b.read = std::move(read);
        return b;
    }
    // A function; `types` as PageArgs::match(), null: its arguments are not
    // examined. Arguments that do not fit raise "Invalid function
    // parameters" in the page before `call` runs. Locked unless `attrs`
    // says otherwise.
    static PageBinding function(const char *name, Audience who, const char *types, Call call, int attrs = kLocked)
    {
        PageBinding b(name, who, attrs);
        b.argTypes = types;
        b.call = std::move(call);
        return b;
    }

    PageBinding(const char *bindingName, Audience who, int attrs) : name(bindingName), audience(who), attributes(attrs) {}

    const char *name = nullptr;
    Audience audience = Audience::EveryPage;
    int attributes = kReadOnly;
    Value read;                  // set for a value
    const char *argTypes = nullptr;
    // The trusted group works only after vesk_Initialize in the same
    // context; the context's own script keeps that flag.
    Call call;                   // set for a function

    bool isFunction() const { return !read; }
};

// Every binding, values first, in the order the page sees them defined.
const std::vector<PageBinding> &pageBindings();
const PageBinding *findBinding(const QString &name);
// The call of a function binding: its arguments checked against its types.
CallResult callBinding(const PageBinding &binding, CallRequest &request);

// The bindings by concern.
std::vector<PageBinding> valueBindings();   // versions, application, system, device identity
std::vector<PageBinding> frameBindings();   // vesk_Initialize, vesk_LocalIPAddress, vesk_Quit
std::vector<PageBinding> launchBindings();  // the launch functions and vesk_AutoUpdate
std::vector<PageBinding> cipherBindings();  // vesk_EncryptData, vesk_DecryptData
std::vector<PageBinding> tokenBindings();   // vesk_SaveToken, vesk_LoadToken

}  // namespace tavlo::bridge
