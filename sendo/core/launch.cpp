#include "sendo/core/launch.h"

#include "common/hex_digit.h"
#include "common/qr_url_parse.h"
#include "sendo/core/course_task.h"
#include "sendo/core/sendo_texts.h"
#include "sendo/core/token_protect.h"

namespace sendo {
namespace {

// A decimal number as a C reader takes it: optional sign, digits up to the
// first other character, 0 when there are none. Out-of-range is refused.
bool readDecimal(const QString &text, int *value)
{
    qint64 v = 0;
    int i = 0;
    while (i < text.size() && text[i].isSpace())
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == QLatin1Char('-') || text[i] == QLatin1Char('+')))
        negative = text[i++] == QLatin1Char('-');
    for (; i < text.size() && text[i] >= QLatin1Char('0') && text[i] <= QLatin1Char('9'); ++i) {
        v = v * 10 + (text[i].unicode() - '0');
        if (v > 0x7fffffff)
            return false;
    }
    *value = int(negative ? -v : v);
    return true;
}

// The service host goes into the service's address: a name or a dotted
// address only, nothing that could add a port, a path or a user.
bool plainHostName(const QString &host)
{
    if (host.isEmpty())
        return false;
    for (const QChar c : host) {
        const ushort u = c.unicode();
        if (!((u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '.' || u == '-' || u == '_'))
            return false;
    }
    return true;
}

}  // namespace

QString decodeLaunchText(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (int i = 0; i < text.size(); ++i) {
        if (text[i] != QLatin1Char('%')) {
            out += text[i];
            continue;
        }
        // The characters are read as a hexadecimal number up to the first
        // one that is not a digit; nothing readable gives 0.
        int value = 0;
        int taken = 0;
        for (; taken < 2 && i + 1 + taken < text.size(); ++taken) {
            const int d = suite::hexDigitValue(text[i + 1 + taken]);
            if (d < 0)
                break;
            value = value * 16 + d;
        }
        const int consumed = qMin(2, int(text.size()) - i - 1);
        i += consumed;
        if (value == 0)
            break;  // a NUL unit ends the text
        out += QChar(ushort(value));
    }
    return out;
}

LaunchCheck readLaunch(const QString &rawText, LaunchParams *params)
{
    if (rawText.size() > kMaxLaunchText)
        return LaunchCheck::BadParameters;
    QrUrlParse url;
    url.parse(decodeLaunchText(rawText));
    if (url.scheme().compare(QLatin1String("duvi"), Qt::CaseInsensitive) != 0)
        return LaunchCheck::BadParameters;
    LaunchParams p;
    p.host = url.host();
    p.port = url.port(80);
    p.courseId = url.value(QStringLiteral("cid"));
    p.token = url.value(QStringLiteral("ntoken"));
    p.format = url.value(QStringLiteral("format"));
    if (!readDecimal(url.value(QStringLiteral("maxduration"), QStringLiteral("0")), &p.maxDuration)
        || !readDecimal(url.value(QStringLiteral("v"), QStringLiteral("1")), &p.level))
        return LaunchCheck::BadParameters;
    if (p.level >= kRefusedLevel)
        return LaunchCheck::LevelTooLow;
    // Values that do not fit the course task record (or the protected
    // token field of the task file) are refused rather than cut.
    if (!plainHostName(p.host) || p.host.size() > CourseTaskRecord::kHostMax
        || p.courseId.size() > CourseTaskRecord::kCourseIdMax || p.token.size() > CourseTaskRecord::kTokenMax
        || !tokenFitsProtectedField(p.token))
        return LaunchCheck::BadParameters;
    *params = p;
    return LaunchCheck::Ok;
}

QString launchCheckMessage(LaunchCheck check)
{
    switch (check) {
    case LaunchCheck::Ok:
        return {};
    case LaunchCheck::BadParameters:
        return texts::kBadParameters;
    case LaunchCheck::LevelTooLow:
        return texts::kLevelTooLow;
    }
    return {};
}

}  // namespace sendo
