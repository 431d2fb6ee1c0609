#pragma once
// One page value or function: its name, which pages get it, its property
// attributes and what it does in the browser process. Each binding lives in
// its own bind_*.cpp; page_bindings.cpp lists them in the order pages see
// them defined.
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
    bool isString(qsizetype i) const { return type(i) == QLatin1String("s") && value(i).isString(); }
    QString string(qsizetype i) const { return value(i).toString(); }
    // A number with no fraction that fits a 32-bit signed integer.
    bool isInt(qsizetype i) const;
    int toInt(qsizetype i) const { return int(value(i).toDouble()); }

private:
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
    explicit PageBinding(const char *bindingName, Audience who = Audience::EveryPage, int attrs = kReadOnly)
        : name(bindingName), audience(who), attributes(attrs)
    {
    }

    const char *name = nullptr;
    Audience audience = Audience::EveryPage;
    int attributes = kReadOnly;
    // A value when set; otherwise a function.
    std::function<QJsonValue(const BridgeServices &)> value;
    // The trusted group works only after vesk_Initialize in the same
    // context; the context's own script keeps that flag.
    std::function<CallResult(CallRequest &)> call;

    bool isFunction() const { return !value; }
};

// Every binding, values first, in the order the page sees them defined.
const std::vector<PageBinding> &pageBindings();
const PageBinding *findBinding(const QString &name);

// The bindings, one file each.
std::vector<PageBinding> versionBindings();       // vesk_Version, vesk_VersionName, vesk_Application
std::vector<PageBinding> systemInfoBindings();    // vesk_SystemVersion, vesk_SystemInfo
std::vector<PageBinding> deviceIdBindings();      // vesk_DeviceId, vesk_DeviceIdHash
PageBinding autoUpdateBinding();
PageBinding initializeBinding();
PageBinding localIpAddressBinding();
PageBinding startupBrowserBinding();
PageBinding startupExaminationBinding();
PageBinding startupExaminationDirectBinding();
PageBinding quitBinding();
PageBinding encryptDataBinding();
PageBinding decryptDataBinding();
PageBinding saveTokenBinding();
PageBinding loadTokenBinding();

}  // namespace tavlo::bridge
