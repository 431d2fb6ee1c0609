// Running checked packages in order with their params.
#include "rensa_testing.h"

#include "rensa/core/package_installer.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <signal.h>
#include <stdio.h>

#include <functional>
#include <vector>

using namespace rensa::testing;

namespace {

// One manifest entry and the file behind it. A sign other than "good" goes into the manifest as it
// stands, so an empty string gives an entry with an empty signature.
struct Package
{
    QString href;
    QByteArray content;
    QString param;
    QString sign;  // "good": the right signature
};

class Installer : public ::testing::Test
{
protected:
    // A script that appends its name and arguments to the record file given
    // as its first argument.
    static QByteArray recorder(const char *name)
    {
        // The shift drops the record path, so $* holds only the arguments after it, joined by
        // single blanks. With no further argument the line is the name and a trailing blank, which
        // is why the tests expect "one ".
        return QByteArray("#!/bin/sh\nrec=\"$1\"; shift\necho \"") + name + " $*\" >> \"$rec\"\n";
    }

    // Puts the packages straight into the download folder, as if already downloaded, then parses a
    // manifest listing them and hands both to installPackages(). What the callbacks see is kept in
    // the members and adds up over several calls.
    rensa::InstallResult install(const std::vector<Package> &packages)
    {
        QByteArray entries;
        for (const Package &p : packages) {
            writeFile(m_folder + QLatin1Char('/') + p.href, p.content);
            const QString sign = p.sign == QLatin1String("good") ? signatureOf(p.content) : p.sign;
            // The param is escaped because its double quotes would otherwise end the attribute;
            // the XML reader turns them back.
            entries += "<F name=\"" + p.href.toUtf8() + "\" size=\"1\" href=\"" + p.href.toUtf8() + "\" sign=\"" +
                       sign.toUtf8() + "\" param=\"" + p.param.toHtmlEscaped().toUtf8() + "\"/>";
        }
        const QString manifest = m_dir.filePath(QStringLiteral("m.xml"));
        writeFile(manifest, "<RENSA version=\"1.0\"><INFO><PRODUCT>T</PRODUCT><VERSION>2</VERSION><BASEURL>b</BASEURL>"
                            "</INFO><UPDATES><S from=\"2\">" + entries + "</S></UPDATES></RENSA>");
        EXPECT_EQ(m_parser.parse(manifest, QStringLiteral("1")), 0);
        rensa::InstallCallbacks cb;
        cb.setStatus = [this](int i, const QString &s) {
            m_statuses.push_back(QString::number(i) + QLatin1Char(':') + s);
            // The hook runs inside the callback, so the installer goes on only after it returns; a
            // test can thus change files at an exact step.
            if (m_onStatus)
                m_onStatus(i, s);
        };
        cb.setProgress = [this](int p) { m_progress.push_back(p); };
        // Counts the calls made while the installer waits. The last stored status tells the phase:
        // it is the package index, a colon and the status text, hence endsWith().
        cb.whileWaiting = [this] {
            ++m_waits;
            if (!m_statuses.isEmpty() && m_statuses.last().endsWith(rensa::kStatusVerifying))
                ++m_waitsWhileChecking;
        };
        return rensa::installPackages(m_parser, m_folder, QString::fromLatin1(signingKeys().publicKey), cb);
    }

    // The blank in the name makes the path depend on quoting: unquoted in a param it would split
    // into two arguments.
    QString record() const { return m_dir.filePath(QStringLiteral("my record.txt")); }
    QString quotedRecord() const { return QLatin1Char('"') + record() + QLatin1Char('"'); }
    QStringList recordLines() const
    {
        return QString::fromUtf8(readFile(record())).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

    // Must stay declared before m_folder, whose initialiser calls filePath() on it; members are
    // initialised in declaration order.
    QTemporaryDir m_dir;
    // A download folder with a blank in its name.
    QString m_folder = m_dir.filePath(QStringLiteral("dl {GUID}"));
    CRensaParser m_parser;
    QStringList m_statuses;
    std::vector<int> m_progress;
    int m_waits = 0;
    int m_waitsWhileChecking = 0;
    std::function<void(int, const QString &)> m_onStatus;

    void SetUp() override { ASSERT_TRUE(QDir().mkpath(m_folder)); }
};

TEST_F(Installer, RunsEveryPackageInOrderWithItsParam)
{
    const auto result = install({
        {QStringLiteral("one.sh"), recorder("one"), quotedRecord() + QStringLiteral(" /S"), QStringLiteral("good")},
        {QStringLiteral("two.sh"), recorder("two") + "sleep 0.3\n", quotedRecord(), QStringLiteral("good")},
        {QStringLiteral("three.sh"), recorder("three"), quotedRecord() + QStringLiteral(" \"a b\" ;$(id)"),
         QStringLiteral("good")},
    });
    EXPECT_EQ(result, rensa::InstallResult::Installed);
    // The quoted "a b" arrives as one argument, and ;$(id) arrives as plain text because no shell
    // reads the param.
    EXPECT_EQ(recordLines(), (QStringList{"one /S", "two ", "three a b ;$(id)"}));
    // Progress comes after a finished package, in whole percent rounded down: 1 of 3 gives 33, 2
    // of 3 gives 66, 3 of 3 gives 100.
    EXPECT_EQ(m_progress, (std::vector<int>{33, 66, 100}));
    EXPECT_EQ(m_statuses, (QStringList{"0:正在验证", "0:验证成功", "0:正在安装", "0:安装完成",
                                       "1:正在验证", "1:验证成功", "1:正在安装", "1:安装完成",
                                       "2:正在验证", "2:验证成功", "2:正在安装", "2:安装完成"}));
    EXPECT_GT(m_waits, 2);  // the caller kept running while the second one slept
}

// The first package is good in every row, so it has already run when the check of the second
// fails; its run is not undone, and the progress stays at 33.
TEST_F(Installer, AFailedCheckStopsThatPackageAndTheRest)
{
    const struct
    {
        const char *what;
        QString secondSign;
    } rows[] = {
        {"wrong signature", signatureOf("something else")},
        {"no signature", QString()},
        {"garbage signature", QStringLiteral("!!")},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.what);
        // The rows share one fixture and the scripts append, so what the previous row left must go
        // first.
        QFile::remove(record());
        m_statuses.clear();
        m_progress.clear();
        const auto result = install({
            {QStringLiteral("one.sh"), recorder("one"), quotedRecord(), QStringLiteral("good")},
            {QStringLiteral("two.sh"), recorder("two"), quotedRecord(), row.secondSign},
            {QStringLiteral("three.sh"), recorder("three"), quotedRecord(), QStringLiteral("good")},
        });
        EXPECT_EQ(result, rensa::InstallResult::CheckFailed);
        EXPECT_EQ(recordLines(), QStringList{"one "});
        EXPECT_EQ(m_statuses.last(), QStringLiteral("1:验证失败"));
        EXPECT_FALSE(m_statuses.join(QLatin1Char(',')).contains(QLatin1String("2:")));
        EXPECT_EQ(m_progress, std::vector<int>{33});
    }
}

TEST_F(Installer, APackageThatCannotStartStopsTheRest)
{
    // The content is signed correctly, so the check passes and only the start can fail. The
    // literal is split after \x7f because the E would be read as another hex digit; the length 12
    // is that byte plus 11 characters.
    const auto result = install({
        {QStringLiteral("bad.bin"), QByteArray("\x7f" "ELF garbage", 12), quotedRecord(), QStringLiteral("good")},
        {QStringLiteral("two.sh"), recorder("two"), quotedRecord(), QStringLiteral("good")},
    });
    EXPECT_EQ(result, rensa::InstallResult::StartFailed);
    EXPECT_TRUE(recordLines().isEmpty());
    EXPECT_TRUE(m_progress.empty());
}

// Anything that can write the download folder may swap a package between
// its download and its run: what runs is always the copy that was checked.
TEST_F(Installer, APackageSwappedInTheFolderDoesNotRun)
{
    const QString evil = QStringLiteral("#!/bin/sh\necho evil >> \"$1\"\n");
    const QString one = m_folder + QStringLiteral("/one.sh");
    const struct
    {
        const char *what;
        QString when;  // the status at which the file is swapped
        bool link;     // swapped for a link to the other script instead of a new file
        QStringList ran;
        rensa::InstallResult result;
    } rows[] = {
        {"swapped after the check", rensa::kStatusVerified, false, {"one "}, rensa::InstallResult::Installed},
        {"replaced by a link after the check", rensa::kStatusVerified, true, {"one "}, rensa::InstallResult::Installed},
        {"swapped before the check", rensa::kStatusVerifying, false, {}, rensa::InstallResult::CheckFailed},
        {"replaced by a link before the check", rensa::kStatusVerifying, true, {}, rensa::InstallResult::CheckFailed},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.what);
        QFile::remove(record());
        const QString other = m_dir.filePath(QStringLiteral("evil.sh"));
        writeFile(other, evil.toUtf8());
        // Captures the row and the local paths by reference, so the hook must be cleared before
        // they go out of scope.
        m_onStatus = [&](int i, const QString &status) {
            if (i != 0 || status != row.when)
                return;
            // Building the new file under another name and renaming it replaces the directory
            // entry in one step. The old file itself is not rewritten, as it would be by writing
            // to one.sh in place.
            const QString fresh = m_folder + QStringLiteral("/fresh");
            QFile::remove(fresh);
            if (row.link)
                ASSERT_TRUE(QFile::link(other, fresh));
            else
                writeFile(fresh, evil.toUtf8());
            ASSERT_EQ(::rename(QFile::encodeName(fresh).constData(), QFile::encodeName(one).constData()), 0);
        };
        const auto result = install({{QStringLiteral("one.sh"), recorder("one"), quotedRecord(), QStringLiteral("good")}});
        m_onStatus = nullptr;
        EXPECT_EQ(result, row.result);
        EXPECT_EQ(recordLines(), row.ran);
    }
}

TEST_F(Installer, TheCheckLeavesTheCallerRunning)
{
    // Large enough that checking it takes a while.
    const QByteArray big = recorder("big") + "exit 0\n" + patternBytes(48 << 20, 2);
    // The script's exit 0 ends it before the shell reaches the 48 MiB of filler, which is there
    // only to make the check long.
    const auto result = install({{QStringLiteral("big.sh"), big, quotedRecord(), QStringLiteral("good")}});
    EXPECT_EQ(result, rensa::InstallResult::Installed);
    EXPECT_EQ(recordLines(), QStringList{"big "});
    // The caller went on while the check ran (it takes well over 60 ms), not
    // just once before it.
    EXPECT_GE(m_waitsWhileChecking, 3) << "the caller was held while the package was checked";
}

TEST_F(Installer, APackageWhoseEndCannotBeAwaitedIsNotReportedInstalled)
{
    // With SIGCHLD ignored the system reaps the child itself: its end cannot
    // be waited for.
    struct sigaction ignore {}, previous {};
    // The setting holds for the whole process, so the previous one is put back right after
    // install(), before the expectations.
    ignore.sa_handler = SIG_IGN;
    ASSERT_EQ(::sigaction(SIGCHLD, &ignore, &previous), 0);
    const auto result = install({
        {QStringLiteral("one.sh"), recorder("one"), quotedRecord(), QStringLiteral("good")},
        {QStringLiteral("two.sh"), recorder("two"), quotedRecord(), QStringLiteral("good")},
    });
    ::sigaction(SIGCHLD, &previous, nullptr);
    EXPECT_EQ(result, rensa::InstallResult::WaitFailed);
    EXPECT_FALSE(m_statuses.contains(QStringLiteral("0:安装完成")));
    EXPECT_TRUE(m_progress.empty());
    // Only the second package is ruled out: the first was started and may have written its line
    // before the wait failed.
    EXPECT_FALSE(recordLines().contains(QStringLiteral("two ")));
}

}  // namespace
