#include "common/ansi_text.h"

#include <iconv.h>

#include <cerrno>
#include <vector>

namespace suite {
namespace {

// A conversion descriptor per thread and direction, opened once: opening
// one costs more than converting a line.
struct Converter {
    iconv_t cd = iconv_t(-1);
    Converter(const char *to, const char *from) : cd(iconv_open(to, from)) {}
    ~Converter()
    {
        if (cd != iconv_t(-1))
            iconv_close(cd);
    }
};

// One conversion between UTF-8 and the code page. Characters that do not
// convert are replaced ("?" towards the code page, U+FFFD back) rather than
// failing the whole text.
QByteArray convert(iconv_t cd, const QByteArray &in, const QByteArray &replacement)
{
    if (cd == iconv_t(-1))
        return in;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);  // initial shift state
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
    return out;
}

bool isAscii(const QString &text)
{
    for (QChar c : text)
        if (c.unicode() >= 0x80)
            return false;
    return true;
}

bool isAscii(const QByteArray &bytes)
{
    for (char c : bytes)
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    return true;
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

// The code pages in use all keep ASCII as it is.
QByteArray toAnsi(const QString &text)
{
    if (isAscii(text))
        return text.toLatin1();
    thread_local Converter toPage(ansiCodePage().toLatin1().constData(), "UTF-8");
    return convert(toPage.cd, text.toUtf8(), "?");
}

QString fromAnsi(const QByteArray &bytes)
{
    if (isAscii(bytes))
        return QString::fromLatin1(bytes);
    thread_local Converter fromPage("UTF-8", ansiCodePage().toLatin1().constData());
    return QString::fromUtf8(convert(fromPage.cd, bytes, "\xEF\xBF\xBD"));
}

}  // namespace suite
