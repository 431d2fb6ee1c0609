/*
 * Reads and writes the one setting behind the login label and the server address window. An empty
 * stored host means the default host, and the functions here share that rule.
 */
#include "provka/workflow/login/logic/server_address.h"

#include "common/prompt.h"
#include "provka/core/app_exception.h"
#include "provka/core/provka_settings.h"
#include "provka/workflow/login/logic/login_texts.h"

namespace provka::login {

QString serverLabelText()
{
    const QString stored = ProvkaSettings::serverHostSetting();
    return stored.isEmpty() ? ProvkaSettings::defaultHost() : stored;
}

ServerAddressChoice storedServerAddressChoice()
{
    const QString stored = ProvkaSettings::serverHostSetting();
    return {!stored.isEmpty(), stored};
}

std::optional<QString> applyServerAddressChoice(const ServerAddressChoice &choice)
{
    // A blank custom host has to be refused, because an empty one would be read back as the
    // default choice.
    if (choice.custom && choice.host.trimmed().isEmpty()) {
        suite::showMessage(kPromptCaption, kNoServerAddressTyped);
        return std::nullopt;
    }
    // The default choice ignores any text left in the field: {false, "ignored.host"} stores an
    // empty host and returns the default one.
    const QString stored = choice.custom ? choice.host : QString();
    if (!ProvkaSettings::setServerHostSetting(stored))
        throw TAppException(QStringLiteral("-5"), derror::k0005);
    return choice.custom ? choice.host : ProvkaSettings::defaultHost();
}

}  // namespace provka::login
