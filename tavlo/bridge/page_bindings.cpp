/*
 * Joins the binding groups into one list in a fixed order, finds bindings by name and checks a
 * call's arguments before running it. The list and its name index are built once, on first use.
 * PageBridge looks a binding up, checks the audience itself, and only then comes to callBinding,
 * which does not check it.
 */
#include "tavlo/bridge/page_binding.h"

#include <QHash>

#include <cmath>
#include <cstring>
#include <limits>

namespace tavlo::bridge {
namespace {

// The order in which a page sees them defined.
const char *const kDefinitionOrder[] = {
    kVersion,        kVersionName,        kApplication,        kSystemVersion,
    kSystemInfo,     kAutoUpdate,         kInitialize,         kLocalIPAddress,
    kStartupBrowser, kStartupExamination, kStartupExaminationDirect, kQuit,
    kDeviceId,       kDeviceIdHash,       kEncryptData,        kDecryptData,
    kSaveToken,      kLoadToken,
};

}  // namespace

bool PageArgs::isInt(qsizetype i) const
{
    if (type(i) != QLatin1String("n") || !value(i).isDouble())
        return false;
    const double d = value(i).toDouble();
    // The range test keeps the int cast in PageArgs::toInt defined; 3.0 passes, 3.5 does not.
    return std::isfinite(d) && std::trunc(d) == d && d >= double(std::numeric_limits<int>::min())
           && d <= double(std::numeric_limits<int>::max());
}

bool PageArgs::match(const char *types) const
{
    qsizetype index = 0, required = 0;
    for (const char *t = types; *t; ++t) {
        if (*t == '?')
            continue;
        const bool optional = t[1] == '?';
        // For "si?" required ends at 1 and index at 2, so one or two arguments fit.
        if (!optional)
            required = index + 1;
        if (index < size()) {
            if ((*t == 's' && !isString(index)) || (*t == 'i' && !isInt(index)))
                return false;
        }
        ++index;
    }
    return size() >= required && size() <= index;
}

const std::vector<PageBinding> &pageBindings()
{
    static const std::vector<PageBinding> all = [] {
        std::vector<PageBinding> unordered;
        for (auto group : {valueBindings, frameBindings, launchBindings, cipherBindings, tokenBindings})
            for (PageBinding &b : group())
                unordered.push_back(std::move(b));
        std::vector<PageBinding> list;
        for (const char *name : kDefinitionOrder)
            for (PageBinding &b : unordered)
                if (b.name && std::strcmp(b.name, name) == 0)
                    list.push_back(std::move(b));
        // A binding whose name is not in kDefinitionOrder is left out of the list; only this
        // assertion, in debug builds, notices.
        Q_ASSERT(list.size() == unordered.size());
        return list;
    }();
    return all;
}

const PageBinding *findBinding(const QString &name)
{
    static const QHash<QString, const PageBinding *> byName = [] {
        QHash<QString, const PageBinding *> map;
        // The pointers stay valid because the list is static and const.
        for (const PageBinding &b : pageBindings())
            map.insert(QString::fromLatin1(b.name), &b);
        return map;
    }();
    return byName.value(name, nullptr);
}

CallResult callBinding(const PageBinding &binding, CallRequest &request)
{
    // Null skips the check, while "" still refuses any argument.
    if (binding.argTypes && !request.args.match(binding.argTypes))
        return CallResult::invalidParameters();
    // A value binding has an empty call, which would throw here, so callers test isFunction()
    // first.
    return binding.call(request);
}

}  // namespace tavlo::bridge
