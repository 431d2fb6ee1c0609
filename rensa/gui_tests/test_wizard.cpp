// The wizard driven through its pages against the simulator: the query
// outcomes (signed manifests among them), three packages downloaded and run
// in order, a failed check, a failed download and a proxy that wants
// credentials. Closing a running product is tried on a real X display in
// test_wizard_x11.
#include "testing/wizard_fixture.h"

#include "rensa/gui/proxy_credentials_dialog.h"

#include <QFileInfo>
#include <QJsonObject>
#include <QLineEdit>
#include <QProgressBar>
#include <QTimer>

using namespace rensa::testing;

namespace {

// Each row publishes its own site, walks the wizard to the end of the query and closes it.
// Whatever the outcome, good or bad, the wizard stays on the query page, offers Finish alone and
// never asks for the package.
TEST_F(Wizard, QueryOutcomesEndOnTheQueryPageWithOnlyFinish)
{
    const Pkg one{QStringLiteral("one.sh"), recorder("one"), recordParam()};
    const QString serverError = QStringLiteral("服务器更新信息错误，请联系管理员...");
    const QString upToDate = QStringLiteral("您使用的已经是最新版本！");
    const QString connectFailed = QStringLiteral("连接更新服务器失败，请检查您的网络配置...");
    const QByteArray signedOriginal = manifestXml({one});
    // The copy is altered in every param attribute while the untouched bytes are served as
    // original.xml. The row's signature is made over that original, so it is a genuine signature
    // that no longer matches the manifest it stands beside.
    QByteArray changedAfterSigning = signedOriginal;
    changedAfterSigning.replace("param=\"", "param=\"/evil ");
    QByteArray oversized = manifestXml({one});
    // The filler is an XML comment of 2 << 20 = 2,097,152 bytes, twice the 1 MiB the row names.
    // The document stays well formed, so its size is what has to get it refused.
    oversized.replace("<UPDATES>", "<!-- " + QByteArray(2 << 20, 'x') + " --><UPDATES>");
    const struct
    {
        const char *what;
        QByteArray manifest;  // empty: not served
        QString installed;
        QString text;
        QJsonObject manifestOptions = {};  // {"unsigned": true}: no signature file
        QByteArray signature = {};         // null: the site's own signature of the manifest
        QString address = {};              // empty: the product's manifest address
    } rows[] = {
        {"up to date", manifestXml({one}, "TAVLO", "2.5.0"), QStringLiteral("2.5.0"), upToDate},
        {"an old set replayed: no downgrade", manifestXml({one}, "tavlo", "4.0.0", "3.0.0"), QStringLiteral("3.5.0"),
         upToDate},
        {"other product", manifestXml({one}, "Provka"), QStringLiteral("2.5.0"), serverError},
        {"not XML", "<html><body>Service Unavailable", QStringLiteral("2.5.0"), serverError},
        {"manifest over 1 MiB", oversized, QStringLiteral("2.5.0"), serverError},
        {"manifest signature missing", manifestXml({one}), QStringLiteral("2.5.0"), serverError,
         QJsonObject{{QStringLiteral("unsigned"), true}}},
        {"manifest signature of other bytes", manifestXml({one}), QStringLiteral("2.5.0"), serverError, {},
         signatureOf("<RENSA/>").toLatin1()},
        {"manifest signature not Base64", manifestXml({one}), QStringLiteral("2.5.0"), serverError, {}, "%%%%\n"},
        {"manifest changed after signing", changedAfterSigning, QStringLiteral("2.5.0"), serverError, {},
         "${sign:/update/original.xml}\n"},
        {"manifest missing (404)", {}, QStringLiteral("2.5.0"), connectFailed},
        {"server unreachable", manifestXml({one}), QStringLiteral("2.5.0"), connectFailed, {}, {},
         QStringLiteral("http://127.0.0.1:1/update/tavlo/update.xml")},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.what);
        UpdateSite site;
        // With an empty manifest the path is not registered at all, which is how the 404 row gets
        // its missing file.
        if (!row.manifest.isEmpty())
            site.text(QStringLiteral("/update/tavlo/update.xml"), row.manifest, row.manifestOptions);
        // The test is for null, not empty: a row that leaves the field out keeps the site's own
        // signature, and a row that gives bytes has them served at the .sig path instead.
        if (!row.signature.isNull())
            site.text(QStringLiteral("/update/tavlo/update.xml.sig"), row.signature);
        // Served in every row, though only the changed manifest's signature placeholder names this
        // path.
        site.text(QStringLiteral("/update/original.xml"), signedOriginal);
        site.text(QStringLiteral("/pkgs/one.sh"), one.content);
        m_server.loadScenarioText(site.scenarioJson());
        open(row.address.isEmpty() ? manifestUrl() : row.address, row.installed);
        clickNextToQuery();
        ASSERT_TRUE(waitFor([&] { return shownEnabled("btnFinish"); }));
        EXPECT_EQ(m_wizard->activeIndex(), CRensaWizard::kPageQuery);
        EXPECT_EQ(label(1019), row.text);
        // The query bar ends full on failures too, so 100 here means that the query is over, not
        // that it went well.
        EXPECT_EQ(m_wizard->page(1)->findChild<QProgressBar *>(QStringLiteral("ctl1020"))->value(), 100);
        EXPECT_FALSE(button("btnNext")->isVisible());
        button("btnFinish")->click();
        EXPECT_FALSE(m_wizard->isVisible());
        // Finish gives Accepted even after a server error. Rejected is what the wizard returns
        // when the manifest transfer cannot start, as a later test checks.
        EXPECT_EQ(m_wizard->result(), QDialog::Accepted);
        EXPECT_TRUE(recordLines().isEmpty());
        EXPECT_TRUE(requestedRanges(m_server, "/pkgs/one.sh").empty());
    }
    // The manifest went to <download folder>/<product>_update.xml.
    EXPECT_TRUE(m_wizard->localManifestPath().endsWith(QLatin1String("/tavlo_update.xml")));
}

// Runs the same site twice, with and without a configured key. With one, the signature is
// requested exactly once and kept beside the local manifest; in both runs the wizard moves on to
// the download page.
TEST_F(Wizard, ASignedManifestIsFetchedWithItsSignatureAndTrusted)
{
    const std::vector<Pkg> packages = {{QStringLiteral("one.sh"), recorder("one"), recordParam()}};
    serve(packages, manifestXml(packages));
    open(manifestUrl());
    clickNextToQuery();
    ASSERT_TRUE(waitFor([&] { return m_wizard->activeIndex() == CRensaWizard::kPageDownload; }));
    EXPECT_EQ(requestedRanges(m_server, "/update/tavlo/update.xml.sig").size(), 1u);
    EXPECT_TRUE(QFileInfo::exists(m_wizard->localManifestPath() + QStringLiteral(".sig")));

    // Without a key configured nothing can be trusted: the signature is not
    // even asked for, and no package will pass its check.
    setSetting(QStringLiteral("UpdatePublicKey"), QString());
    // Forgets the requests of the first run; its one signature request would otherwise make the
    // emptiness check below fail.
    m_server.clearCalls();
    open(manifestUrl());
    clickNextToQuery();
    ASSERT_TRUE(waitFor([&] { return m_wizard->activeIndex() == CRensaWizard::kPageDownload; }));
    EXPECT_TRUE(requestedRanges(m_server, "/update/tavlo/update.xml.sig").empty());
}

TEST_F(Wizard, NoDownloadFolderMeansNothingIsFetched)
{
    // The temporary folder cannot take the private download folder.
    qputenv("SUITE_TEMP_DIR", m_home.filePath(QStringLiteral("no/such/temp")).toLocal8Bit());
    // A complete, valid site is still served, so an empty call list at the end shows that the
    // wizard did not ask, rather than that there was nothing to get.
    const std::vector<Pkg> packages = {{QStringLiteral("one.sh"), recorder("one"), recordParam()}};
    serve(packages, manifestXml(packages));
    open(manifestUrl());
    EXPECT_EQ(m_wizard->downloadFolder(), QString());
    // The button is pressed directly because the wizard skips the query page here. The completion
    // page is checked without waiting, so the change has to happen within the click.
    button("btnNext")->click();
    ASSERT_EQ(m_wizard->activeIndex(), CRensaWizard::kPageComplete);
    EXPECT_EQ(label(1021), QStringLiteral("更新失败，请联系管理员！"));
    EXPECT_TRUE(m_server.calls("updater").empty());
    EXPECT_FALSE(QFileInfo::exists(m_home.filePath(QStringLiteral("tavlo_update.xml"))));
}

TEST_F(Wizard, AManifestTransferThatCannotStartEndsTheProgram)
{
    // An address longer than the downloader takes: the query page cannot
    // start its transfer and the program ends.
    open(QStringLiteral("http://127.0.0.1/") + QString(2100, QLatin1Char('u')));
    // The address is 17 + 2100 = 2117 characters long. The press is followed by a wait of up to 5
    // seconds because the window need not be gone when click() returns.
    button("btnNext")->click();
    ASSERT_TRUE(waitFor([&] { return !m_wizard->isVisible(); }, 5000));
    EXPECT_EQ(m_wizard->result(), QDialog::Rejected);
    EXPECT_TRUE(m_server.calls("updater").empty());
}

TEST_F(Wizard, ThreePackagesDownloadAndRunInOrderWithTheirParams)
{
    const std::vector<Pkg> packages = {
        {QStringLiteral("one.sh"), recorder("one"), recordParam(QStringLiteral("/S"))},
        {QStringLiteral("two.sh"), recorder("two"), recordParam()},
        {QStringLiteral("three.sh"), recorder("three") + "sleep 0.2\n", recordParam(QStringLiteral("\"a b\" c"))},
    };
    serve(packages, manifestXml(packages));
    // The second transfer breaks once and is resumed; the third answers late.
    m_server.setFault("updater:/pkgs/two.sh", sim::Fault{sim::FaultKind::Cut, 20, 1});
    // The late answer holds the page in the state checked below: two packages done, the third
    // under way. Without it the third could finish before its status was ever seen.
    m_server.setFault("updater:/pkgs/three.sh", sim::Fault{sim::FaultKind::Delay, 1500, 1});
    open(manifestUrl());
    save(QStringLiteral("rensa_welcome.png"));
    clickNextToQuery();

    ASSERT_TRUE(waitFor([&] { return m_wizard->activeIndex() == CRensaWizard::kPageDownload; }));
    // Column 0 holds the file name, column 1 the size in bytes and column 2 the status text, with
    // rows in manifest order.
    EXPECT_EQ(column(0), (QStringList{"one.sh", "two.sh", "three.sh"}));
    EXPECT_EQ(column(1), (QStringList{QString::number(packages[0].content.size()), QString::number(packages[1].content.size()),
                                      QString::number(packages[2].content.size())}));
    // The user data of the first cell carries the package's index, counted from 0.
    EXPECT_EQ(list()->item(0, 0)->data(Qt::UserRole).toInt(), 0);
    EXPECT_EQ(list()->item(2, 0)->data(Qt::UserRole).toInt(), 2);
    // While the third package is on its way "开始安装" is shown but cannot be pressed.
    ASSERT_TRUE(waitFor([&] { return column(2).value(2) == QStringLiteral("正在下载"); }));
    EXPECT_TRUE(shownDisabled("btnFinish"));
    EXPECT_EQ(button("btnFinish")->text(), QStringLiteral("开始安装"));
    EXPECT_EQ(column(2).mid(0, 2), (QStringList{"下载完成", "下载完成"}));
    // Two packages of three make 200 / 3, cut down to 66; the third adds nothing while its answer
    // is held back.
    EXPECT_EQ(bar(1004)->pos(), 66);

    ASSERT_TRUE(waitDownloadsDone());
    // Finished downloads do not start the installation: the wizard stays on this page, with the
    // install bar at 0 and no package run, until the button is pressed.
    ASSERT_EQ(m_wizard->activeIndex(), CRensaWizard::kPageDownload);
    EXPECT_EQ(column(2), (QStringList{"下载完成", "下载完成", "下载完成"}));
    EXPECT_EQ(bar(1004)->pos(), 100);
    EXPECT_EQ(bar(1006)->pos(), 0);
    // The first request carries no range. The transfer is cut at 20 bytes, so the second asks for
    // byte 20 onwards instead of starting again.
    EXPECT_EQ(requestedRanges(m_server, "/pkgs/two.sh"), (std::vector<std::string>{"", "bytes=20-"}));
    save(QStringLiteral("rensa_download.png"));
    EXPECT_TRUE(recordLines().isEmpty());

    // The click returns only after the packages have run, so the records and the page can be
    // checked at once without waiting.
    button("btnFinish")->click();
    // Each line is the package's name, a space and its arguments. An empty parameter therefore
    // leaves "two " with a trailing space, and the quotes around "a b" group the words without
    // reaching the script.
    EXPECT_EQ(recordLines(), (QStringList{"one /S", "two ", "three a b c"}));
    ASSERT_EQ(m_wizard->activeIndex(), CRensaWizard::kPageComplete);
    EXPECT_EQ(column(2), (QStringList{"安装完成", "安装完成", "安装完成"}));
    EXPECT_EQ(bar(1006)->pos(), 100);
    EXPECT_EQ(label(1021), QStringLiteral("您已经成功升级到最新版本！"));
    EXPECT_TRUE(shownEnabled("btnFinish"));
    EXPECT_EQ(button("btnFinish")->text(), QStringLiteral("完成"));
    EXPECT_TRUE(m_wizard->succeeded());
    save(QStringLiteral("rensa_complete.png"));
    // The packages stay in the download folder.
    EXPECT_TRUE(QFileInfo::exists(m_wizard->downloadFolder() + QStringLiteral("/three.sh")));
    EXPECT_TRUE(promptLogText().isEmpty());

    // The same button now reads "完成", and this second press closes the wizard instead of
    // installing.
    button("btnFinish")->click();
    EXPECT_FALSE(m_wizard->isVisible());
}

// Each package is checked just before it runs, not all of them up front: with a bad second package
// the first has already run, the second is marked as failed and the third stays merely downloaded.
TEST_F(Wizard, AFailedCheckStopsTheInstallation)
{
    const struct
    {
        const char *what;
        QString secondSign;   // null: no "sign" attribute
        // False clears the public key. Then even the correctly signed first package fails, so
        // nothing runs at all.
        bool configuredKey;
        QStringList ran;
        QStringList statuses;
    } rows[] = {
        {"wrong signature", signatureOf("not the package"), true, {"one "}, {"安装完成", "验证失败", "下载完成"}},
        {"no signature", QString(), true, {"one "}, {"安装完成", "验证失败", "下载完成"}},
        {"no key configured", QStringLiteral("good"), false, {}, {"验证失败", "下载完成", "下载完成"}},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.what);
        // The record and the prompt log outlive a round, so both are removed first; otherwise a
        // row would see the lines of the one before.
        QFile::remove(record());
        QFile::remove(promptLog());
        setSetting(QStringLiteral("UpdatePublicKey"),
                   row.configuredKey ? QString::fromLatin1(signingKeys().publicKey) : QString());
        std::vector<Pkg> packages = {
            {QStringLiteral("one.sh"), recorder("one"), recordParam()},
            {QStringLiteral("two.sh"), recorder("two"), recordParam(), row.secondSign},
            {QStringLiteral("three.sh"), recorder("three"), recordParam()},
        };
        // A fatal assertion inside a helper only returns from that helper. The wrapper stops this
        // test as well, so the button is not pressed on a wizard that never got its downloads.
        ASSERT_NO_FATAL_FAILURE(downloadAll(packages));
        button("btnFinish")->click();
        EXPECT_EQ(recordLines(), row.ran);
        EXPECT_EQ(column(2), row.statuses);
        EXPECT_EQ(m_wizard->activeIndex(), CRensaWizard::kPageComplete);
        EXPECT_EQ(label(1021), QStringLiteral("更新失败，请联系管理员！"));
        EXPECT_TRUE(promptLogText().contains(QStringLiteral("验证下载完成的更新程序失败，请重新启动更新程序")));
        EXPECT_FALSE(m_wizard->succeeded());
    }
}

// The second package of each row cannot be fetched, and the wizard goes to the completion page by
// itself, with no button pressed after the query.
TEST_F(Wizard, AFailedDownloadEndsOnTheCompletionPage)
{
    // The absolute href row names this very path, and after every row the test checks that no file
    // has appeared there.
    const QString escapeTarget = m_home.filePath(QStringLiteral("temp/escape.sh"));
    const QByteArray evil = recorder("evil");
    const struct
    {
        const char *what;
        QString href;
        bool served;
        // The last row announces one byte less than the body really has, which makes the served
        // file too long for its manifest entry.
        qint64 size;  // in the manifest; -1: the body's
    } rows[] = {
        {"package missing (404)", QStringLiteral("two.sh"), false, -1},
        {"href leaving the folder", QStringLiteral("../escape.sh"), true, -1},
        {"absolute href", escapeTarget, true, -1},
        {"backslash href", QStringLiteral("..\\escape.sh"), true, -1},
        {"body longer than its size", QStringLiteral("two.sh"), true, evil.size() - 1},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.what);
        std::vector<Pkg> packages = {
            {QStringLiteral("one.sh"), recorder("one"), recordParam()},
            {row.href, evil, recordParam(), QStringLiteral("good"), row.served, row.size},
        };
        serve(packages, manifestXml(packages));
        m_server.clearCalls();
        open(manifestUrl());
        clickNextToQuery();
        ASSERT_TRUE(waitFor([&] { return m_wizard->activeIndex() == CRensaWizard::kPageComplete; }));
        EXPECT_EQ(label(1021), QStringLiteral("更新失败，请联系管理员！"));
        EXPECT_TRUE(shownEnabled("btnFinish"));
        EXPECT_EQ(button("btnFinish")->text(), QStringLiteral("完成"));
        // The first package is sound, yet it does not run either: one failed download keeps the
        // whole set from being installed.
        EXPECT_TRUE(recordLines().isEmpty());
        EXPECT_FALSE(QFileInfo::exists(escapeTarget));
        // Only the oversized row sets a size, and the next branch takes the three hrefs that are
        // served but refused. The 404 row matches neither. QFileInfo reports 0 for a missing file,
        // so this check also holds when none was created.
        if (row.size >= 0) {
            // Refused on the length the server announced: nothing written past the size.
            EXPECT_LE(QFileInfo(m_wizard->downloadFolder() + QStringLiteral("/two.sh")).size(), row.size);
        } else if (row.served) {
            // Refused before any request for it.
            EXPECT_TRUE(requestedRanges(m_server, "/pkgs/" + row.href.toStdString()).empty());
        }
    }
}

// The first script sleeps for half a second and the timer fires after 200 ms, so the attempt to
// close falls while that package is still running.
TEST_F(Wizard, ClosingWhilePackagesRunWaitsForThemAndEndsTheProgram)
{
    const std::vector<Pkg> packages = {
        {QStringLiteral("one.sh"), recorder("one") + "sleep 0.5\n", recordParam()},
        {QStringLiteral("two.sh"), recorder("two"), recordParam()},
    };
    ASSERT_NO_FATAL_FAILURE(downloadAll(packages));
    // Both flags start at the opposite of what is expected, so the test fails if the timer never
    // fires during the installation.
    bool cancelEnabled = true;
    bool visibleAfterClose = false;
    // This can only run if the wizard keeps handling events while it waits for a package, since
    // the click on Finish below does not return before the installation ends.
    QTimer::singleShot(200, [&] {
        cancelEnabled = button("btnCancel")->isEnabled();
        m_wizard->close();
        // Cancel is disabled by now, and click() on a disabled button does nothing; close() is the
        // request that counts.
        button("btnCancel")->click();
        visibleAfterClose = m_wizard->isVisible();
    });
    button("btnFinish")->click();
    EXPECT_FALSE(cancelEnabled);
    EXPECT_TRUE(visibleAfterClose);
    // Both packages ran; then the program ends with -1.
    EXPECT_EQ(recordLines(), (QStringList{"one ", "two "}));
    // The close request is not lost: the window stays up while the packages run and goes away once
    // the last one has ended, without showing the completion page for another press.
    EXPECT_FALSE(m_wizard->isVisible());
    EXPECT_EQ(m_wizard->exitCode(), -1);
}

TEST_F(Wizard, ProxyCredentialsAreAskedForOncePerRun)
{
    const std::vector<Pkg> packages = {{QStringLiteral("one.sh"), recorder("one"), recordParam()},
                                       {QStringLiteral("two.sh"), recorder("two"), recordParam()}};
    // The site is put together by hand instead of through serve(), because it also needs the
    // proxy's user name and password.
    UpdateSite site;
    site.text(QStringLiteral("/update/tavlo/update.xml"), manifestXml(packages))
        .text(QStringLiteral("/pkgs/one.sh"), packages[0].content)
        .text(QStringLiteral("/pkgs/two.sh"), packages[1].content)
        .proxy(QStringLiteral("learner"), QStringLiteral("s3cret"));
    m_server.loadScenarioText(site.scenarioJson());
    qputenv("http_proxy", QByteArray::fromStdString(m_server.addresses().httpBase()));
    // Names under .invalid never resolve, so this address can be reached only through the proxy
    // set just above.
    open(QStringLiteral("http://update.invalid/update/tavlo/update.xml"));
    // The dialog runs its own event loop: answer it from a timer inside that loop.
    QString title, server;
    int asked = 0;
    QWidget *owner = nullptr;
    QTimer answer;
    answer.setInterval(20);
    QObject::connect(&answer, &QTimer::timeout, [&] {
        auto *dialog = dynamic_cast<CRensaProxyDialog *>(QApplication::activeModalWidget());
        // The timer ticks every 20 ms and may find the same dialog again before it has closed. The
        // mark makes each dialog count once, while a second dialog would arrive unmarked and raise
        // the count.
        if (!dialog || dialog->property("answered").toBool())
            return;
        dialog->setProperty("answered", true);
        ++asked;
        title = dialog->windowTitle();
        // The parent may be a widget inside the wizard, so its top-level window is what gets
        // compared.
        owner = dialog->parentWidget() ? dialog->parentWidget()->window() : nullptr;
        server = dialog->findChild<QLabel *>(QStringLiteral("proxyServer"))->text();
        dialog->grab().save(QStringLiteral(SUITE_BIN_DIR "/../screenshots/rensa_proxy.png"));
        dialog->findChild<QLineEdit *>(QStringLiteral("proxyUser"))->setText(QStringLiteral("learner"));
        dialog->findChild<QLineEdit *>(QStringLiteral("proxyPassword"))->setText(QStringLiteral("s3cret"));
        dialog->accept();
    });
    answer.start();
    clickNextToQuery();
    // The manifest, its signature and both packages came through the proxy.
    ASSERT_TRUE(waitDownloadsDone());
    ASSERT_EQ(m_wizard->activeIndex(), CRensaWizard::kPageDownload);
    EXPECT_EQ(column(2), (QStringList{"下载完成", "下载完成"}));
    // Four files were fetched but there was one dialog, so the credentials given for the first
    // transfer are used again for the rest.
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(owner, m_wizard.get());
    EXPECT_EQ(title, QStringLiteral("输入网络密码"));
    EXPECT_EQ(server, QStringLiteral("127.0.0.1:%1").arg(m_server.httpPort()));
    size_t throughProxy = 0;
    for (const auto &c : m_server.calls("updater"))
        throughProxy += c.args.size() > 2 && c.args[2] == "proxy";
    // Four is the least possible: the manifest, its signature and two packages. The check is not
    // for equality, which leaves room for extra requests such as one turned down before the
    // credentials were known.
    EXPECT_GE(throughProxy, 4u);
}

}  // namespace
