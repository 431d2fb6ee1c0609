/*
 * Turns the arguments into StartupOptions by joining them into one line and parsing that for
 * switches; an absent switch leaves its field at the default.
 */
#include "rensa/core/rensa_startup.h"

#include "common/qr_command_parse.h"
#include "rensa/core/rensa_locations.h"

namespace rensa {

StartupOptions readStartupOptions(const QStringList &arguments)
{
    QrCommandParse parse;
    parse.parse(QrCommandParse::lineFromArguments(arguments));
    StartupOptions o;
    // A switch present without a value gives empty text.
    if (parse.hasSwitch(QStringLiteral("pid")))
        o.productId = parse.switchValue(QStringLiteral("pid")).value_or(QString());
    if (parse.hasSwitch(QStringLiteral("vid")))
        o.installedVersion = parse.switchValue(QStringLiteral("vid")).value_or(QString());
    if (parse.hasSwitch(QStringLiteral("locate")))
        o.locale = parse.switchValue(QStringLiteral("locate")).value_or(QString());
    // Only the product identifier decides whether the wizard runs; the version and locale are
    // passed on unchecked.
    o.runWizard = isUsableProductId(o.productId);
    return o;
}

}  // namespace rensa
