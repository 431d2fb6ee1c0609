// The XML tree and the manifest rules.
#include "common/crypto.h"
#include "rensa/core/rensa_parser.h"
#include "rensa/core/xml_tree.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <vector>

namespace {

// Shared by the tree and the manifest tests, which use it under the aliases XmlTree and
// ManifestRules so that they are reported as separate suites. Each test gets its own temporary
// folder, removed when the test ends.
class ManifestFiles : public ::testing::Test
{
protected:
    QString write(const QByteArray &content)
    {
        const QString path = m_dir.filePath(QStringLiteral("m%1.xml").arg(m_next++));
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        // The file is flushed and closed when f goes out of scope, so the caller finds the whole
        // content under the path.
        f.write(content);
        return path;
    }
    QTemporaryDir m_dir;
    int m_next = 0;
};

// Builds a valid manifest in which a test swaps one part. The updates go in raw between the
// UPDATES tags, and VERSION is fixed at 3.2.3762, the newest version that the downgrade rows of
// SignedManifestsAndDowngrades rely on.
QByteArray manifest(const QByteArray &updates, const QByteArray &product = "Tavlo",
                    const QByteArray &root = "RENSA", const QByteArray &version = "1.0")
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<" + root + " version=\"" + version + "\">\n"
           "  <INFO>\n    <PRODUCT>" + product + "</PRODUCT>\n    <VERSION>3.2.3762</VERSION>\n"
           "    <BASEURL>http://127.0.0.1/pkgs</BASEURL>\n  </INFO>\n"
           "  <UPDATES>\n" + updates + "  </UPDATES>\n</" + root + ">\n";
}

using XmlTree = ManifestFiles;

TEST_F(XmlTree, KeepsElementsTextAndAttributesInDocumentOrder)
{
    const QString path = write(
        "<?xml version=\"1.0\"?>\n<!-- head -->\n<root z=\"1\" a=\"2\" m=\"3\">\n"
        "  <?pi data?>\n  <first>one <b>bold</b> two<![CDATA[ <three> ]]></first>\n"
        "  <!-- between -->\n  <second/>\n  <first>again</first>\n</root>\n");
    XmlDocument doc;
    ASSERT_EQ(doc.load(path), rensa::kOk);
    const XmlNode *root = doc.root();
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->name(), QStringLiteral("root"));
    ASSERT_EQ(root->attributeCount(), 3);
    EXPECT_EQ(root->attributeAt(0)->name(), QStringLiteral("z"));
    EXPECT_EQ(root->attributeAt(1)->name(), QStringLiteral("a"));
    EXPECT_EQ(root->attributeAt(2)->value(), QStringLiteral("3"));
    ASSERT_EQ(root->childCount(), 3);  // comments and processing instructions are no children
    // The text of an element is its own text, that of its children and its CDATA in document
    // order, with blanks at the outer ends cut: the CDATA ends in a blank that is gone here.
    EXPECT_EQ(root->child(0)->text(), QStringLiteral("one bold two <three>"));
    EXPECT_EQ(root->child(0)->childCount(), 1);
    // A lookup by name takes the first match and tells case apart. An index outside the range
    // gives null, below zero as well as past the end.
    EXPECT_EQ(root->child(QStringLiteral("first")), root->child(0));
    EXPECT_EQ(root->child(QStringLiteral("FIRST")), nullptr);
    EXPECT_EQ(root->child(3), nullptr);
    EXPECT_EQ(root->child(-1), nullptr);
    EXPECT_EQ(root->child(1)->text(), QString());
    EXPECT_EQ(root->attribute(QStringLiteral("A")), nullptr);

    // A repeated name keeps the first value: "1" stays and "2" is dropped.
    XmlNode node(QStringLiteral("n"));
    node.addAttribute(QStringLiteral("k"), QStringLiteral("1"));
    node.addAttribute(QStringLiteral("k"), QStringLiteral("2"));
    EXPECT_EQ(node.attributeCount(), 1);
    EXPECT_EQ(node.attribute(QStringLiteral("k"))->value(), QStringLiteral("1"));
}

// A load gives up the tree it held: the good load gives a root, and after a failed one root() is
// null, not a half-read tree.
TEST_F(XmlTree, LoadFailuresDiscardTheEarlierTree)
{
    XmlDocument doc;
    ASSERT_EQ(doc.load(write("<a/>")), rensa::kOk);
    const std::vector<QByteArray> bad = {"", "not xml", "<a><b></a>", "<a>", "<a/><b/>", "<a x='1' x='2'/>"};
    for (const QByteArray &text : bad) {
        EXPECT_LT(doc.load(write(text)), 0) << text.constData();
        EXPECT_EQ(doc.root(), nullptr);
    }
    EXPECT_LT(doc.load(m_dir.filePath(QStringLiteral("missing.xml"))), 0);
}

TEST_F(XmlTree, DeepNestingNeitherOverflowsNorCopiesText)
{
    // A walk that calls itself once per level could run out of stack at this depth, whether in
    // reading, in gathering the text or in freeing the nodes when doc goes out of scope.
    const int depth = 200000;
    QByteArray text;
    // Each level takes 3 + 4 = 7 bytes of tags, so 8 per level plus 100 holds the whole text
    // without growing.
    text.reserve(depth * 8 + 100);
    for (int i = 0; i < depth; ++i)
        text += "<a>";
    text += "leaf";
    for (int i = 0; i < depth; ++i)
        text += "</a>";
    XmlDocument doc;
    const rensa::Status status = doc.load(write(text));
    // The reader may refuse such a document; either way nothing crashes.
    if (status == rensa::kOk) {
        EXPECT_EQ(doc.root()->text(), QStringLiteral("leaf"));
    }
}

struct ParseRow
{
    const char *what;
    QByteArray xml;
    const char *installed;
    // 0 means a set was chosen and 1 that none applies; -1 stands for any negative status, as the
    // loop below checks just the sign.
    int status;
    std::vector<const char *> hrefs;
};

using ManifestRules = ManifestFiles;

// A set applies when its from is strictly above the installed version, compared by the folded
// number: 3.2.4000 is 30024000 and beats 3.2.3762 at 30023762, while 1.0.10000 and 1.1.0 are both
// 10010000. Among applicable sets document order decides, not the higher from. An entry needs
// name, size and href; one that lacks any of them takes no slot, and packages after the eighth are
// dropped.
TEST_F(ManifestRules, SelectsTheFirstApplicableSet)
{
    const QByteArray setA =
        "    <SET from=\"3.2.4000\">\n"
        "      <FILE name=\"a\" size=\"10\" href=\"a.sh\"/>\n"
        "      <FILE name=\"b\" size=\"20\" href=\"b.sh\"/>\n"
        "    </SET>\n";
    const std::vector<ParseRow> rows = {
        {"newer set selected", manifest(setA), "3.2.3762", 0, {"a.sh", "b.sh"}},
        {"equal version: up to date", manifest(setA), "3.2.4000", 1, {}},
        {"newer installed", manifest(setA), "4.0", 1, {}},
        {"no vid: anything above 0.0.0", manifest(setA), "0.0.0", 0, {"a.sh", "b.sh"}},
        {"first set in document order wins over a higher one",
         manifest("<S from=\"3.3\"><F name=\"x\" size=\"1\" href=\"first\"/></S>"
                  "<S from=\"9.0\"><F name=\"y\" size=\"1\" href=\"second\"/></S>"),
         "3.2", 0, {"first"}},
        {"sets without from are passed over; names do not matter",
         manifest("<A><F name=\"x\" size=\"1\" href=\"nofrom\"/></A>"
                  "<B from=\"0.0.0\"><F name=\"y\" size=\"1\" href=\"zero\"/></B>"
                  "<C from=\"1\"><F name=\"z\" size=\"1\" href=\"c\"/></C>"),
         "0.0.0", 0, {"c"}},
        {"1.0.10000 equals 1.1.0", manifest("<S from=\"1.0.10000\"><F name=\"x\" size=\"1\" href=\"h\"/></S>"),
         "1.1.0", 1, {}},
        {"entries lacking name, size or href are skipped",
         manifest("<S from=\"9\">"
                  "<F size=\"1\" href=\"noname\"/>"
                  "<F name=\"n\" href=\"nosize\"/>"
                  "<F name=\"n\" size=\"1\"/>"
                  "<F name=\"ok\" size=\"1\" href=\"ok.sh\"/>"
                  "</S>"),
         "1", 0, {"ok.sh"}},
        {"a set whose entries all lack href: up to date with status 0",
         manifest("<S from=\"9\"><F name=\"a\" size=\"1\"/><F name=\"b\" size=\"2\"/></S>"), "1", 0, {}},
        {"only the first eight packages count",
         manifest("<S from=\"9\">"
                  "<F name=\"1\" size=\"1\" href=\"1\"/><F name=\"2\" size=\"1\" href=\"2\"/>"
                  "<F name=\"3\" size=\"1\" href=\"3\"/><F name=\"4\" size=\"1\" href=\"4\"/>"
                  "<F name=\"5\" size=\"1\" href=\"5\"/><F name=\"6\" size=\"1\" href=\"6\"/>"
                  "<F name=\"7\" size=\"1\" href=\"7\"/><F name=\"8\" size=\"1\" href=\"8\"/>"
                  "<F name=\"9\" size=\"1\" href=\"9\"/><F name=\"10\" size=\"1\" href=\"10\"/>"
                  "</S>"),
         "1", 0, {"1", "2", "3", "4", "5", "6", "7", "8"}},
        {"lower-case root accepted", manifest(setA, "Tavlo", "rensa"), "1", 0, {"a.sh", "b.sh"}},
        {"root version compared without case", manifest(setA, "Tavlo", "RENSA", "1.0"), "1", 0, {"a.sh", "b.sh"}},
        {"wrong root name", manifest(setA, "Tavlo", "UPDATE"), "1", -1, {}},
        {"root version 2.0", manifest(setA, "Tavlo", "RENSA", "2.0"), "1", -1, {}},
        {"root version 1.00", manifest(setA, "Tavlo", "RENSA", "1.00"), "1", -1, {}},
        {"no root version", "<RENSA><INFO><PRODUCT>t</PRODUCT><VERSION>1</VERSION><BASEURL>b</BASEURL></INFO>"
                            "<UPDATES/></RENSA>", "1", -1, {}},
        {"Info instead of INFO", QByteArray(manifest(setA)).replace("INFO>", "Info>"), "1", -1, {}},
        {"missing PRODUCT", QByteArray(manifest(setA)).replace("PRODUCT>", "PRODUCTX>"), "1", -1, {}},
        {"missing VERSION", QByteArray(manifest(setA)).replace("<VERSION>3.2.3762</VERSION>", ""), "1", -1, {}},
        {"missing BASEURL", QByteArray(manifest(setA)).replace("BASEURL>", "BASE>"), "1", -1, {}},
        {"missing UPDATES", QByteArray(manifest(setA)).replace("UPDATES>", "UPDATE>"), "1", -1, {}},
        {"truncated", manifest(setA).left(200), "1", -1, {}},
        {"not XML", "HTTP/1.1 500 Internal Server Error", "1", -1, {}},
        {"empty UPDATES", manifest(""), "1", 1, {}},
    };
    for (const ParseRow &row : rows) {
        SCOPED_TRACE(row.what);
        CRensaParser parser;
        const int status = parser.parse(write(row.xml), QString::fromLatin1(row.installed));
        if (row.status < 0) {
            EXPECT_LT(status, 0);
            // An unusable manifest leaves no packages behind, so a caller that looks at the count
            // alone finds nothing to run.
            EXPECT_EQ(parser.packageCount(), 0);
            continue;
        }
        EXPECT_EQ(status, row.status);
        // Both flags follow status 0, even for the set whose entries were all skipped: it counts
        // as found, with zero packages.
        EXPECT_EQ(parser.setFound(), row.status == 0);
        EXPECT_EQ(parser.parseComplete(), row.status == 0);
        ASSERT_EQ(parser.packageCount(), int(row.hrefs.size()));
        for (size_t i = 0; i < row.hrefs.size(); ++i)
            EXPECT_EQ(parser.packageHref(int(i)), QString::fromLatin1(row.hrefs[i]));
    }
}

TEST_F(ManifestRules, KeepsPackageFieldsAndInfoTexts)
{
    CRensaParser parser;
    // The skipped entry lacks an href but carries a sign and a param. The next one has neither, so
    // a value left over from it would show up as the sign or param of "second". The reboot="TRUE"
    // on the first entry is enough to ask for a restart, although "second" has no such attribute.
    const QByteArray xml = manifest(
        "<S from=\"4\">"
        "<F name=\"first\" size=\"12ab\" href=\"dir/a.sh\" sign=\"c2ln\" param=\"/S /x\" reboot=\"TRUE\"/>"
        "<F name=\"skipped\" size=\"99\" sign=\"left\" param=\"over\"/>"
        "<F name=\"second\" size=\"3000000000\" href=\"b.sh\"/>"
        "<F name=\"third\" size=\" 5kb\" href=\"c.sh\" reboot=\"yes\"/>"
        "</S>",
        "\n   TaVlo  \n");
    ASSERT_EQ(parser.parse(write(xml), QStringLiteral("3.9")), 0);
    EXPECT_EQ(parser.product(), QStringLiteral("TaVlo"));
    EXPECT_EQ(parser.newestVersion(), QStringLiteral("3.2.3762"));
    EXPECT_EQ(parser.baseUrl(), QStringLiteral("http://127.0.0.1/pkgs"));
    EXPECT_EQ(parser.formatVersion(), QStringLiteral("1.0"));
    EXPECT_TRUE(parser.restartRequested());
    ASSERT_EQ(parser.packageCount(), 3);

    const struct
    {
        const char *name, *href, *sign, *param;
        qint64 size;
    } expected[] = {
        {"first", "dir/a.sh", "c2ln", "/S /x", 12},
        {"second", "b.sh", "", "", 3000000000LL},  // sizes are 64-bit
        {"third", "c.sh", "", "", 5},
    };
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(parser.packageName(i), QString::fromLatin1(expected[i].name));
        EXPECT_EQ(parser.packageHref(i), QString::fromLatin1(expected[i].href));
        EXPECT_EQ(parser.packageSign(i), QString::fromLatin1(expected[i].sign));
        EXPECT_EQ(parser.packageParam(i), QString::fromLatin1(expected[i].param));
        EXPECT_EQ(parser.packageSize(i), expected[i].size);
    }
    // Slots run from 0 to 7, so 8 is the first index outside; such an index gives an empty text or
    // a size of 0.
    for (int index : {8, 9, 100, -1}) {
        EXPECT_EQ(parser.packageHref(index), QString());
        EXPECT_EQ(parser.packageSize(index), 0);
    }

    // A second parse starts from nothing.
    ASSERT_EQ(parser.parse(write(manifest("")), QStringLiteral("3.9")), 1);
    EXPECT_EQ(parser.packageCount(), 0);
    EXPECT_FALSE(parser.restartRequested());
    EXPECT_EQ(parser.packageHref(0), QString());
}

// Long texts are cut, not refused: parse() still gives 0. Each limit is one below a power of two:
// 511, 31, 2047 and 127 characters.
TEST_F(ManifestRules, OversizedTextsAreCutToTheirBuffers)
{
    const QByteArray longText(5000, 'x');
    const QByteArray xml =
        "<RENSA version=\"1.0\"><INFO><PRODUCT>" + longText + "</PRODUCT><VERSION>" + longText +
        "</VERSION><BASEURL>" + longText + "</BASEURL></INFO><UPDATES><S from=\"9\"><F name=\"" + longText +
        "\" size=\"" + QByteArray(40, '9') + "\" href=\"" + longText + "\" sign=\"" + longText + "\" param=\"" +
        longText + "\"/></S></UPDATES></RENSA>";
    CRensaParser parser;
    ASSERT_EQ(parser.parse(write(xml), QStringLiteral("1")), 0);
    EXPECT_EQ(parser.product().size(), 511);
    EXPECT_EQ(parser.newestVersion().size(), 31);
    EXPECT_EQ(parser.baseUrl().size(), 2047);
    EXPECT_EQ(parser.packageName(0).size(), 511);
    EXPECT_EQ(parser.packageHref(0).size(), 511);
    EXPECT_EQ(parser.packageSign(0).size(), 511);
    EXPECT_EQ(parser.packageParam(0).size(), 127);
    // Forty nines do not fit in 64 bits; the size stops at the largest value instead of wrapping.
    EXPECT_EQ(parser.packageSize(0), std::numeric_limits<qint64>::max());
}

// The product is compared without case and outweighs the set: a manifest for another product is a
// server error even when it holds no set. A set without usable packages counts as up to date,
// since there is nothing to install.
TEST_F(ManifestRules, VerdictRequiresTheSameProduct)
{
    const QByteArray one = "<S from=\"9\"><F name=\"a\" size=\"1\" href=\"a.sh\"/></S>";
    const struct
    {
        const char *what;
        QByteArray xml;
        const char *productId;
        rensa::ManifestVerdict verdict;
    } rows[] = {
        {"update", manifest(one, "Tavlo"), "tAVLO", rensa::ManifestVerdict::UpdateAvailable},
        {"other product", manifest(one, "Provka"), "Tavlo", rensa::ManifestVerdict::ServerError},
        {"no set", manifest("", "Tavlo"), "Tavlo", rensa::ManifestVerdict::UpToDate},
        {"no set, other product", manifest("", "Provka"), "Tavlo", rensa::ManifestVerdict::ServerError},
        {"set without packages", manifest("<S from=\"9\"><F name=\"a\"/></S>", "Tavlo"), "Tavlo",
         rensa::ManifestVerdict::UpToDate},
        {"unusable", "<html/>", "Tavlo", rensa::ManifestVerdict::ServerError},
    };
    for (const auto &row : rows) {
        CRensaParser parser;
        EXPECT_EQ(rensa::judgeManifest(parser, write(row.xml), QStringLiteral("1.0"), QString::fromLatin1(row.productId)),
                  row.verdict)
            << row.what;
    }
}

// Leading blanks and one sign are read, then digits up to the first other character; without
// digits the value is 0. Too many digits stop at the maximum.
TEST_F(ManifestRules, DecimalPrefixReadsLikeTheCRuntime)
{
    const struct
    {
        const char *text;
        qint64 value;
    } rows[] = {{"12ab", 12}, {"abc", 0}, {"", 0}, {"  42", 42}, {"+7", 7}, {"-3x", -3}, {"4294967296", 4294967296LL},
                {"99999999999999999999999", std::numeric_limits<qint64>::max()}};
    for (const auto &r : rows)
        EXPECT_EQ(rensa::decimalPrefix(QString::fromLatin1(r.text)), r.value) << r.text;
}

// The single sizes count as well as their sum: 10 and -5 would add up to an ordinary 5, yet the
// negative size makes the manifest unusable. A size at the 64-bit maximum is accepted as long as
// the other one adds nothing to it.
TEST_F(ManifestRules, SizesNoBodyCanHaveMakeTheManifestUnusable)
{
    const QByteArray max = QByteArray::number(std::numeric_limits<qint64>::max());
    const struct
    {
        const char *what;
        QByteArray sizes[2];
        int status;
        qint64 total;
    } rows[] = {
        {"ordinary", {"10", "20"}, 0, 30},
        {"one at the 64-bit maximum", {max, "0"}, 0, std::numeric_limits<qint64>::max()},
        {"saturated beyond 64 bits", {"99999999999999999999999", "0"}, 0, std::numeric_limits<qint64>::max()},
        {"sum overflows", {max, "1"}, -1, 0},
        {"two saturated sizes", {"99999999999999999999999", "99999999999999999999999"}, -1, 0},
        {"negative size", {"10", "-5"}, -1, 0},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.what);
        CRensaParser parser;
        const int status = parser.parse(write(manifest("<S from=\"9\"><F name=\"a\" size=\"" + row.sizes[0] +
                                                       "\" href=\"a\"/><F name=\"b\" size=\"" + row.sizes[1] +
                                                       "\" href=\"b\"/></S>")),
                                        QStringLiteral("1"));
        if (row.status < 0) {
            EXPECT_LT(status, 0);
            EXPECT_EQ(parser.packageCount(), 0);
        } else {
            EXPECT_EQ(status, row.status);
            EXPECT_EQ(parser.totalSize(), row.total);
        }
    }
}

TEST_F(ManifestRules, AManifestOverOneMebibyteIsUnusable)
{
    const QByteArray set = "<S from=\"9\"><F name=\"a\" size=\"1\" href=\"a.sh\"/></S>";
    const QByteArray base = manifest(set);
    // Tries the limit itself, one byte above it and 2 MiB. The items of the list must share one
    // type, hence qint64(2).
    for (const qint64 size : {CRensaParser::kMaxManifestBytes, CRensaParser::kMaxManifestBytes + 1, qint64(2) << 20}) {
        SCOPED_TRACE(size);
        QByteArray text = base;
        // The padding is an XML comment, so the manifest stays valid and only its size can decide.
        // The marks <!-- and --> take 7 bytes, so base.size() + 7 + (size - base.size() - 7) comes
        // to exactly size.
        text.insert(text.indexOf("<UPDATES>"), "<!--" + QByteArray(size - base.size() - 7, 'x') + "-->");
        ASSERT_EQ(text.size(), size);
        CRensaParser parser;
        const bool fits = size <= CRensaParser::kMaxManifestBytes;
        EXPECT_EQ(parser.parse(write(text), QStringLiteral("1")) == 0, fits);
        EXPECT_EQ(rensa::judgeManifest(parser, write(text), QStringLiteral("1"), QStringLiteral("Tavlo")),
                  fits ? rensa::ManifestVerdict::UpdateAvailable : rensa::ManifestVerdict::ServerError);
        // parseData() takes the bytes directly instead of a file and must keep the same limit.
        EXPECT_EQ(parser.parseData(text, QStringLiteral("1")) == 0, fits);
        EXPECT_EQ(parser.packageCount(), fits ? 1 : 0);
    }
}

// The manifest's signature is checked over its exact bytes before anything
// is parsed; an older set never replaces a newer installation.
TEST_F(ManifestRules, SignedManifestsAndDowngrades)
{
    // Fixed keys make the signatures the same in every run, as Ed25519 uses no random input when
    // signing. The other key belongs to a different private key: it is well formed and merely does
    // not match.
    const QByteArray privateKey(32, '\x11');
    const QString publicKey = QString::fromLatin1(suite::crypto::base64Encode(suite::crypto::ed25519PublicKey(privateKey)));
    const QString otherKey = QString::fromLatin1(suite::crypto::base64Encode(suite::crypto::ed25519PublicKey(QByteArray(32, '\x22'))));
    auto sign = [&](const QByteArray &bytes) {
        return QString::fromLatin1(suite::crypto::base64Encode(suite::crypto::ed25519Sign(privateKey, bytes)));
    };
    // The set's from is 4.0, but the newest version is 3.2.3762. With 3.5 installed the set alone
    // would apply, yet 3.5 is already above 3.2.3762, so the verdict is up to date. With 3.2.3762
    // itself installed there is no downgrade, and the set applies.
    const QByteArray set = "<S from=\"4.0\"><F name=\"a\" size=\"1\" href=\"a.sh\" param=\"/S\"/></S>";
    const QByteArray text = manifest(set);  // newest version 3.2.3762
    QByteArray changed = text;
    // The replacement has the same length and is still valid XML, so only the signature can tell
    // the two apart; the param decides how the package would be run.
    changed.replace("param=\"/S\"", "param=\"/X\"");
    // A line feed after the root element is valid XML, so this row is refused solely because the
    // signature covers the exact bytes. A line feed after the signature text, in contrast, is
    // accepted.
    QByteArray trailingBlank = text + "\n";
    using rensa::ManifestVerdict;
    const struct
    {
        const char *what;
        QByteArray served;
        QString key;
        QString signature;
        const char *installed;
        ManifestVerdict verdict;
    } rows[] = {
        {"good signature", text, publicKey, sign(text), "3.0", ManifestVerdict::UpdateAvailable},
        {"signature file with a line feed", text, publicKey, sign(text) + QStringLiteral("\n"), "3.0",
         ManifestVerdict::UpdateAvailable},
        {"signature missing", text, publicKey, QString(), "3.0", ManifestVerdict::ServerError},
        {"signature of other bytes", text, publicKey, sign("<RENSA/>"), "3.0", ManifestVerdict::ServerError},
        {"made with another key", text, otherKey, sign(text), "3.0", ManifestVerdict::ServerError},
        {"manifest changed after signing", changed, publicKey, sign(text), "3.0", ManifestVerdict::ServerError},
        {"one byte added after signing", trailingBlank, publicKey, sign(text), "3.0", ManifestVerdict::ServerError},
        {"signature not Base64", text, publicKey, QStringLiteral("@@@"), "3.0", ManifestVerdict::ServerError},
        {"key not usable", text, QStringLiteral("c2hvcnQ="), sign(text), "3.0", ManifestVerdict::ServerError},
        {"no key: nothing to check here", changed, QString(), QString(), "3.0", ManifestVerdict::UpdateAvailable},
        {"an old set is no downgrade", text, publicKey, sign(text), "3.5", ManifestVerdict::UpToDate},
        {"the newest version itself installed", text, publicKey, sign(text), "3.2.3762",
         ManifestVerdict::UpdateAvailable},
    };
    for (const auto &row : rows) {
        CRensaParser parser;
        // With an empty key the signature is not checked at all, which is why the changed manifest
        // gives an update in that row.
        EXPECT_EQ(rensa::judgeManifest(parser, write(row.served), QString::fromLatin1(row.installed),
                                       QStringLiteral("Tavlo"), row.key, row.signature),
                  row.verdict)
            << row.what;
    }
}

// Random cuts and byte flips of a valid manifest: every outcome is one of
// the three statuses and the slots stay within bounds.
TEST_F(ManifestRules, MangledManifestsNeverBreakTheParser)
{
    const QByteArray base = manifest(
        "<S from=\"9\"><F name=\"a\" size=\"10\" href=\"a.sh\" sign=\"s\" param=\"p\" reboot=\"true\"/>"
        "<F name=\"b\" size=\"20\" href=\"b.sh\"/></S>");
    // Built with its length: NUL, 0xFF and the bytes of a multibyte
    // character (and half of one) are fed too.
    static const char bytes[] = "<>/=\" ?!-[]&;xAZ09\n\x00\xff\xe4\xb8\xad\xe4";
    const QByteArray alphabet(bytes, sizeof bytes - 1);
    // A fixed seed gives the same edits in each run, so a failing round can be repeated.
    QRandomGenerator rng(7);
    const QString path = m_dir.filePath(QStringLiteral("fuzz.xml"));
    // One parser serves all rounds, so a package left from an earlier good round would show as a
    // count other than 0 after a failed one.
    CRensaParser parser;
    for (int round = 0; round < 1500; ++round) {
        QByteArray text = base;
        const int edits = 1 + int(rng.bounded(6));
        for (int e = 0; e < edits; ++e) {
            // The position may lie one past the last byte, for an insert at the end. The + 1 also
            // keeps the bound above zero once a cut has emptied the text.
            const int pos = int(rng.bounded(text.size() + 1));
            switch (rng.bounded(3)) {
            case 0: text = text.left(pos); break;
            case 1: if (pos < text.size()) text[pos] = alphabet[int(rng.bounded(alphabet.size()))]; break;
            default: text.insert(pos, alphabet.mid(int(rng.bounded(alphabet.size())), 1)); break;
            }
        }
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text);
        // Closed here so that the buffered bytes reach the file before parse() opens it by its
        // path.
        f.close();
        const int status = parser.parse(path, QStringLiteral("1.0"));
        ASSERT_TRUE(status < 0 || status == 0 || status == 1);
        ASSERT_GE(parser.packageCount(), 0);
        ASSERT_LE(parser.packageCount(), CRensaParser::kMaxPackages);
        if (status != 0) {
            ASSERT_EQ(parser.packageCount(), 0);
        }
    }
}

}  // namespace
