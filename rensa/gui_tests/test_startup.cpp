// The rensa program ends at once, showing nothing, when there is no product
// to update or its identifier cannot name a file inside the download folder.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>

namespace {

TEST(RensaStartup, EndsSilentlyWithoutAUsableProduct)
{
    QTemporaryDir home;
    const QStringList rows[] = {
        {},
        {"/vid:1.0"},
        {"/pid:", "/vid:1.0"},
        {"/pid"},
        {"/pid:../../escape"},
        {"/pid:a\\b"},
        {"Tavlo"},
    };
    for (const QStringList &args : rows) {
        SCOPED_TRACE(args.join(QLatin1Char(' ')).toStdString());
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("SUITE_TEMP_DIR"), home.path());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.path());
        env.insert(QStringLiteral("SUITE_PROMPT_LOG"), home.filePath(QStringLiteral("prompts.log")));
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(SUITE_BIN_DIR "/rensa"), args);
        ASSERT_TRUE(p.waitForFinished(10000)) << "the wizard came up";
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(p.exitCode(), 0);
        EXPECT_TRUE(p.readAllStandardOutput().isEmpty());
        // Nothing was asked, nothing was created.
        EXPECT_TRUE(QDir(home.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());
    }
}

}  // namespace
