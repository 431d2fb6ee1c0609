// The check a package passes before it runs, the keys and signatures made
// by the signing tool and the update site, and the settings they rely on.
#include "rensa_testing.h"

#include "common/crypto.h"
#include "platform/registry.h"
#include "rensa/core/package_verifier.h"
#include "rensa/core/rensa_settings.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <unistd.h>

#include <limits>

using namespace rensa::testing;
using rensa::VerifyResult;

namespace {

// One script is signed with one key, and each row then varies only the signature or the key, so a
// row that fails points at a single cause. The file cases follow the table, because there it is
// the file that changes while the key stays good.
TEST(PackageCheck, OnlyAMatchingSignatureWithTheConfiguredKeyPasses)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("setup.sh"));
    const QByteArray content = "#!/bin/sh\necho installed\n";
    writeFile(file, content);
    const QString good = signatureOf(content);
    const QString key = QString::fromLatin1(signingKeys().publicKey);
    const QString otherKey = QString::fromLatin1(otherKeys().publicKey);
    // The bit is flipped in the decoded bytes, not in the text, so the result encodes again to
    // proper Base64 of the same length. The refusal must then come from the signature check itself
    // and not from decoding.
    QByteArray flipped = suite::crypto::base64Decode(good.toLatin1());
    flipped[10] = char(flipped[10] ^ 1);

    // The two inputs fail differently. A key that is empty, not Base64 or of the wrong length
    // counts as no key at all, while only an empty signature gives NoSignature; one that is
    // garbled or a byte short is a BadSignature.
    const struct
    {
        const char *what;
        QString sign;
        QString key;
        VerifyResult result;
    } rows[] = {
        {"good", good, key, VerifyResult::Verified},
        {"surrounding blanks", QStringLiteral(" ") + good + QStringLiteral("\n"), key, VerifyResult::Verified},
        {"no sign", QString(), key, VerifyResult::NoSignature},
        {"no key", good, QString(), VerifyResult::NoPublicKey},
        {"key not Base64", good, QStringLiteral("not*base64"), VerifyResult::NoPublicKey},
        {"key of 16 bytes", good, QString::fromLatin1(QByteArray(16, 'k').toBase64()), VerifyResult::NoPublicKey},
        {"other key", good, otherKey, VerifyResult::BadSignature},
        {"flipped bit", QString::fromLatin1(suite::crypto::base64Encode(flipped)), key, VerifyResult::BadSignature},
        {"signature of other bytes", signatureOf("#!/bin/sh\necho evil\n"), key, VerifyResult::BadSignature},
        {"sign not Base64", QStringLiteral("%%%"), key, VerifyResult::BadSignature},
        {"short sign", QString::fromLatin1(QByteArray(63, 's').toBase64()), key, VerifyResult::BadSignature},
    };
    for (const auto &r : rows)
        EXPECT_EQ(rensa::verifyPackage(file, r.sign, r.key), r.result) << r.what;

    // Signature and key are both good here, so Unreadable can only come from the absent file.
    EXPECT_EQ(rensa::verifyPackage(dir.filePath(QStringLiteral("missing")), good, key), VerifyResult::Unreadable);
    const QString empty = dir.filePath(QStringLiteral("empty"));
    writeFile(empty, "");
    // An empty file is a package like another: it passes with a signature made over zero bytes,
    // and the next check shows that it does not pass with the signature of other content.
    EXPECT_EQ(rensa::verifyPackage(empty, signatureOf(""), key), VerifyResult::Verified);
    EXPECT_EQ(rensa::verifyPackage(empty, good, key), VerifyResult::BadSignature);
}

// What is checked is a sealed copy read through one descriptor: a file cut
// short while it is read fails its check (and crashes nothing), links and
// anything but a regular file are refused, and the copy cannot change.
TEST(PackageCheck, TheCheckedCopyIsSealed)
{
    QTemporaryDir dir;
    const QString key = QString::fromLatin1(signingKeys().publicKey);
    // 5 << 20 is 5,242,880 bytes. The size matters: the callback below must first run while part
    // of the file is still unread, or cutting the file would come too late.
    const QByteArray content = patternBytes(5 << 20, 6);  // several reads
    const QString file = dir.filePath(QStringLiteral("big.bin"));
    writeFile(file, content);
    const QString good = signatureOf(content);

    rensa::SealedPackage sealed;
    int chunks = 0;
    // The callback gets the number of bytes copied so far. On its first call it cuts the file to
    // 1000 bytes, so the copy cannot be completed to the signed content. Later calls only count,
    // and the ASSERT inside leaves just the lambda, not the test.
    EXPECT_EQ(rensa::checkPackage(file, good, key, &sealed, [&](qint64 copied) {
        if (++chunks == 1) {
            EXPECT_LT(copied, content.size());
            ASSERT_EQ(::truncate(QFile::encodeName(file).constData(), 1000), 0);  // cut while being read
        }
    }),
              VerifyResult::BadSignature);
    // A failed check must leave no usable copy behind. The same object is then passed to a check
    // that succeeds, so it can be used again after a failure.
    EXPECT_FALSE(sealed.isValid());

    // The cut file is written whole again, otherwise the check that should pass would read the
    // shortened one.
    writeFile(file, content);
    ASSERT_EQ(rensa::checkPackage(file, good, key, &sealed), VerifyResult::Verified);
    ASSERT_TRUE(sealed.isValid());
    EXPECT_EQ(sealed.size(), content.size());
    // The file changing afterwards changes nothing of what passed.
    writeFile(file, "#!/bin/sh\necho evil\n");
    // The file on disk now holds a different script, so equal bytes here prove that they come from
    // the copy and not from the path.
    EXPECT_EQ(sealed.bytes(), content);
    // Even the owner of the descriptor can neither write to the copy nor, in the next line, shrink
    // it, so what was checked stays what is run.
    EXPECT_EQ(::write(sealed.fd(), "x", 1), -1);
    EXPECT_NE(::ftruncate(sealed.fd(), 0), 0);

    const QString link = dir.filePath(QStringLiteral("link.bin"));
    // The signed content is put back first, so that the link points at a file that would pass.
    // Unreadable is then due to the link alone.
    writeFile(file, content);
    ASSERT_TRUE(QFile::link(file, link));
    EXPECT_EQ(rensa::verifyPackage(link, good, key), VerifyResult::Unreadable);
    const QString fifo = dir.filePath(QStringLiteral("fifo.bin"));
    // Nobody writes to this FIFO. A plain blocking open for reading would wait for a writer
    // without end, so the check has to refuse it without hanging.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    EXPECT_EQ(rensa::verifyPackage(fifo, good, key), VerifyResult::Unreadable);
    EXPECT_EQ(rensa::verifyPackage(dir.path(), good, key), VerifyResult::Unreadable);
}

TEST(PackageCheck, SigningToolKeysAndSignaturesVerify)
{
    QTemporaryDir dir;
    const QString tool = QStringLiteral(SUITE_BIN_DIR "/rensa-sign");
    QProcess keygen;
    keygen.start(tool, {QStringLiteral("keygen")});
    ASSERT_TRUE(keygen.waitForFinished(10000));
    ASSERT_EQ(keygen.exitCode(), 0);
    QString privateKey, publicKey;
    // The tool prints one key a line after a word and a blank: "private " is 8 characters and
    // "public " is 7, which are the offsets given to mid().
    for (const QString &line : QString::fromLatin1(keygen.readAllStandardOutput()).split(QLatin1Char('\n'))) {
        if (line.startsWith(QLatin1String("private ")))
            privateKey = line.mid(8);
        if (line.startsWith(QLatin1String("public ")))
            publicKey = line.mid(7);
    }
    // An empty public key needs no check of its own: verifyPackage below would answer NoPublicKey
    // for it.
    ASSERT_FALSE(privateKey.isEmpty());
    const QString keyFile = dir.filePath(QStringLiteral("key"));
    writeFile(keyFile, privateKey.toLatin1() + "\n");

    const QString package = dir.filePath(QStringLiteral("pkg.bin"));
    writeFile(package, patternBytes(100000, 4));
    QProcess sign;
    // "@" before the argument names a file that holds the key; without it, as in the "public" call
    // further down, the argument is the key itself. The key file ends in a newline, which the tool
    // has to accept.
    sign.start(tool, {QStringLiteral("sign"), QLatin1Char('@') + keyFile, package});
    ASSERT_TRUE(sign.waitForFinished(10000));
    ASSERT_EQ(sign.exitCode(), 0);
    const QString signature = QString::fromLatin1(sign.readAllStandardOutput()).trimmed();
    EXPECT_EQ(rensa::verifyPackage(package, signature, publicKey), VerifyResult::Verified);

    QProcess pub;
    // The public key is derived from the private one alone and must equal what keygen printed
    // beside it.
    pub.start(tool, {QStringLiteral("public"), privateKey});
    ASSERT_TRUE(pub.waitForFinished(10000));
    EXPECT_EQ(QString::fromLatin1(pub.readAllStandardOutput()).trimmed(), publicKey);

    // A manifest is signed into "<manifest>.sig" beside it.
    const QString manifest = dir.filePath(QStringLiteral("update.xml"));
    writeFile(manifest, "<RENSA version=\"1.0\"/>\n");
    QProcess signManifest;
    signManifest.start(tool, {QStringLiteral("manifest"), QLatin1Char('@') + keyFile, manifest});
    ASSERT_TRUE(signManifest.waitForFinished(10000));
    ASSERT_EQ(signManifest.exitCode(), 0);
    const QByteArray manifestSignature = readFile(manifest + QStringLiteral(".sig"));
    EXPECT_TRUE(manifestSignature.endsWith('\n'));
    // The signature file is passed on untrimmed, with its final newline, so verifySignature has to
    // allow for that.
    EXPECT_EQ(rensa::verifySignature(readFile(manifest), QString::fromLatin1(manifestSignature), publicKey),
              VerifyResult::Verified);

    QProcess bad;
    bad.start(tool, {QStringLiteral("sign"), QStringLiteral("tooshort"), package});
    ASSERT_TRUE(bad.waitForFinished(10000));
    EXPECT_NE(bad.exitCode(), 0);
    // Standard output stays empty on failure, so a caller that captures it cannot take an error
    // text for a signature.
    EXPECT_TRUE(bad.readAllStandardOutput().isEmpty());
}

TEST(PackageCheck, UpdateSiteSignsWhatItServes)
{
    ensureApplication();
    sim::SimServer server;
    server.start();
    const QByteArray package = patternBytes(5000, 8);
    // The server fills in both placeholders when it serves the text: the first becomes the
    // signature of the package bytes, the second its own address.
    server.loadScenarioText(UpdateSite()
                                .bytes(QStringLiteral("/pkgs/a.bin"), package)
                                .text(QStringLiteral("/sig.txt"), "${sign:/pkgs/a.bin}|${httpBase}")
                                .scenarioJson());
    // The log is declared before the downloader that reports to it, so it is destroyed after it.
    NotificationLog log;
    CHttpDownloader d;
    d.configure(&log, NotificationLog::kMessage);
    QTemporaryDir dir;
    ASSERT_EQ(d.start(QString::fromStdString(server.addresses().httpBase() + "/sig.txt"), dir.filePath("sig")), rensa::kOk);
    ASSERT_TRUE(log.waitFinished());
    d.stop();
    // "|" is not in the Base64 alphabet, so the signature cannot contain it and the split gives
    // exactly two parts.
    const QList<QByteArray> parts = readFile(dir.filePath("sig")).split('|');
    ASSERT_EQ(parts.size(), 2);
    EXPECT_EQ(parts[1].toStdString(), server.addresses().httpBase());
    writeFile(dir.filePath("a.bin"), package);
    EXPECT_EQ(rensa::verifyPackage(dir.filePath("a.bin"), QString::fromLatin1(parts[0]),
                                   QString::fromLatin1(signingKeys().publicKey)),
              VerifyResult::Verified);

    // Every file has its detached signature at "<path>.sig"; the filled-in
    // text is what is signed.
    log.events.clear();
    // The events were cleared just before, so the wait and the last event below belong to this
    // download and not to the first one.
    ASSERT_EQ(d.start(QString::fromStdString(server.addresses().httpBase() + "/sig.txt.sig"), dir.filePath("sig.sig")),
              rensa::kOk);
    ASSERT_TRUE(log.waitFinished());
    d.stop();
    EXPECT_EQ(log.events.back().code, CHttpDownloader::kComplete);
    EXPECT_EQ(rensa::verifySignature(readFile(dir.filePath("sig")), QString::fromLatin1(readFile(dir.filePath("sig.sig"))),
                                     QString::fromLatin1(signingKeys().publicKey)),
              VerifyResult::Verified);
}

TEST(RensaSettingsStore, ValuesLiveUnderTheProductKeyWithDefaults)
{
    QTemporaryDir config;
    // The store then starts out empty in a temporary folder, which lets the defaults show and
    // leaves the user's own settings alone.
    qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
    rensa::RensaSettings tavlo(QStringLiteral("Tavlo"));
    EXPECT_EQ(tavlo.keyPath(), QStringLiteral("Software\\Morvane\\Tavlo"));
    EXPECT_EQ(tavlo.updateUrl(), QStringLiteral("http://update.morvane.com/update"));
    EXPECT_EQ(tavlo.updatePublicKey(), QString());
    EXPECT_EQ(tavlo.mainWindowTitle(), QStringLiteral("Tavlo"));

    platform::RegistryStore store(platform::RegistryStore::Hive::CurrentUser);
    ASSERT_TRUE(store.setValue(QStringLiteral("Software\\Morvane\\Tavlo"), QStringLiteral("UpdateUrl"),
                               QStringLiteral("HTTPS://Mirror.Example/Up")));
    ASSERT_TRUE(store.setValue(QStringLiteral("Software\\Morvane\\Tavlo"), QStringLiteral("UpdatePublicKey"),
                               QString::fromLatin1(signingKeys().publicKey)));
    ASSERT_TRUE(store.setValue(QStringLiteral("Software\\Morvane\\Tavlo"), QStringLiteral("MainWindowTitle"),
                               QStringLiteral("学习浏览器")));
    // A subkey of the same name is not the value.
    ASSERT_TRUE(store.setValue(QStringLiteral("Software\\Morvane\\Provka\\Sub"), QStringLiteral("UpdateUrl"),
                               QStringLiteral("http://wrong")));
    // The settings object was made before these values were stored, so it must look them up at
    // each call. The mixed case of the address and the Chinese title come back unchanged.
    EXPECT_EQ(tavlo.updateUrl(), QStringLiteral("HTTPS://Mirror.Example/Up"));
    EXPECT_EQ(tavlo.updatePublicKey(), QString::fromLatin1(signingKeys().publicKey));
    EXPECT_EQ(tavlo.mainWindowTitle(), QStringLiteral("学习浏览器"));
    EXPECT_EQ(rensa::RensaSettings(QStringLiteral("Provka")).updateUrl(), QStringLiteral("http://update.morvane.com/update"));
    // The environment belongs to the whole process, so the variable is removed before other tests
    // run.
    qunsetenv("XDG_CONFIG_HOME");
}

// Each package may take the grace time plus its size at the slowest rate.
TEST(RensaSettingsStore, PackageTimeLimitFollowsTheSizeAndTheSettings)
{
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
    const QString key = QStringLiteral("Software\\Morvane\\Tavlo");
    platform::RegistryStore store(platform::RegistryStore::Hive::CurrentUser);
    // The limit is grace plus size divided by rate, in milliseconds. By default, 819200 bytes at
    // 8192 a second take 100 s, and with 300 s of grace that makes 400000. With rate 1000 and
    // grace 10, 5000 bytes give 10 s + 5 s = 15000.
    const struct
    {
        const char *rate, *grace;  // nullptr: not set
        qint64 size;
        // The two last rows are the extremes. The largest size at rate 1 would overflow, so the
        // limit stops at the greatest whole number of seconds that fits in milliseconds. A size of
        // -5 counts as zero, which leaves the 10 s of grace.
        qint64 limitMs;
    } rows[] = {
        {nullptr, nullptr, 0, 300000},
        {nullptr, nullptr, 8192 * 100, 400000},
        {"1000", "10", 5000, 15000},
        {"0", "-3", 8192, 301000},       // not positive: the defaults
        {"fast", "", 8192, 301000},
        {"1", "1", std::numeric_limits<qint64>::max(), std::numeric_limits<qint64>::max() / 1000 * 1000},
        {"1000", "10", -5, 10000},
    };
    for (const auto &row : rows) {
        // All rows share one key, so both values are written each time, a null string for "not
        // set"; otherwise a row would inherit the values of the one before.
        store.setValue(key, QStringLiteral("DownloadMinRate"), row.rate ? QString::fromLatin1(row.rate) : QString());
        store.setValue(key, QStringLiteral("DownloadGraceSeconds"), row.grace ? QString::fromLatin1(row.grace) : QString());
        EXPECT_EQ(rensa::RensaSettings(QStringLiteral("Tavlo")).packageTimeLimitMs(row.size), row.limitMs)
            << (row.rate ? row.rate : "-") << " " << (row.grace ? row.grace : "-") << " " << row.size;
    }
    qunsetenv("XDG_CONFIG_HOME");
}

}  // namespace
