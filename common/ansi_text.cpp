#include "common/ansi_text.h"

#include <iconv.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace suite {
namespace {

// A conversion descriptor per thread and direction, opened once: opening
// one costs more than converting a line.
struct Converter {
    iconv_t cd = iconv_t(-1);
    int openError = 0;
    Converter(const char *to, const char *from) : cd(iconv_open(to, from)), openError(cd == iconv_t(-1) ? errno : 0) {}
    ~Converter()
    {
        if (cd != iconv_t(-1))
            iconv_close(cd);
    }
    Converter(const Converter &) = delete;
    Converter &operator=(const Converter &) = delete;
};

iconv_t openedOrThrow(const Converter &c, const char *direction)
{
    if (c.cd == iconv_t(-1))
        throw AnsiTextError(QStringLiteral("cannot convert %1 the ANSI code page %2: %3")
                                .arg(QLatin1String(direction), ansiCodePage(),
                                     QString::fromLocal8Bit(std::strerror(c.openError)))
                                .toStdString());
    return c.cd;
}

// Bytes taken by the UTF-8 sequence that starts with `lead` (1 for a byte
// that starts none).
int utf8SequenceLength(unsigned char lead)
{
    if (lead >= 0xF0 && lead <= 0xF4)
        return 4;
    if (lead >= 0xE0 && lead <= 0xEF)
        return 3;
    if (lead >= 0xC2 && lead <= 0xDF)
        return 2;
    return 1;
}

// One conversion. Input that does not convert is replaced rather than failing
// the whole text: `unitLength` tells how many input bytes one replacement
// stands for (a whole character towards the code page, one byte back).
template <typename UnitLength>
QByteArray convert(iconv_t cd, const QByteArray &in, const QByteArray &replacement, UnitLength unitLength)
{
    iconv(cd, nullptr, nullptr, nullptr, nullptr);  // initial shift state
    QByteArray out;
    out.reserve(in.size() * 2 + 8);
    char *src = const_cast<char *>(in.constData());
    size_t srcLeft = size_t(in.size());
    std::vector<char> buf(4096);
    while (srcLeft > 0) {
        char *dst = buf.data();
        size_t dstLeft = buf.size();
        const size_t r = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
        out.append(buf.data(), qsizetype(buf.size() - dstLeft));
        if (r == size_t(-1)) {
            if (errno == E2BIG)
                continue;
            // EILSEQ (no form in the target, or invalid input) or EINVAL
            // (a sequence cut off at the end): one replacement per unit.
            out.append(replacement);
            const size_t skip = std::min(size_t(unitLength(static_cast<unsigned char>(*src))), srcLeft);
            src += skip;
            srcLeft -= skip;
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

// ASCII passes through without the converter, but only once the code page is
// known to open: a misnamed code page fails every conversion, not just some.
QByteArray toAnsi(const QString &text)
{
    thread_local Converter toPage(ansiCodePage().toLatin1().constData(), "UTF-8");
    const iconv_t cd = openedOrThrow(toPage, "to");
    if (isAscii(text))
        return text.toLatin1();
    return convert(cd, text.toUtf8(), "?", utf8SequenceLength);
}

QString fromAnsi(const QByteArray &bytes)
{
    thread_local Converter fromPage("UTF-8", ansiCodePage().toLatin1().constData());
    const iconv_t cd = openedOrThrow(fromPage, "from");
    if (isAscii(bytes))
        return QString::fromLatin1(bytes);
    return QString::fromUtf8(convert(cd, bytes, "\xEF\xBF\xBD", [](unsigned char) { return 1; }));
}

}  // namespace suite
