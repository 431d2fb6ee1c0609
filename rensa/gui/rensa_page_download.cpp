/*
 * Downloads the manifest's packages one after another, then installs them when the user presses
 * Finish. onInitDialog fills the table and starts the first transfer; the downloader's notices
 * arrive in onNotify, which moves the bar and starts the next package, until startPackage runs
 * past the last one and enables Finish. onWizardFinish closes a running product if the user agrees
 * and runs the installation while pumping events. m_current names the package in transfer, and the
 * wizard's installing flag guards against re-entry. Failed transfers and finished installations
 * both lead to the completion page.
 */
#include "rensa/gui/rensa_page_download.h"

#include "common/prompt.h"
#include "rensa/core/package_installer.h"
#include "rensa/core/product_closer.h"
#include "rensa/core/rensa_locations.h"
#include "rensa/core/rensa_progress.h"
#include "rensa/core/rensa_settings.h"
#include "rensa/gui/proxy_credentials_dialog.h"
#include "rensa/gui/rensa_progress_ctrl.h"
#include "rensa/gui/rensa_texts.h"
#include "rensa/gui/rensa_wizard.h"

#include <QCoreApplication>
#include <QHeaderView>
#include <QTableWidget>
#include <QVBoxLayout>

using namespace rensa::texts;

CRensaPageDownload::CRensaPageDownload(CRensaWizard *wizard) : CRensaPage(wizard, 132, kNotifyMessage)
{
    auto *layout = new QVBoxLayout(this);
    QLabel *listCaption = addLabel(kDownloadList);
    layout->addWidget(listCaption);
    m_list = new QTableWidget(0, 3, this);
    m_list->setObjectName(QStringLiteral("ctl1005"));
    listCaption->setBuddy(m_list);
    m_list->setAccessibleName(accessibleCaption(kDownloadList));
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->verticalHeader()->hide();
    m_list->horizontalHeader()->setHighlightSections(false);
    layout->addWidget(m_list, 1);
    layout->addWidget(addLabel(kDownloadProgress));
    m_downloadBar = new CRensaProgressCtrl(this);
    m_downloadBar->setObjectName(QStringLiteral("ctl1004"));
    m_downloadBar->setAccessibleName(kDownloadProgress);
    layout->addWidget(m_downloadBar);
    layout->addWidget(addLabel(kInstallProgress, 1015));
    m_installBar = new CRensaProgressCtrl(this);
    m_installBar->setObjectName(QStringLiteral("ctl1006"));
    m_installBar->setAccessibleName(kInstallProgress);
    layout->addWidget(m_installBar);
}

// The downloader posts its notices to this page, so it is stopped before the page goes away.
CRensaPageDownload::~CRensaPageDownload() { m_downloader.stop(); }

void CRensaPageDownload::onInitDialog()
{
    m_list->setShowGrid(true);
    const struct
    {
        QString title;
        int width;
        // The widths add up to 295, within the page's fixed width of 380.
        Qt::Alignment align;
    } columns[] = {{kColumnName, 160, Qt::AlignLeft}, {kColumnSize, 75, Qt::AlignRight}, {kColumnStatus, 60, Qt::AlignLeft}};
    for (int c = 0; c < 3; ++c) {
        auto *header = new QTableWidgetItem(columns[c].title);
        header->setTextAlignment(columns[c].align | Qt::AlignVCenter);
        m_list->setHorizontalHeaderItem(c, header);
        m_list->setColumnWidth(c, columns[c].width);
    }
    const CRensaParser &parser = wizard()->parser();
    m_totalSize = parser.totalSize();  // sizes that would overflow it make the manifest unusable
    for (int i = 0; i < parser.packageCount(); ++i) {
        // Rows are added to an empty table in manifest order, so a row number equals its package
        // index; startPackage, onNotify and the install callback pass package indexes to
        // setRowStatus on that basis.
        const int row = m_list->rowCount();
        m_list->insertRow(row);
        auto *name = new QTableWidgetItem(parser.packageHref(i));
        name->setData(Qt::UserRole, i);
        auto *size = new QTableWidgetItem(QString::number(parser.packageSize(i)));
        size->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        m_list->setItem(row, 0, name);
        m_list->setItem(row, 1, size);
        m_list->setItem(row, 2, new QTableWidgetItem(rensa::kStatusQueued));
        m_list->setRowHeight(row, 20);
    }
    m_downloadBar->setRange(0, 100);
    m_installBar->setRange(0, 100);
    // This must be the event type given to the base constructor; with another one
    // CRensaPage::event would not recognise the notices. The downloader has to be configured
    // before startPackage uses it.
    m_downloader.configure(this, kNotifyMessage);
    m_downloader.setProxyCredentialsPrompt(&CRensaProxyDialog::ask);
    m_downloader.setProxyCredentialsMemory(wizard()->proxyCredentials());
    startPackage(0);
}

void CRensaPageDownload::onSetActive()
{
    wizard()->setFinishText(kStartInstallButton);
    // Finish stays disabled while packages are loading; startPackage enables it after the last
    // one.
    wizard()->setWizardButtons(CRensaWizard::kDisabledFinish);
}

void CRensaPageDownload::setRowStatus(int row, const QString &status)
{
    // item() gives null for a row outside the table, so such a status is ignored.
    if (QTableWidgetItem *item = m_list->item(row, 2))
        item->setText(status);
}

void CRensaPageDownload::fail()
{
    // Set before the page change, because the completion page reads the outcome when it is
    // initialised.
    wizard()->setSucceeded(false);
    wizard()->setActivePage(CRensaWizard::kPageComplete);
}

void CRensaPageDownload::startPackage(int index)
{
    m_current = index;
    const CRensaParser &parser = wizard()->parser();
    // Reached after the last package: with three packages, indexes 0 to 2 are transferred and
    // startPackage(3) only enables Finish.
    if (index >= parser.packageCount()) {
        wizard()->setWizardButtons(CRensaWizard::kFinish);
        return;
    }
    const QString href = parser.packageHref(index);
    // An href that would leave the download folder is refused before
    // anything is written; a start that fails would leave the page waiting
    // for nothing. Both end like a failed transfer.
    const auto file = rensa::packageFilePath(wizard()->downloadFolder(), href);
    // The manifest's size bounds the body, and the size gives the time the
    // transfer may take.
    rensa::TransferLimits limits;
    limits.maxBytes = parser.packageSize(index);
    limits.timeLimitMs = rensa::RensaSettings(wizard()->productId()).packageTimeLimitMs(limits.maxBytes);
    // `file` is tested first, so *file is not evaluated when the href was refused.
    if (!file || m_downloader.start(rensa::packageAddress(parser.baseUrl(), href), *file, limits) != rensa::kOk) {
        fail();
        return;
    }
    setRowStatus(index, rensa::kStatusDownloading);
}

void CRensaPageDownload::onNotify(int code, qint64 value)
{
    const int n = wizard()->parser().packageCount();
    const int k = m_current;
    switch (code) {
    case CHttpDownloader::kDataWritten: {
        // Without a positive length there is no proportion to show, and the bar stays where it is
        // until the package completes.
        const qint64 length = m_downloader.contentLength();
        if (length > 0)
            m_downloadBar->setPos(rensa::downloadBarWhileReading(k, n, value, length));
        break;
    }
    case CHttpDownloader::kComplete:
        // One downloader serves all packages, so the ended transfer is stopped before startPackage
        // uses it for the next.
        m_downloader.stop();
        m_downloadBar->setPos(rensa::downloadBarAfterPackage(k, n));
        setRowStatus(k, rensa::kStatusDownloaded);
        startPackage(k + 1);
        break;
    case CHttpDownloader::kFailed:
        // One failed package ends the whole run: the ones after it are not started, and nothing
        // has been installed yet.
        m_downloader.stop();
        fail();
        break;
    default:
        break;
    }
}

bool CRensaPageDownload::onWizardFinish()
{
    // The pump below can deliver another Finish while this method is still running; that inner
    // call ends here and leaves the outer one undisturbed.
    if (wizard()->installing())
        return false;
    // Disabled from here on: the question and the installation pump events,
    // and a second click must not start a second run.
    wizard()->setWizardButtons(CRensaWizard::kDisabledFinish);
    rensa::RensaSettings settings(wizard()->productId());
    // Keeps the wizard painted and answering while the closer and the
    // packages are waited for.
    const auto pump = [] { QCoreApplication::processEvents(QEventLoop::AllEvents, 20); };
    rensa::ProductCloser closer(wizard()->productId(), settings.mainWindowTitle(), pump);
    // The question appears only when the product is found running. Any answer but Yes enables
    // Finish again and leaves the page as it was, with the downloads done.
    if (closer.findRunning()) {
        if (suite::askQuestion(kCloseRunningCaption, kCloseRunningQuestion) != suite::PromptAnswer::Yes) {
            wizard()->setWizardButtons(CRensaWizard::kFinish);
            return false;
        }
        // A close of the wizard while the product is waited for is kept
        // until the wait ends. Nothing is installed over a product that
        // still runs; the page stays ready for another try.
        wizard()->setInstalling(true);
        if (!closer.closeAndWait(settings.closeWaitMs())) {
            // The installing flag is still set while this message is open, so a further Finish is
            // turned away at the top. It is cleared last, once the button is ready for the next
            // try.
            suite::showMessage(kCloseRunningCaption, kStillRunning, suite::PromptIcon::Warning);
            wizard()->setWizardButtons(CRensaWizard::kFinish);
            wizard()->setInstalling(false);
            return false;
        }
    }
    // Sets the flag for the case where nothing was running and the branch above was skipped; after
    // a successful close it is already set.
    wizard()->setInstalling(true);

    rensa::InstallCallbacks callbacks;
    callbacks.setStatus = [this](int i, const QString &status) { setRowStatus(i, status); };
    // This drives the lower bar only; the download bar keeps its final position.
    callbacks.setProgress = [this](int percent) { m_installBar->setPos(percent); };
    // Keeps the wizard painted and answering while a package runs.
    callbacks.whileWaiting = pump;
    const rensa::InstallResult result =
        rensa::installPackages(wizard()->parser(), wizard()->downloadFolder(), settings.updatePublicKey(), callbacks);
    // A failed check gets a message of its own; other unsuccessful results are reported just by
    // the completion page.
    if (result == rensa::InstallResult::CheckFailed)
        suite::showMessage(kCloseRunningCaption, kCheckFailed, suite::PromptIcon::Error);

    // Any result other than Installed counts as failure. It is recorded before the page change for
    // the same reason as in fail(), and the installing flag is cleared only after the new page is
    // active.
    wizard()->setSucceeded(result == rensa::InstallResult::Installed);
    wizard()->setActivePage(CRensaWizard::kPageComplete);
    wizard()->setInstalling(false);
    // False keeps the wizard open after the installation too, so that the completion page can be
    // read; that page inherits the base onWizardFinish, whose true lets the wizard close.
    return false;
}
