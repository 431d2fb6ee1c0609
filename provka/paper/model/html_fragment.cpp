/*
 * Wraps picture HTML for display and reads the first image's address and size by pattern matching
 * instead of a full parse. ReadFragmentPicture cuts out the tag's attribute text, Attribute picks
 * single values from it and Pixels turns the sizes into numbers.
 */
#include "provka/paper/model/html_fragment.h"

#include <QRegularExpression>

namespace provka {

QString WrapHtmlFragment(const QString &fragment)
{
    return QStringLiteral("<html><body style = \"margin:0;padding:0;\"> ") + fragment +
           QStringLiteral("</body></html>");
}

QString NaturalSizeFragment(const QString &fragment)
{
    QString text = fragment;
    return text.replace(QStringLiteral("width=\"192px\" height=\"120px\""), QStringLiteral(" "));
}

namespace {

// The name is put into the pattern unescaped, so it must hold no pattern characters. Requiring a
// start or blank before it keeps "data-src" from matching "src".
QString Attribute(const QString &tag, const QString &name)
{
    // name = "value" | 'value' | value
    const QRegularExpression re(
        QStringLiteral("(?:^|\\s)%1\\s*=\\s*(?:\"([^\"]*)\"|'([^']*)'|([^\\s>]+))").arg(name),
        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = re.match(tag);
    if (!m.hasMatch())
        return {};
    // Alternatives that took no part have the start -1, which tells them from a quoted empty
    // value.
    for (int i = 1; i <= 3; ++i)
        if (m.capturedStart(i) >= 0)
            return m.captured(i);
    return {};
}

// Gives -1 for anything unusable: "192px" becomes 192, but "50%", "0" and "100000" are refused.
// The upper bound also keeps the conversion to int in range.
int Pixels(const QString &value)
{
    QString v = value.trimmed();
    if (v.endsWith(QLatin1String("px"), Qt::CaseInsensitive))
        v.chop(2);
    bool ok = false;
    const double n = v.trimmed().toDouble(&ok);
    return ok && n > 0 && n < 100000 ? int(n) : -1;
}

}  // namespace

FragmentPicture ReadFragmentPicture(const QString &fragment, const QUrl &base)
{
    FragmentPicture picture;
    static const QRegularExpression imgTag(QStringLiteral("<img\\b([^>]*)>?"),
                                           QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = imgTag.match(fragment);
    if (!m.hasMatch())
        return picture;
    const QString attributes = m.captured(1);
    QString src = Attribute(attributes, QStringLiteral("src")).trimmed();
    // "&amp;" is decoded last; done earlier, "&amp;lt;" would turn into "<" instead of "&lt;".
    src.replace(QStringLiteral("&quot;"), QStringLiteral("\""))
        .replace(QStringLiteral("&#39;"), QStringLiteral("'"))
        .replace(QStringLiteral("&lt;"), QStringLiteral("<"))
        .replace(QStringLiteral("&gt;"), QStringLiteral(">"))
        .replace(QStringLiteral("&amp;"), QStringLiteral("&"));
    if (src.isEmpty())
        return picture;
    picture.found = true;
    const QUrl url(src);
    picture.source = base.isValid() ? base.resolved(url) : url;
    const int w = Pixels(Attribute(attributes, QStringLiteral("width")));
    const int h = Pixels(Attribute(attributes, QStringLiteral("height")));
    // Both sides are needed; with only one the size stays invalid.
    if (w > 0 && h > 0)
        picture.size = QSize(w, h);
    return picture;
}

}  // namespace provka
