// Launch addresses, the remote path template, the status panel's formats
// and the options' ranges.
#include "sendo/core/formats.h"
#include "sendo/core/launch.h"
#include "sendo/core/remote_path.h"
#include "sendo/core/sendo_settings.h"
#include "sendo/core/sendo_texts.h"
#include "sendo/core/status_panel.h"
#include "sendo/core/transfer_task.h"

#include "platform/registry.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>

namespace sendo {
namespace {

// Checks the text and number rules that need no server: reading launch addresses, building remote
// paths, formatting, the status panel and the stored options. Most tests run a table of inputs
// through one call, and those rows are independent. The status panel rows are not: the panel keeps
// a reference between updates, so their order matters. The settings test works on a configuration
// folder of its own and reads values back through both SendoSettings and the registry store.
TEST(LaunchText, DecodesPercentEscapesIntoSingleUnits)
{
    const struct
    {
        QString in;
        QString out;
    } rows[] = {
        {"%41", "A"},
        {"a+b", "a+b"},  // "+" stays
        {"%e4%b8%ad", QString(QChar(0xe4)) + QChar(0xb8) + QChar(0xad)},  // three units, not one character
        {"%4", QString(QChar(4))},  // fewer characters at the end
        {"x%", "x"},
        {"%2f%2F", "//"},
        {"a%00b", "a"},  // a NUL unit ends the text
        {"%zz1", ""},
        {"plain", "plain"},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.in.toStdString());
        EXPECT_EQ(decodeLaunchText(r.in), r.out);
    }
}

TEST(LaunchText, ChecksSchemeLevelAndFieldSizes)
{
    // Both lengths are the first that fail: a course id may have 63 characters, as a row below
    // shows, and 128 is too long for a token.
    const QString longCid(64, 'c');
    const QString longToken(128, 't');
    // Level 12 is the highest accepted; 13 already asks for a newer uploader. The token of 100
    // Chinese characters is below the 128 limit, so it is refused for its protected size and not
    // for its character count.
    const struct
    {
        QString text;
        LaunchCheck check;
    } rows[] = {
        {"duvi://h/p?cid=C1&ntoken=t&maxduration=600", LaunchCheck::Ok},
        {"DUVI://h/p?cid=C1", LaunchCheck::Ok},
        {"Duvi%3A%2F%2Fh/p?cid=C1", LaunchCheck::Ok},  // the whole address may arrive encoded
        {"http://h/p?cid=C1", LaunchCheck::BadParameters},
        {"h/p?cid=C1", LaunchCheck::BadParameters},
        {"duvi://h/p?cid=C1&v=13", LaunchCheck::LevelTooLow},
        {"duvi://h/p?cid=C1&v=99", LaunchCheck::LevelTooLow},
        {"duvi://h/p?cid=C1&v=12", LaunchCheck::Ok},
        {"duvi://h/p?cid=" + longCid, LaunchCheck::BadParameters},
        {"duvi://h/p?cid=" + longCid.left(63), LaunchCheck::Ok},
        {"duvi://h/p?ntoken=" + longToken, LaunchCheck::BadParameters},
        {"duvi://h/p?ntoken=" + QString(100, QChar(0x4e2d)), LaunchCheck::BadParameters},  // cannot be protected in 256 bytes
        {"duvi:///p?cid=1", LaunchCheck::BadParameters},  // no host
        {"duvi://h/p?maxduration=99999999999", LaunchCheck::BadParameters},
        {"duvi://h/p?v=1" + QString(2100, 'x'), LaunchCheck::BadParameters},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.text.left(80).toStdString());
        LaunchParams p;
        EXPECT_EQ(readLaunch(r.text, &p), r.check);
    }
    EXPECT_EQ(launchCheckMessage(LaunchCheck::BadParameters), QStringLiteral("资源上传参数无效，请联系管理员！"));
    EXPECT_EQ(launchCheckMessage(LaunchCheck::LevelTooLow), QStringLiteral("当前上传组件版本太低，请重新下载最新版本！"));
}

TEST(LaunchText, TakesHostPortAndDefaults)
{
    // The same object takes both addresses, so the second read also shows that old values do not
    // remain.
    LaunchParams p;
    ASSERT_EQ(readLaunch("duvi://learn.example.com/upload?cid=C20871&ntoken=a%2Bb&maxduration=600", &p), LaunchCheck::Ok);
    EXPECT_EQ(p.host, "learn.example.com");
    // The address names no port, so 80 is filled in; the second address gives its own.
    EXPECT_EQ(p.port, 80);
    EXPECT_EQ(p.courseId, "C20871");
    EXPECT_EQ(p.token, "a+b");
    EXPECT_EQ(p.format, "");
    EXPECT_EQ(p.maxDuration, 600);
    EXPECT_EQ(p.level, 1);

    ASSERT_EQ(readLaunch("duvi://h:8080/x?cid=C1&format=web&v=3", &p), LaunchCheck::Ok);
    EXPECT_EQ(p.port, 8080);
    EXPECT_EQ(p.format, "web");
    // It held 600 from the first address; an address without maxduration must set it back to 0,
    // which means no limit.
    EXPECT_EQ(p.maxDuration, 0);
    EXPECT_EQ(p.level, 3);
}

TEST(RemotePath, FollowsTheTemplate)
{
    // <cid:N> takes the first N characters: 4 gives C208, and 8 gives the whole six-character id.
    // Both 1 and 9 give two characters, C2. Version 0 removes <ver> together with one slash, so no
    // empty folder appears in the path, and an unknown tag loses its brackets but keeps its name.
    const struct
    {
        const char *tpl;
        int version;
        const char *file;
        const char *out;
    } rows[] = {
        {"<vspath>/<cid:4>/<ver>/<filename>", 0, "a.mp4", "/res/C208/a.mp4"},
        {"<vspath>/<cid:4>/<ver>/<filename>", 3, "a.mp4", "/res/C208/3/a.mp4"},
        {"<vspath>/<cid:9>/<filename>", 0, "a.mp4", "/res/C2/a.mp4"},
        {"<vspath>/<cid:1>/<filename>", 0, "a.mp4", "/res/C2/a.mp4"},
        {"<vspath>/<cid:8>/<filename>", 0, "a.mp4", "/res/C20871/a.mp4"},
        {"<vspath>/<cid>/<filename>", 0, "a.mp4", "/res/C20871/a.mp4"},
        {"<vspath>/<cid>/<filename>", 0, "", "/res/C20871/"},  // web courseware has no file name
        {"up/<filename>?x=1", 0, "b.pdf", "up/b.pdf?x=1"},
        {"<ver>", 0, "a", ""},
        {"<unknown>/<filename>", 0, "a", "unknown/a"},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.tpl);
        EXPECT_EQ(buildRemotePath(r.tpl, "/res", "C20871", r.version, r.file), QString::fromUtf8(r.out));
    }
}

TEST(Formats, EdgeValues)
{
    // The unit changes above 1024, not at it: 1024 stays in B and 1025 becomes 1.0 KB. MB is the
    // largest unit, so 5368709120 / 1048576 is shown as 5120.0 MB. A negative value stays in B.
    const struct
    {
        qint64 v;
        const char *rate;
        const char *size;
    } rows[] = {
        {-5, "-5.0 B/s", "-5.0 B"},
        {0, "0.0 B/s", "0.0 B"},
        {1024, "1024.0 B/s", "1024.0 B"},
        {1025, "1.0 KB/s", "1.0 KB"},
        {1048576, "1024.0 KB/s", "1024.0 KB"},
        {1048577, "1.0 MB/s", "1.0 MB"},
        {5368709120, "5120.0 MB/s", "5120.0 MB"},
    };
    for (const auto &r : rows) {
        EXPECT_EQ(formatRate(r.v), QString::fromUtf8(r.rate));
        EXPECT_EQ(formatSize(r.v), QString::fromUtf8(r.size));
    }
    // 3725 = 3600 + 2 * 60 + 5. Once a larger unit is shown the smaller ones follow even when they
    // are 0, as 3600 shows.
    EXPECT_EQ(formatTime(3725), QStringLiteral("1 小时 2 分钟 5 秒"));
    EXPECT_EQ(formatTime(59), QStringLiteral("59 秒"));
    EXPECT_EQ(formatTime(60), QStringLiteral("1 分钟 0 秒"));
    EXPECT_EQ(formatTime(3600), QStringLiteral("1 小时 0 分钟 0 秒"));
    // The second argument is the tenths digit, not a fraction.
    EXPECT_EQ(formatProgress(99, 9), QStringLiteral("99.9%"));
    EXPECT_EQ(formatProgress(100, 0), QStringLiteral("100.0%"));
}

TEST(StatusPanel, RateFollowsAMovingReference)
{
    StatusPanel panel;
    StatusTexts t = panel.update(nullptr, 0);
    EXPECT_EQ(t.remotePath, QStringLiteral("未选择"));
    EXPECT_EQ(t.rate, "N/A");
    EXPECT_EQ(t.statistics, "N/A");

    TransferTask task;
    task.id = 1;
    FileEntry e;
    e.localPath = "/src/a.mp4";
    e.remotePath = "/res/a.mp4";
    e.size = 10000000;
    task.entries.push_back(e);
    // The rate needs a session; resetting it below turns the rate and the remaining time back to
    // N/A.
    task.session = std::make_unique<TransferSession>();

    // now counts steps of 100 ns. In the second row 1000000 bytes in 10000000 steps, one second,
    // are 976.6 KB/s, and the 9000000 bytes left take 9 s. In the third the average is the same
    // and 5000000 bytes are left, hence 5 s.
    const struct
    {
        qint64 bytes, now;
        const char *rate, *remaining, *statistics;
    } rows[] = {
        {0, 0, "1.0 B/s", "1388 小时 53 分钟 20 秒", "已经同步 0.0 B 总计 9.5 MB"},  // the reference starts here
        {1000000, 10000000, "976.6 KB/s", "9 秒", "已经同步 976.6 KB 总计 9.5 MB"},
        // after 5 s the reference moves 2 s along the average
        {5000000, 50000000, "976.6 KB/s", "5 秒", "已经同步 4.8 MB 总计 9.5 MB"},
    };
    for (const auto &r : rows) {
        task.entries[0].transferred = r.bytes;
        t = panel.update(&task, r.now);
        EXPECT_EQ(t.rate, QString::fromUtf8(r.rate)) << r.now;
        EXPECT_EQ(t.remainingTime, QString::fromUtf8(r.remaining)) << r.now;
        EXPECT_EQ(t.statistics, QString::fromUtf8(r.statistics)) << r.now;
    }
    EXPECT_EQ(t.remotePath, "/res/a.mp4");
    EXPECT_EQ(t.localPath, "/src/a.mp4");

    // A restart behind the reference gives a negative rate and no estimate.
    task.entries[0].transferred = 0;
    // The time is that of the last row, so only the byte count has changed. A rate below 0 also
    // shows that the reference has moved on from 0 bytes.
    t = panel.update(&task, 50000000);
    EXPECT_TRUE(t.rate.startsWith("-"));
    EXPECT_EQ(t.remainingTime, "N/A");

    task.session.reset();
    t = panel.update(&task, 60000000);
    EXPECT_EQ(t.rate, "N/A");
    EXPECT_EQ(t.remainingTime, "N/A");
    // With a total of 0 there is nothing to count against, so the statistics show a text instead
    // of sizes.
    task.entries[0].size = 0;
    EXPECT_EQ(panel.update(&task, 60000000).statistics, QStringLiteral("未初始化"));
}

TEST(Settings, DefaultsStoredValuesAndClamping)
{
    // A private configuration folder keeps the user's own options out of the test and leaves them
    // untouched. It starts empty, so the first load gives the defaults.
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    ::setenv("XDG_CONFIG_HOME", home.path().toUtf8().constData(), 1);

    SendoSettings s = SendoSettings::load();
    EXPECT_EQ(s.maxTask, 8);
    EXPECT_EQ(s.maxSpeed, 200);
    EXPECT_EQ(s.mostRetryNum, 20);
    EXPECT_EQ(s.retryTime, 20);
    EXPECT_EQ(s.requestTime, 20);
    // One unit of MaxSpeed is 8192 bits, so 200 gives 1638400.
    EXPECT_EQ(s.speedLimitBits(), 200u * 8192u);

    platform::RegistryStore store(platform::RegistryStore::Hive::CurrentUser);
    const QString key = "Software\\Morvane\\Sendo\\Setting";
    store.setValue(key, "MaxTask", 0);  // would stop every upload
    store.setValue(key, "MaxSpeed", 99999999);
    store.setValue(key, "MostRetryNum", 1000);
    store.setValue(key, "RetryTime", -3);
    // Text that is not a number gives the default 20, whereas numbers out of range move to the
    // nearest limit: 0 and -3 become 1, and 1000 becomes 99.
    store.setValue(key, "RequestTime", "junk");
    s = SendoSettings::load();
    EXPECT_EQ(s.maxTask, 1);
    EXPECT_EQ(s.maxSpeed, 99999999);
    // The product is 819199991808, far above what 32 bits hold, so the multiplication must be done
    // in 64 bits.
    EXPECT_EQ(s.speedLimitBits(), 99999999ull * 8192ull);  // no 32-bit overflow
    EXPECT_EQ(s.mostRetryNum, 99);
    EXPECT_EQ(s.retryTime, 1);
    EXPECT_EQ(s.requestTime, 20);

    s.maxTask = 3;
    s.maxSpeed = 50;
    ASSERT_TRUE(s.save());
    const SendoSettings back = SendoSettings::load();
    EXPECT_EQ(back.maxTask, 3);
    EXPECT_EQ(back.maxSpeed, 50);
    // This store was opened before save(), so it must see values written through another object.
    EXPECT_EQ(store.value(key, "MaxTask").toInt(), 3);
    ::unsetenv("XDG_CONFIG_HOME");
}

}  // namespace
}  // namespace sendo
