// Text to and from the ANSI code page (GBK).
#include "common/ansi_text.h"

#include <gtest/gtest.h>

using suite::fromAnsi;
using suite::toAnsi;

// A character without a GBK form is one "?", however many UTF-8 bytes it
// takes (it used to be one per byte).
TEST(AnsiText, OneQuestionMarkPerCharacterWithoutAGbkForm)
{
    struct Row {
        QString text;
        QByteArray gbkHex;
    };
    const Row rows[] = {
        {QStringLiteral("a😀b"), "613f62"},                 // four UTF-8 bytes
        {QStringLiteral("ß"), "3f"},                        // two
        {QStringLiteral("한☃"), "3f3f"},                    // three each
        {QStringLiteral("考😀试•"), "bfbc3fcad43f"},         // Chinese around them stays
        {QStringLiteral("é€①"), "a8a680a2d9"},              // these have GBK forms
        {QStringLiteral("x") + QChar(char16_t(0xD800)), "783f"},  // a lone surrogate
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.text.toStdString());
        EXPECT_EQ(toAnsi(row.text).toHex(), row.gbkHex);
    }
    // What has a form comes back as it was.
    EXPECT_EQ(fromAnsi(toAnsi(QStringLiteral("考试é€①=1"))), QStringLiteral("考试é€①=1"));
}
