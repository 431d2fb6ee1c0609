#include "common/ansi_text.h"

#include <iconv.h>

#include <cerrno>
#include <mutex>
#include <vector>

namespace suite {
namespace {

// One conversion between UTF-8 and the code page. Characters that do not
// convert are replaced ("?" towards the code page, U+FFFD back) rather than
// failing the whole text.
QByteArray convert(const char *to, const char *from, const QByteArray &in, const QByteArray &replacement)
{
    iconv_t cd = iconv_open(to, from);
    if (cd == iconv_t(-1))
        return in;
    QByteArray out;
    out.reserve(in.size() * 2 + 8);
    char *src = const_cast<char *>(in.constData());
    size_t srcLeft = size_t(in.size());
    std::vector<char> buf(4096);
    while (srcLeft > 0) {
        char *dst = buf.data();
        size_t dstLeft = buf.size();
        size_t r = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
        out.append(buf.data(), int(buf.size() - dstLeft));
        if (r == size_t(-1)) {
            if (errno == E2BIG)
                continue;
            // EILSEQ or EINVAL: skip one byte of input and mark it.
            out.append(replacement);
            ++src;
            --srcLeft;
        }
    }
    iconv_close(cd);
    return out;
}

}  // namespace

QString ansiCodePage()
{
    static const QString page = [] {
        QByteArray env = qgetenv("SUITE_ANSI_CODEPAGE");
        return env.isEmpty() ? QStringLiteral("GBK") : QString::fromLatin1(env);
    }();
    return page;
}

QByteArray toAnsi(const QString &text)
{
    if (text.isEmpty())
        return {};
    return convert(ansiCodePage().toLatin1().constData(), "UTF-8", text.toUtf8(), "?");
}

QString fromAnsi(const QByteArray &bytes)
{
    if (bytes.isEmpty())
        return {};
    return QString::fromUtf8(convert("UTF-8", ansiCodePage().toLatin1().constData(), bytes, "\xEF\xBF\xBD"));
}

}  // namespace suite
