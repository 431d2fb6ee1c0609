/*
 * Compares the request text exactly with three known names; an unknown name and a frame without
 * the needed trust both get the default answer, handled false, so the page cannot tell a refusal
 * from an unknown request.
 */
#include "tavlo/bridge/prompt_handler.h"

#include "tavlo/bridge/bridge_names.h"
#include "tavlo/core/device_identity.h"

namespace tavlo::bridge {

QueryAnswer PromptHandler::onQuery(const QString &request, const QueryFrame &frame) const
{
    if (request == QLatin1String(kRequestQueryVersion))
        return {true, QStringLiteral("1")};
    if (request == QLatin1String(kRequestQueryDeviceId)) {
        if (!frame.trusted)
            return {};
        return {true, QString::fromLatin1(ComputeDeviceCode())};
    }
    if (request == QLatin1String(kRequestQuit)) {
        if (!frame.academy)
            return {};
        // Called before the answer is returned, so whoever supplied the callback can note the
        // grant while the query is still running.
        if (m_quit)
            m_quit();
        return {true, QStringLiteral("true")};
    }
    return {};
}

}  // namespace tavlo::bridge
