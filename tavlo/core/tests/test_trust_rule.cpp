// Trusted pages and academy pages, decided on the host.
#include "tavlo/core/trust_rule.h"

#include "testing/tool_run.h"

#include <gtest/gtest.h>

using namespace tavlo;

namespace {
const QString kDomain = QStringLiteral("academy.morvane.com");
}

TEST(TrustRule, TrustedPageTable)
{
    const struct { const char *url; bool trusted; bool academy; } rows[] = {
        {"https://www.academy.morvane.com/", true, true},
        {"https://www.academy.morvane.com/learning/index.html?x=1#y", true, true},
        {"HTTPS://WWW.ACADEMY.MORVANE.COM/A", true, true},
        {"https://a.academy.morvane.com/", true, true},                       // 1 character in front
        {"https://abcdefghijklmno.academy.morvane.com/", true, true},         // 15
        {"https://abcdefghijklmnop.academy.morvane.com/", false, true},       // 16: too long
        {"https://a.b.c.academy.morvane.com/", true, true},                   // dots allowed
        {"https://academy.morvane.com/", false, true},                        // nothing in front
        {"http://www.academy.morvane.com/", false, true},                     // plain http
        {"https://www.academy.morvane.com:443/", false, true},                // explicit port
        {"https://www.academy.morvane.com:8443/", false, true},
        {"https://x.example/.academy.morvane.com/", false, false},            // the path spoof
        {"https://x.example/?.academy.morvane.com/", false, false},
        {"https://www.academy.morvane.com.x.example/", false, false},
        {"https://wwwacademy.morvane.com/", false, false},                    // not a whole label
        {"https://www.academy.morvane.com@x.example/", false, false},         // user info, other host
        {"https://user@www.academy.morvane.com/", true, true},
        {"ftp://www.academy.morvane.com/", false, false},
        {"about:blank", false, false},
        {"about:srcdoc", false, false},
        {"data:text/html,<p>.academy.morvane.com/", false, false},
        {"file:///tmp/.academy.morvane.com/x.html", false, false},
        {"", false, false},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.url);
        const QString url = QString::fromLatin1(row.url);
        EXPECT_EQ(isTrustedPageUrl(url, kDomain), row.trusted);
        EXPECT_EQ(isAcademyPageUrl(QUrl(url), kDomain), row.academy);
    }
}

TEST(TrustRule, DomainSettingIsNormalised)
{
    const QString url = QStringLiteral("https://www.academy.morvane.com/");
    for (const char *domain : {"academy.morvane.com", " .Academy.Morvane.COM. ", "ACADEMY.morvane.com"})
        EXPECT_TRUE(isTrustedPageUrl(url, QString::fromLatin1(domain))) << domain;
    // No domain set: nothing is trusted, nothing is an academy page.
    EXPECT_FALSE(isTrustedPageUrl(url, QString()));
    EXPECT_FALSE(isAcademyPageUrl(QUrl(url), QStringLiteral(" . ")));
    // An internationalised domain compares in its ASCII form.
    EXPECT_TRUE(isTrustedPageUrl(QStringLiteral("https://www.学习.example/"), QStringLiteral("学习.example")));
    EXPECT_TRUE(isTrustedPageUrl(QStringLiteral("https://www.xn--vjq503a.example/"), QStringLiteral("学习.example")));
}

TEST(TrustRule, FramesNeedOriginAndDocumentToPass)
{
    const QUrl trusted(QStringLiteral("https://www.academy.morvane.com/learning/frames.html"));
    const QUrl other(QStringLiteral("https://other.example/"));
    EXPECT_TRUE(isTrustedFrame(QUrl(QStringLiteral("https://www.academy.morvane.com")), trusted, kDomain));
    // srcdoc and about:blank inherit a trusted origin but their document URL does not pass.
    EXPECT_FALSE(isTrustedFrame(trusted, QUrl(QStringLiteral("about:srcdoc")), kDomain));
    EXPECT_FALSE(isTrustedFrame(trusted, QUrl(QStringLiteral("about:blank")), kDomain));
    // A sandboxed frame has an opaque origin.
    EXPECT_FALSE(isTrustedFrame(QUrl(QStringLiteral("null")), trusted, kDomain));
    EXPECT_FALSE(isTrustedFrame(QUrl(), trusted, kDomain));
    // An error page shows a trusted address in another origin.
    EXPECT_FALSE(isTrustedFrame(QUrl(QStringLiteral("chrome-error://chromewebdata/")), trusted, kDomain));
    EXPECT_FALSE(isTrustedFrame(other, trusted, kDomain));
}
