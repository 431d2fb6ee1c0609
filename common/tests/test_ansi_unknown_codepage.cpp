// A code page the converter does not know: every conversion fails with an
// error the caller sees, instead of passing UTF-8 on as code-page bytes.
#include "common/ansi_text.h"

#include <gtest/gtest.h>

namespace {
// The code page is read once, before the first conversion.
const bool kUnknownPage = qputenv("SUITE_ANSI_CODEPAGE", "NO-SUCH-CODEPAGE-9");
}  // namespace

TEST(AnsiTextUnknownCodePage, EveryConversionThrows)
{
    ASSERT_TRUE(kUnknownPage);
    EXPECT_EQ(suite::ansiCodePage(), QStringLiteral("NO-SUCH-CODEPAGE-9"));
    EXPECT_THROW(suite::toAnsi(QStringLiteral("考试")), suite::AnsiTextError);
    EXPECT_THROW(suite::toAnsi(QStringLiteral("abc")), suite::AnsiTextError);
    EXPECT_THROW(suite::fromAnsi(QByteArray::fromHex("bfbccad4")), suite::AnsiTextError);
    EXPECT_THROW(suite::fromAnsi("abc"), suite::AnsiTextError);
    try {
        suite::toAnsi(QStringLiteral("考试"));
    } catch (const suite::AnsiTextError &e) {
        EXPECT_NE(std::string(e.what()).find("NO-SUCH-CODEPAGE-9"), std::string::npos) << e.what();
    }
}
