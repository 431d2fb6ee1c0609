#include "common/qr_url_parse.h"

#include <QStringList>

int QrUrlParse::parse(const QString &text)
{
    const QString copy = text.left(kMaxTextLength);
    m_scheme.clear();
    m_user.clear();
    m_password.clear();
    m_host.clear();
    m_port = 0;
    m_path.clear();
    for (Pair &p : m_pairs)
        p = Pair{};
    m_pairCount = 0;

    QString rest = copy;
    const int sep = copy.indexOf(QLatin1String("://"), 0, Qt::CaseInsensitive);
    if (sep >= 0) {
        m_scheme = copy.left(sep);
        rest = copy.mid(sep + 3);
    }

    // The authority ends at the first "/" of the rest; with no "/" (or one
    // right at the start) it runs to the end and the path stays empty.
    const int slash = rest.indexOf(QLatin1Char('/'));
    QString authority = rest;
    QString afterAuthority;
    bool hasPath = false;
    if (slash > 0) {
        authority = rest.left(slash);
        afterAuthority = rest.mid(slash + 1);
        hasPath = true;
    }

    // User data is cut off before the port is looked for; otherwise the colon between user and
    // password would be taken for the one before the port.
    const int at = authority.indexOf(QLatin1Char('@'));
    QString hostPort = authority;
    if (at >= 0) {
        const QString userInfo = authority.left(at);
        hostPort = authority.mid(at + 1);
        const int colon = userInfo.indexOf(QLatin1Char(':'));
        if (colon >= 0) {
            m_user = userInfo.left(colon);
            m_password = userInfo.mid(colon + 1);
        } else {
            m_user = userInfo;
        }
    }
    const int colon = hostPort.indexOf(QLatin1Char(':'));
    if (colon >= 0) {
        m_host = hostPort.left(colon);
        // Decimal digits up to the first other character, as a C reader
        // of the number would take them.
        qint64 port = 0;
        for (const QChar c : hostPort.mid(colon + 1)) {
            if (c < QLatin1Char('0') || c > QLatin1Char('9'))
                break;
            port = port * 10 + (c.unicode() - '0');
            // Checked after each digit, so the 64-bit sum cannot overflow and the result fits an
            // int. 2147483648 gives 0, which port() treats as no port; 80x gives 80.
            if (port > 0x7fffffff) {
                port = 0;
                break;
            }
        }
        m_port = int(port);
    } else {
        m_host = hostPort;
    }

    if (!hasPath)
        return 0;
    const int question = afterAuthority.indexOf(QLatin1Char('?'));
    if (question < 0) {
        m_path = afterAuthority;
        return 0;
    }
    m_path = afterAuthority.left(question);
    const QStringList pieces = afterAuthority.mid(question + 1).split(QLatin1Char('&'));
    for (const QString &piece : pieces) {
        if (m_pairCount >= kMaxPairs)
            break;
        // The first "=" splits, so k=a=b gives k the value a=b. Dropped pieces use up none of the
        // 32 places.
        const int eq = piece.indexOf(QLatin1Char('='));
        if (eq < 0)
            continue;  // a pair without "=" is dropped
        m_pairs[m_pairCount++] = Pair{piece.left(eq), piece.mid(eq + 1)};
    }
    return 0;
}

QString QrUrlParse::pairName(int index) const
{
    return index >= 0 && index < m_pairCount ? m_pairs[index].name : QString();
}

bool QrUrlParse::hasValue(const QString &name) const
{
    for (int i = 0; i < m_pairCount; ++i)
        if (m_pairs[i].name == name)
            return true;
    return false;
}

QString QrUrlParse::value(const QString &name, const QString &def) const
{
    // A pair such as k= returns its empty value, not the default.
    for (int i = 0; i < m_pairCount; ++i)
        if (m_pairs[i].name == name)
            return m_pairs[i].value;
    return def;
}
