/*
 * Checks how a server reply, a list of strings, is reduced to one status code. A single table
 * pairs replies with the code classifyReply must give, and its rows pin down that the start of
 * element 0 decides, that case and leading blanks count, and that an empty list has a code of its
 * own.
 */
#include "provka/core/reply_classification.h"

#include <gtest/gtest.h>

#include <ostream>

// Readable QString values in failure messages.
[[maybe_unused]] static void PrintTo(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }

using namespace provka;

TEST(ReplyClassification, FollowsTheTableInItsOrder)
{
    struct Row {
        QStringList reply;
        QString code;
    };
    // Codes match as prefixes: "INFO_20001" still begins with "INFO_2000" and gives "1", while
    // "INFO_200" is too short and falls through to "0".
    const Row rows[] = {
        {{}, QStringLiteral("-2")},
        {{QStringLiteral("ERROR")}, QStringLiteral("-1")},
        {{QStringLiteral("ERRORS|考号不存在"), QStringLiteral("x")}, QStringLiteral("-1")},
        // The ERROR test comes first, whatever follows the prefix.
        {{QStringLiteral("ERRORINFO_2000")}, QStringLiteral("-1")},
        // A server text carrying a client-style code is a plain reply.
        {{QStringLiteral("DERROR_0002|通信错误")}, QStringLiteral("0")},
        {{QStringLiteral("error|lower case")}, QStringLiteral("0")},
        {{QStringLiteral("ERRO")}, QStringLiteral("0")},
        {{QStringLiteral("INFO_1000")}, QStringLiteral("2")},
        {{QStringLiteral("INFO_1000x|any text")}, QStringLiteral("2")},
        {{QStringLiteral("INFO_2000"), QStringLiteral("1.0.0.28")}, QStringLiteral("1")},
        {{QStringLiteral("INFO_20001")}, QStringLiteral("1")},
        {{QStringLiteral("INFO_200")}, QStringLiteral("0")},
        {{QStringLiteral("INFO_0012|您的考试已经提交")}, QStringLiteral("0")},
        {{QString(), QStringLiteral("ERROR")}, QStringLiteral("0")},  // only element 0 decides
        {{QStringLiteral(" ERROR")}, QStringLiteral("0")},
    };
    for (const Row &row : rows)
        EXPECT_EQ(classifyReply(row.reply), row.code) << row.reply.join(QLatin1Char(',')).toStdString();
}
