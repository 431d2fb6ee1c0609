/*
 * Checks how QrUrlParse cuts an address into scheme, user, password, host, port, path and query
 * pairs. One test compares all the parts for a table of addresses; the other covers defaults, name
 * case, limits and reuse of one parser. As the parts are read from the parser after each parse, a
 * later parse must leave nothing of an earlier one.
 */
#include "common/qr_url_parse.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// An empty string or port 0 stands for a part the address lacks, which is what the getters return
// when given no default.
struct Row
{
    const char *text;
    const char *scheme, *user, *password, *host;
    int port;
    const char *path;
    std::vector<std::pair<const char *, const char *>> pairs;
};

TEST(QrUrlParse, SplitsAddressesIntoTheirParts)
{
    // A query piece without "=" makes no pair, while "a=" makes one with an empty value. Only the
    // first "=" splits, so "b=c=d" gives "c=d". A port is read up to its first non-digit: "12x"
    // gives 12.
    const std::vector<Row> rows = {
        {"duvi://learn.example.com/upload?cid=C1&ntoken=t&maxduration=600", "duvi", "", "", "learn.example.com", 0,
         "upload", {{"cid", "C1"}, {"ntoken", "t"}, {"maxduration", "600"}}},
        {"DUVI://h:8443/p/q", "DUVI", "", "", "h", 8443, "p/q", {}},
        {"http://u:pw@host:81/a?x=1", "http", "u", "pw", "host", 81, "a", {{"x", "1"}}},
        {"ftp://only@host", "ftp", "only", "", "host", 0, "", {}},
        // no "/" after the authority: everything is authority, no query
        {"duvi://host?cid=1", "duvi", "", "", "host?cid=1", 0, "", {}},
        // a "/" right after "://" leaves the rest as the authority
        {"duvi:///p?x=1", "duvi", "", "", "/p?x=1", 0, "", {}},
        {"no-scheme/path?a=b", "", "", "", "no-scheme", 0, "path", {{"a", "b"}}},
        {"Duvi://h/p?flag&a=&b=c=d&&e=1", "Duvi", "", "", "h", 0, "p", {{"a", ""}, {"b", "c=d"}, {"e", "1"}}},
        {"duvi://h:12x/p", "duvi", "", "", "h", 12, "p", {}},
        {"", "", "", "", "", 0, "", {}},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.text);
        QrUrlParse u;
        // The result is 0 even for empty text, so it does not tell whether a part was found.
        EXPECT_EQ(u.parse(QString::fromUtf8(r.text)), 0);
        EXPECT_EQ(u.scheme(), QString::fromUtf8(r.scheme));
        EXPECT_EQ(u.user(), QString::fromUtf8(r.user));
        EXPECT_EQ(u.password(), QString::fromUtf8(r.password));
        EXPECT_EQ(u.host(), QString::fromUtf8(r.host));
        EXPECT_EQ(u.port(), r.port);
        EXPECT_EQ(u.path(), QString::fromUtf8(r.path));
        ASSERT_EQ(u.pairCount(), int(r.pairs.size()));
        for (size_t i = 0; i < r.pairs.size(); ++i) {
            EXPECT_EQ(u.pairName(int(i)), QString::fromUtf8(r.pairs[i].first));
            // The default "?" tells a missing pair from one whose value is empty.
            EXPECT_EQ(u.value(QString::fromUtf8(r.pairs[i].first), "?"), QString::fromUtf8(r.pairs[i].second));
        }
    }
}

TEST(QrUrlParse, DefaultsCaseSensitiveNamesAndLimits)
{
    QrUrlParse u;
    u.parse("duvi://h/p?cid=1&cid=2&CID=3");
    EXPECT_EQ(u.port(80), 80);
    EXPECT_EQ(u.value("cid"), "1");  // the first pair of a name wins
    EXPECT_EQ(u.value("CID"), "3");
    EXPECT_EQ(u.value("Cid", "none"), "none");
    EXPECT_FALSE(u.hasValue("format"));
    EXPECT_EQ(u.scheme("x"), "duvi");

    QString many = "s://h/p?";
    // Makes k0 to k39; the first 32 are kept, and the later ones are dropped without disturbing
    // them.
    for (int i = 0; i < 40; ++i)
        many += QString("k%1=%1&").arg(i);
    u.parse(many);
    EXPECT_EQ(u.pairCount(), QrUrlParse::kMaxPairs);
    EXPECT_EQ(u.value("k31"), "31");
    EXPECT_FALSE(u.hasValue("k32"));

    // A parse replaces everything of the one before.
    u.parse("other");
    EXPECT_EQ(u.pairCount(), 0);
    EXPECT_EQ(u.scheme("dflt"), "dflt");
    // With neither "://" nor "/" in the text, all of it is the host.
    EXPECT_EQ(u.host(), "other");

    // The text is cut at 2047 characters.
    u.parse("s://h/p?v=" + QString(3000, 'x'));
    EXPECT_EQ(u.value("v").size(), 2047 - 10);
}

}  // namespace
