/*
 * Answers whether a URL is a trusted page or belongs to the academy, by comparing its host with
 * the configured domain. Both sides are first brought to lower-case ASCII, so an international
 * name matches in either spelling. An empty domain or an invalid URL fails each check.
 */
#include "tavlo/core/trust_rule.h"

namespace tavlo {

namespace {

// The host in its ASCII (punycode) form, lower case; empty when the URL has
// none.
QString asciiHost(const QUrl &url)
{
    return url.host(QUrl::FullyEncoded).toLower();
}

}  // namespace

QString normalizedTrustedDomain(const QString &domain)
{
    QString d = domain.trimmed();
    while (d.startsWith(QLatin1Char('.')))
        d.remove(0, 1);
    while (d.endsWith(QLatin1Char('.')))
        d.chop(1);
    if (d.isEmpty())
        return {};
    // toAce gives an empty result for a name it cannot convert; the text itself is then used.
    const QString ace = QString::fromLatin1(QUrl::toAce(d));
    return (ace.isEmpty() ? d : ace).toLower();
}

bool isTrustedPageUrl(const QUrl &url, const QString &trustedDomain)
{
    const QString domain = normalizedTrustedDomain(trustedDomain);
    if (domain.isEmpty() || !url.isValid())
        return false;
    if (url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) != 0)
        return false;
    // An explicit port, even 443, is not the academy's site.
    if (url.port() != -1 || url.authority().endsWith(QLatin1Char(':')))
        return false;
    const QString host = asciiHost(url);
    const QString suffix = QLatin1Char('.') + domain;
    if (!host.endsWith(suffix))
        return false;
    const qsizetype prefix = host.size() - suffix.size();
    return prefix >= 1 && prefix <= kTrustedHostPrefixMax;
}

bool isTrustedPageUrl(const QString &url, const QString &trustedDomain)
{
    // Strict parsing makes malformed text invalid instead of repairing it.
    return isTrustedPageUrl(QUrl(url, QUrl::StrictMode), trustedDomain);
}

bool isTrustedFrame(const QUrl &origin, const QUrl &documentUrl, const QString &trustedDomain)
{
    return isTrustedPageUrl(origin, trustedDomain) && isTrustedPageUrl(documentUrl, trustedDomain);
}

bool isAcademyPageUrl(const QUrl &url, const QString &trustedDomain)
{
    const QString domain = normalizedTrustedDomain(trustedDomain);
    if (domain.isEmpty() || !url.isValid())
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme != QLatin1String("https") && scheme != QLatin1String("http"))
        return false;
    const QString host = asciiHost(url);
    return host == domain || host.endsWith(QLatin1Char('.') + domain);
}

}  // namespace tavlo
