/*
 * Puts a real CRensaWizard in front of a simulated update site, so that a test can click through
 * its pages and read its widgets. SetUp() redirects the environment, starts the simulator and
 * writes the settings before a wizard exists. A test then calls serve() for the packages and
 * manifest, open() to create and show the wizard, and clickNextToQuery() and waitDownloadsDone()
 * to move on; downloadAll() chains these. The widget look-ups go through m_wizard and therefore
 * need open() first.
 */
#pragma once
// The updater wizard driven against the simulator: its surroundings (home,
// settings, prompt files), a manifest of recorder packages, and the
// look-ups of its pages, buttons and texts. Shared by the wizard tests.
#include "rensa_testing.h"

#include "common/prompt.h"
#include "platform/registry.h"
#include "rensa/core/rensa_locations.h"
#include "rensa/gui/rensa_page.h"
#include "rensa/gui/rensa_progress_ctrl.h"
#include "rensa/gui/rensa_wizard.h"
#include "testkit/app_object.h"
#include "testkit/waits.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>

#include <functional>
#include <memory>
#include <vector>

namespace rensa::testing {

inline const QString kProduct = QStringLiteral("Tavlo");
inline const QString kMainWindowTitle = QStringLiteral("学习浏览器 - Tavlo");

inline QApplication *app()
{
    return static_cast<QApplication *>(testkit::ensureApp<QApplication>("rensa_wizard_test"));
}

// Delivers events until `done` holds or `timeoutMs` pass.
inline bool waitFor(const std::function<bool()> &done, int timeoutMs = 30000)
{
    return testkit::pumpUntil(done, timeoutMs);
}

// One package in two roles: its entry in the manifest and the file on the server. The two can be
// made to disagree on purpose.
struct Pkg
{
    QString href;
    QByteArray content;
    QString param;
    // A null string leaves the sign attribute out; an empty, non-null one gives sign="".
    QString sign = QStringLiteral("good");  // "good": signed by the site; otherwise as given
    // When false, the manifest still lists the package but serve() puts no file behind it.
    bool served = true;
    qint64 size = -1;  // the manifest's "size"; -1: the content's
};

// A script that appends its name and arguments to the record file given as
// its first argument.
inline QByteArray recorder(const char *name)
{
    // The name is pasted into double-quoted shell text, so it must hold no quotes, dollar signs or
    // backticks. The shift drops the record path: "one" run with that path, x and y appends "one x
    // y".
    return QByteArray("#!/bin/sh\nrec=\"$1\"; shift\necho \"") + name + " $*\" >> \"$rec\"\n";
}

class Wizard : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { app(); }

    void SetUp() override
    {
        ASSERT_TRUE(m_home.isValid());
        QDir().mkpath(m_home.filePath(QStringLiteral("temp")));
        qputenv("XDG_CONFIG_HOME", m_home.filePath(QStringLiteral("config")).toLocal8Bit());
        qputenv("SUITE_TEMP_DIR", m_home.filePath(QStringLiteral("temp")).toLocal8Bit());
        qputenv("SUITE_PROMPT_LOG", promptLog().toLocal8Bit());
        qputenv("SUITE_PROMPT_ANSWERS", answersFile().toLocal8Bit());
        writeFile(answersFile(), "");
        suite::resetScriptedAnswers();
        // An unset and an empty DISPLAY both come back empty, and TearDown() then leaves the
        // variable unset.
        m_savedDisplay = qgetenv("DISPLAY");
        qunsetenv("DISPLAY");  // no running product unless a test starts one
        for (const char *v : {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"})
            qunsetenv(v);
        m_server.start();
        // This must be the counterpart of the private key that UpdateSite::scenarioJson() hands to
        // the simulator, or the signatures of "good" packages would not match.
        setSetting(QStringLiteral("UpdatePublicKey"), QString::fromLatin1(signingKeys().publicKey));
        setSetting(QStringLiteral("MainWindowTitle"), kMainWindowTitle);
    }

    void TearDown() override
    {
        // The wizard goes first, while the environment and the server it was started with are
        // still there.
        m_wizard.reset();
        if (!m_savedDisplay.isEmpty())
            qputenv("DISPLAY", m_savedDisplay);
        for (const char *v : {"XDG_CONFIG_HOME", "SUITE_TEMP_DIR", "SUITE_PROMPT_LOG", "SUITE_PROMPT_ANSWERS", "http_proxy"})
            qunsetenv(v);
    }

    void setSetting(const QString &name, const QString &value)
    {
        platform::RegistryStore store(platform::RegistryStore::Hive::CurrentUser);
        ASSERT_TRUE(store.setValue(QStringLiteral("Software\\Morvane\\") + kProduct, name, value));
    }

    QString promptLog() const { return m_home.filePath(QStringLiteral("prompts.log")); }
    QString answersFile() const { return m_home.filePath(QStringLiteral("answers.txt")); }
    QString record() const { return m_home.filePath(QStringLiteral("record.txt")); }
    QString recordParam(const QString &extra = {}) const
    {
        // The quotes keep a path with spaces together as the first argument, which recorder()
        // scripts take as their record file.
        return QLatin1Char('"') + record() + QLatin1Char('"') + (extra.isEmpty() ? QString() : QLatin1Char(' ') + extra);
    }
    QStringList recordLines() const
    {
        // Dropping empty parts removes the piece after the final newline; a record file that was
        // never written gives an empty list.
        return QString::fromUtf8(readFile(record())).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    QString manifestUrl() const
    {
        return rensa::manifestAddress(QString::fromStdString(m_server.addresses().httpBase() + "/Update"), kProduct);
    }

    // INFO/VERSION is `newest`, or `from` when empty.
    static QByteArray manifestXml(const std::vector<Pkg> &packages, const QByteArray &product = "tavlo",
                                  const QByteArray &from = "3.0.0", const QByteArray &newest = {})
    {
        QByteArray entries;
        for (const Pkg &p : packages) {
            // "good" becomes a placeholder naming the path under which serve() registers the file;
            // the simulator fills in the signature.
            const QByteArray sign = p.sign == QLatin1String("good") ? "${sign:/pkgs/" + p.href.toUtf8() + "}"
                                                                     : p.sign.toUtf8();
            // Five bytes of content give size="5", unless p.size is set, say to 7, to announce a
            // wrong size. The parameter is escaped because the quotes from recordParam() would end
            // the attribute; the other values go in as they are.
            entries += "      <FILE name=\"" + p.href.toUtf8() + "\" size=\"" + QByteArray::number(p.size < 0 ? p.content.size() : p.size) +
                       "\" href=\"" + p.href.toUtf8() + "\"" + (p.sign.isNull() ? QByteArray() : " sign=\"" + sign + "\"") +
                       " param=\"" + p.param.toHtmlEscaped().toUtf8() + "\"/>\n";
        }
        // With from 3.0.0 and newest 3.1.0, VERSION says 3.1.0 while the SET still applies to
        // 3.0.0.
        return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<RENSA version=\"1.0\">\n  <INFO>\n    <PRODUCT>" + product +
               "</PRODUCT>\n    <VERSION>" + (newest.isEmpty() ? from : newest) + "</VERSION>\n    <BASEURL>${httpBase}/pkgs</BASEURL>\n  </INFO>\n"
               "  <UPDATES>\n    <SET from=\"" + from + "\">\n" + entries + "    </SET>\n  </UPDATES>\n</RENSA>\n";
    }

    void serve(const std::vector<Pkg> &packages, const QByteArray &manifest)
    {
        UpdateSite site;
        site.text(QStringLiteral("/update/tavlo/update.xml"), manifest);
        // text() stores content as a JSON string, so package contents must be valid UTF-8 to
        // arrive unchanged.
        for (const Pkg &p : packages)
            if (p.served)
                site.text(QStringLiteral("/pkgs/") + p.href, p.content);
        m_server.loadScenarioText(site.scenarioJson());
    }

    void open(const QString &address, const QString &installed = QStringLiteral("2.5.0"))
    {
        // The update information is set before the wizard is shown, as main() does. show() is used
        // instead of exec() so that control returns to the test, which delivers events through
        // waitFor().
        m_wizard = std::make_unique<CRensaWizard>(QStringLiteral("在线升级"));
        m_wizard->setUpdateInfo(kProduct, installed, address);
        m_wizard->show();
        ASSERT_TRUE(waitFor([&] { return m_wizard->activeIndex() == CRensaWizard::kPageStart; }));
    }

    QPushButton *button(const char *name) const { return m_wizard->findChild<QPushButton *>(QLatin1String(name)); }
    // The button must exist, as the result of the look-up is used unchecked.
    bool shownEnabled(const char *name) const { return button(name)->isVisible() && button(name)->isEnabled(); }
    bool shownDisabled(const char *name) const { return button(name)->isVisible() && !button(name)->isEnabled(); }
    QString label(int id) const
    {
        auto *l = m_wizard->page(m_wizard->activeIndex())->findChild<QLabel *>(QStringLiteral("ctl%1").arg(id));
        // The marker tells a missing label from one with empty text.
        return l ? l->text() : QStringLiteral("<none>");
    }
    CRensaProgressCtrl *bar(int id) const
    {
        return m_wizard->page(CRensaWizard::kPageDownload)->findChild<CRensaProgressCtrl *>(QStringLiteral("ctl%1").arg(id));
    }
    QTableWidget *list() const
    {
        return m_wizard->page(CRensaWizard::kPageDownload)->findChild<QTableWidget *>(QStringLiteral("ctl1005"));
    }
    QStringList column(int c) const
    {
        QStringList out;
        // Each row needs an item in column c, since item() returns null for an unset cell.
        for (int r = 0; r < list()->rowCount(); ++r)
            out << list()->item(r, c)->text();
        return out;
    }

    void clickNextToQuery()
    {
        ASSERT_TRUE(shownEnabled("btnNext"));
        EXPECT_FALSE(button("btnFinish")->isVisible());
        EXPECT_FALSE(button("btnBack")->isEnabled());
        button("btnNext")->click();
        // click() runs directly connected handlers before it returns, so the page is checked
        // without waiting.
        ASSERT_EQ(m_wizard->activeIndex(), CRensaWizard::kPageQuery);
        // Waiting for the server: no button to press.
        EXPECT_FALSE(button("btnNext")->isEnabled());
        EXPECT_FALSE(button("btnFinish")->isVisible());
        EXPECT_FALSE(button("btnBack")->isEnabled());
    }

    bool waitDownloadsDone()
    {
        return waitFor([&] {
            return m_wizard->activeIndex() == CRensaWizard::kPageComplete ||
                   (m_wizard->activeIndex() == CRensaWizard::kPageDownload && shownEnabled("btnFinish"));
        });
    }

    // Serves `packages` with their manifest, opens it and goes on to the
    // download page; returns once every package has arrived.
    void downloadAll(const std::vector<Pkg> &packages)
    {
        serve(packages, manifestXml(packages));
        open(manifestUrl());
        clickNextToQuery();
        ASSERT_TRUE(waitDownloadsDone());
        // waitDownloadsDone() also accepts the complete page; here the wizard must still be on the
        // download page.
        ASSERT_EQ(m_wizard->activeIndex(), CRensaWizard::kPageDownload);
    }

    void save(const QString &name)
    {
        const QString dir = QStringLiteral(SUITE_BIN_DIR "/../screenshots");
        QDir().mkpath(dir);
        // The result of save() is ignored, so a screenshot that cannot be written does not fail
        // the test.
        m_wizard->grab().save(dir + QLatin1Char('/') + name);
    }

    QString promptLogText() const { return QString::fromUtf8(readFile(promptLog())); }

    // Members are destroyed in reverse order, so the home directory outlasts the server and the
    // wizard.
    QTemporaryDir m_home;
    sim::SimServer m_server;
    std::unique_ptr<CRensaWizard> m_wizard;
    QByteArray m_savedDisplay;
};


}  // namespace rensa::testing
