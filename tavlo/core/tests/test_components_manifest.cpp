// components.manifest: UTF-16LE with its byte-order mark, lines ended by
// line feeds and ";", sections, limits.
#include "tavlo/core/components_manifest.h"

#include "testing/tool_run.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace tavlo;

namespace {

// Splits each unit by hand into low byte, then high byte, so the result does not depend on the
// byte order of the machine: 学 (U+5B66) becomes 66 5B. Pass false for bom when the bytes are to be
// appended to others, or when the missing mark is the point of the case.
QByteArray utf16le(const QString &text, bool bom = true)
{
    QByteArray out;
    if (bom)
        out += "\xFF\xFE";
    for (const QChar c : text) {
        out += char(c.unicode() & 0xFF);
        out += char(c.unicode() >> 8);
    }
    return out;
}

}  // namespace

TEST(ComponentsManifest, Parsing)
{
    // Exactly as long as the longest key kept, so in its row the cut falls right before MODULE and
    // leaves a key of 48 x. One x fewer would test another cut.
    const QString x48 = QString(48, QLatin1Char('x'));
    // An empty expected text means the field was never set. Rows whose mark is missing or wrong
    // expect both fields empty although their text is well formed, so the mark alone decides
    // there. In the odd-byte row the lone "c" is half a unit and must not alter the value "ab".
    const struct { const char *why; QByteArray bytes; QString module; QString type; } rows[] = {
        {"usual file", utf16le(QStringLiteral("[APPID]\r\nMODULE = Tavlo\r\nTYPE = Tavlo\r\n[CLSID]\r\nX=1\r\n")),
         QStringLiteral("Tavlo"), QStringLiteral("Tavlo")},
        {"no byte-order mark", utf16le(QStringLiteral("[APPID]\nMODULE=Tavlo\n"), false), QString(), QString()},
        {"big-endian mark", QByteArray("\xFE\xFF") + utf16le(QStringLiteral("[APPID]\nMODULE=Tavlo\n"), false).mid(0),
         QString(), QString()},
        {"semicolons end lines", utf16le(QStringLiteral("[APPID];MODULE=Mod;TYPE=Web")), QStringLiteral("Mod"), QStringLiteral("Web")},
        {"blanks and tabs dropped everywhere", utf16le(QStringLiteral("[APP ID]\n M O D\tULE = My Mod \r\n")),
         QStringLiteral("MyMod"), QString()},
        {"a second = ends the line", utf16le(QStringLiteral("[APPID]\nMODULE=abc=def\nTYPE=t")), QStringLiteral("abc"),
         QStringLiteral("t")},
        {"values cut to 16", utf16le(QStringLiteral("[APPID]\nMODULE=0123456789abcdefXYZ\n")),
         QStringLiteral("0123456789abcdef"), QString()},
        {"keys are case-sensitive", utf16le(QStringLiteral("[APPID]\nmodule=a\nType=b\n")), QString(), QString()},
        {"only in [APPID]", utf16le(QStringLiteral("MODULE=a\n[CLSID]\nMODULE=b\nTYPE=c\n")), QString(), QString()},
        {"[CLSID] ends [APPID]", utf16le(QStringLiteral("[APPID]\nMODULE=a\n[CLSID]\nMODULE=b\n")), QStringLiteral("a"),
         QString()},
        {"a key longer than 48 is cut, so it is another key", utf16le(QStringLiteral("[APPID]\n") + x48 + QStringLiteral("MODULE=a\n")),
         QString(), QString()},
        {"empty value keeps the earlier one", utf16le(QStringLiteral("[APPID]\nMODULE=a\nMODULE=\n")), QStringLiteral("a"), QString()},
        {"Chinese values", utf16le(QStringLiteral("[APPID]\nMODULE=学习浏览器\n")), QStringLiteral("学习浏览器"), QString()},
        {"odd last byte", utf16le(QStringLiteral("[APPID]\nMODULE=ab")) + 'c', QStringLiteral("ab"), QString()},
        {"empty file", QByteArray(), QString(), QString()},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.why);
        const ComponentsManifest m = parseComponentsManifest(row.bytes);
        EXPECT_EQ(m.module, row.module);
        EXPECT_EQ(m.type, row.type);
    }
}

TEST(ComponentsManifest, OnlyTheFirst32768BytesCount)
{
    // 2 bytes of mark + units; the MODULE line starts inside the limit but
    // its value lies beyond it.
    const QString head = QStringLiteral("[APPID]\n") + QString(16000, QLatin1Char('#')) + QStringLiteral("\nTYPE=early\n");
    // 8 + 16000 + 12 units and the mark make 32042 bytes, which leaves 726 bytes, or 363 units,
    // below the limit.
    QByteArray bytes = utf16le(head);
    ASSERT_LT(bytes.size(), kManifestReadLimit);
    // The last unit inside the limit is the "l" of "late".
    const qsizetype remainingUnits = (kManifestReadLimit - bytes.size()) / 2;
    // 354 filler units and the 9 units of line feed, "MODULE=" and "l" fill those 363 exactly. No
    // second mark is written, as it would add a unit in mid-text and shift the cut.
    bytes += utf16le(QString(remainingUnits - 9, QLatin1Char('#')) + QStringLiteral("\nMODULE=late\n"), false);
    const ComponentsManifest m = parseComponentsManifest(bytes);
    EXPECT_EQ(m.type, QStringLiteral("early"));
    EXPECT_EQ(m.module, QStringLiteral("l"));
}

TEST(ComponentsManifest, LoadsFromAFile)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("components.manifest"));
    // A file that cannot be opened gives an empty manifest, not an error the caller must handle.
    EXPECT_EQ(LoadComponentsManifest(path).module, QString());  // missing
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(utf16le(QStringLiteral("[APPID]\r\nMODULE=Tavlo\r\nTYPE=Tavlo\r\n")));
    // QFile buffers what is written, so without the close the loader, which opens the path anew,
    // could find an empty file.
    f.close();
    const ComponentsManifest m = LoadComponentsManifest(path);
    EXPECT_EQ(m.module, QStringLiteral("Tavlo"));
    EXPECT_EQ(m.type, QStringLiteral("Tavlo"));
}
