/*
 * Sorts a reply into a result code by the opening characters of element 0 alone, so a longer text
 * such as "INFO_1000|x" still matches.
 */
#include "provka/core/reply_classification.h"

namespace provka {

QString classifyReply(const QStringList &reply)
{
    if (reply.isEmpty())
        return kCodeEmptyReply;
    const QString &first = reply.front();
    if (first.left(5) == QLatin1String("ERROR"))
        return kCodeServerError;
    if (first.left(9) == QLatin1String("INFO_1000"))
        return kCodeInfo1000;
    if (first.left(9) == QLatin1String("INFO_2000"))
        return kCodeInfo2000;
    return kCodePlain;
}

}  // namespace provka
