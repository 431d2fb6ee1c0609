/*
 * Tests reading and writing of ini files against real files in a temporary folder. The reading
 * test covers lookup rules and defaults, and the writing tests compare whole files byte for byte,
 * so a changed line ending, comment or key spelling shows up. The last test makes sure that
 * refused writes leave the file as it was.
 */
#include "platform/ini_file.h"

#include "testing/test_env.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

using platform::IniFile;
using platform_test::readFile;
using platform_test::writeFile;

namespace {

// GoogleTest builds a new fixture for each test, so no test sees a file left by another, and the
// folder goes away with the fixture.
class IniFileTest : public ::testing::Test
{
protected:
    QString path(const char *name = "confignew.ini") const { return dir.filePath(QString::fromLatin1(name)); }
    QTemporaryDir dir;
};

TEST_F(IniFileTest, ReadsLikeTheProfileFunctions)
{
    // The byte order mark sits directly before the first comment, and the commented-out fwqdz must
    // not be taken for the key. The duplicates are deliberate: the first fwqdz wins over the
    // second, and the second section named environment is never consulted.
    ASSERT_TRUE(writeFile(path(),
                          "\xEF\xBB\xBF; server of the exam service\r\n"
                          ";fwqdz=commented\r\n"
                          "[Environment]\r\n"
                          "  FWQDZ  =  exam.example.test  \r\n"
                          "url=http://h/a?b=c\r\n"
                          "empty=\r\n"
                          "fwqdz=second-ignored\r\n"
                          "[ Other ]\r\n"
                          "only=here\r\n"
                          "name=中文值\r\n"
                          "[environment]\r\n"
                          "late=second section of the same name\r\n"));
    const IniFile ini(path());
    struct Row
    {
        const char *section, *key, *expected;
    };
    const Row rows[] = {
        {"ENVIRONMENT", "fwqdz", "exam.example.test"},  // names without regard to case, value trimmed
        {"environment", "Fwqdz", "exam.example.test"},
        {"ENVIRONMENT", "url", "http://h/a?b=c"},       // split at the first "=" only
        {"ENVIRONMENT", "empty", ""},                   // present but empty: not the default
        {"ENVIRONMENT", "only", "DEF"},                 // key of another section
        {"OTHER", "only", "here"},
        {"other", "NAME", "中文值"},
        {"missing", "fwqdz", "DEF"},
        {"ENVIRONMENT", "late", "DEF"},                 // only the first section of a name counts
        {"ENVIRONMENT", "missing", "DEF"},
    };
    // DEF appears as the result only where the key was not found, which tells a missing key from
    // one that is present with an empty value.
    for (const Row &r : rows)
        EXPECT_EQ(ini.readString(QString::fromUtf8(r.section), QString::fromUtf8(r.key), QStringLiteral("DEF")),
                  QString::fromUtf8(r.expected))
            << r.section << "/" << r.key;
    // A file that does not exist reads like one without the key, so the caller gets its default.
    EXPECT_EQ(IniFile(path("absent.ini")).readString("ENVIRONMENT", "fwqdz", "fallback"), QStringLiteral("fallback"));
}

TEST_F(IniFileTest, WritingCreatesAPlainFile)
{
    // The file does not exist yet; the first write creates it with the section header, the key and
    // plain line feeds.
    IniFile ini(path());
    ASSERT_TRUE(ini.writeString("ENVIRONMENT", "fwqdz", "host"));
    EXPECT_EQ(readFile(path()), QByteArray("[ENVIRONMENT]\nfwqdz=host\n"));
    // Characters that QSettings would escape stay as they are.
    ASSERT_TRUE(ini.writeString("ENVIRONMENT", "fwqdz", "exam host,2;x=\"y\" 中"));
    EXPECT_EQ(readFile(path()), QString::fromUtf8("[ENVIRONMENT]\nfwqdz=exam host,2;x=\"y\" 中\n").toUtf8());
    // The same object reads back what it has just written, with the names in another case.
    EXPECT_EQ(ini.readString("environment", "FWQDZ"), QString::fromUtf8("exam host,2;x=\"y\" 中"));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"confignew.ini"});  // no temporary left over
}

TEST_F(IniFileTest, WritingKeepsEverythingElse)
{
    ASSERT_TRUE(writeFile(path(),
                          "; kept comment\r\n"
                          "[First]\r\n"
                          "a=1\r\n"
                          "\r\n"
                          "[ENVIRONMENT]\r\n"
                          "; about the host\r\n"
                          "FwqDz = old\r\n"
                          "other=2\r\n"
                          "\r\n"
                          "[Last]\r\n"
                          "z=9\r\n"));
    IniFile ini(path());
    ASSERT_TRUE(ini.writeString("environment", "fwqdz", "new"));  // in place, with the file's own key spelling
    ASSERT_TRUE(ini.writeString("First", "b", "2"));               // appended after the section's last key
    ASSERT_TRUE(ini.writeString("Fresh", "k", "v"));               // new section at the end
    // The replaced line loses the blanks around its equals sign but keeps the spelling FwqDz. The
    // new key b goes before the blank line that ends its section, not after it, and the new
    // section gets a blank line in front. Added lines take the CRLF endings of the file.
    EXPECT_EQ(readFile(path()), QByteArray("; kept comment\r\n"
                                           "[First]\r\n"
                                           "a=1\r\n"
                                           "b=2\r\n"
                                           "\r\n"
                                           "[ENVIRONMENT]\r\n"
                                           "; about the host\r\n"
                                           "FwqDz=new\r\n"
                                           "other=2\r\n"
                                           "\r\n"
                                           "[Last]\r\n"
                                           "z=9\r\n"
                                           "\r\n"
                                           "[Fresh]\r\n"
                                           "k=v\r\n"));
}

TEST_F(IniFileTest, RefusesWritesThatWouldBreakTheFile)
{
    ASSERT_TRUE(writeFile(path(), "[ENVIRONMENT]\nfwqdz=host\n"));
    IniFile ini(path());
    struct Row
    {
        const char *section, *key, *value;
    };
    // Each row would read back as something other than what was written. A line break in the value
    // would start new lines, the key a=b would be split at its first equals sign into key a with
    // value b=v, and a key starting with a bracket would look like a section header.
    const Row rows[] = {
        {"ENVIRONMENT", "fwqdz", "evil\n[ENVIRONMENT]\nfwqdz=other"},
        {"ENVIRONMENT", "fwqdz", "a\rb"},
        {"ENVIRONMENT", "a=b", "v"},
        {"ENVIRONMENT", "", "v"},
        {"ENV]X", "k", "v"},
        {"", "k", "v"},
        {"ENVIRONMENT", "[x", "v"},
    };
    for (const Row &r : rows)
        EXPECT_FALSE(ini.writeString(r.section, r.key, r.value)) << r.section << "/" << r.key;
    // Compared after all the refusals, so a partial write by one of them would show here.
    EXPECT_EQ(readFile(path()), QByteArray("[ENVIRONMENT]\nfwqdz=host\n"));

    // A folder that does not exist is not created.
    EXPECT_FALSE(IniFile(dir.filePath("no/such/dir/x.ini")).writeString("S", "k", "v"));
}

}  // namespace
