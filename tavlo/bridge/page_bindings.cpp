#include "tavlo/bridge/page_binding.h"

#include <cmath>
#include <limits>

namespace tavlo::bridge {

bool PageArgs::isInt(qsizetype i) const
{
    if (type(i) != QLatin1String("n") || !value(i).isDouble())
        return false;
    const double d = value(i).toDouble();
    return std::isfinite(d) && std::trunc(d) == d && d >= double(std::numeric_limits<int>::min())
           && d <= double(std::numeric_limits<int>::max());
}

const std::vector<PageBinding> &pageBindings()
{
    static const std::vector<PageBinding> all = [] {
        std::vector<PageBinding> list;
        for (auto &b : versionBindings())
            list.push_back(std::move(b));
        for (auto &b : systemInfoBindings())
            list.push_back(std::move(b));
        list.push_back(autoUpdateBinding());
        list.push_back(initializeBinding());
        list.push_back(localIpAddressBinding());
        list.push_back(startupBrowserBinding());
        list.push_back(startupExaminationBinding());
        list.push_back(startupExaminationDirectBinding());
        list.push_back(quitBinding());
        for (auto &b : deviceIdBindings())
            list.push_back(std::move(b));
        list.push_back(encryptDataBinding());
        list.push_back(decryptDataBinding());
        list.push_back(saveTokenBinding());
        list.push_back(loadTokenBinding());
        return list;
    }();
    return all;
}

const PageBinding *findBinding(const QString &name)
{
    for (const PageBinding &b : pageBindings())
        if (name == QLatin1String(b.name))
            return &b;
    return nullptr;
}

}  // namespace tavlo::bridge
