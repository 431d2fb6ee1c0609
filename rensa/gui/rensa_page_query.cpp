/*
 * Fetches the manifest into the download folder, then its signature if the settings hold a public
 * key, and turns the verdict on them into either the download page or a closing text with Finish
 * enabled. onInitDialog starts the first transfer; after that the downloader's codes drive the
 * page through onNotify, and m_stage tells which of the two files a code belongs to. judge runs
 * once the last file needed has arrived.
 */
#include "rensa/gui/rensa_page_query.h"

#include "rensa/core/rensa_locations.h"
#include "rensa/core/rensa_settings.h"
#include "rensa/gui/proxy_credentials_dialog.h"
#include "rensa/gui/rensa_texts.h"
#include "rensa/gui/rensa_wizard.h"

#include <QProgressBar>
#include <QVBoxLayout>

using namespace rensa::texts;

CRensaPageQuery::CRensaPageQuery(CRensaWizard *wizard) : CRensaPage(wizard, 133, kNotifyMessage)
{
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(addTitle(kWelcome));
    layout->addSpacing(16);
    m_status = addLabel(kQueryChecking, 1019);
    layout->addWidget(m_status);
    layout->addStretch(1);
    layout->addWidget(addLabel(kQueryFetching));
    m_progress = new QProgressBar(this);
    m_progress->setObjectName(QStringLiteral("ctl1020"));
    m_progress->setTextVisible(false);
    m_progress->setAccessibleName(kQueryFetching);
    layout->addWidget(m_progress);
    layout->addSpacing(24);
}

CRensaPageQuery::~CRensaPageQuery()
{
    // The worker posts to this page: it must end while the page still exists.
    m_downloader.stop();
}

void CRensaPageQuery::onInitDialog()
{
    if (wizard()->downloadFolder().isEmpty()) {
        // No private folder to fetch into: nothing is fetched at all.
        wizard()->setSucceeded(false);
        // This runs inside the wizard's own setActivePage, which notices that the active page has
        // changed and leaves this page hidden.
        wizard()->setActivePage(CRensaWizard::kPageComplete);
        return;
    }
    const rensa::RensaSettings settings(wizard()->productId());
    m_publicKey = settings.updatePublicKey();
    // The time limit is worked out for the largest manifest allowed and stays in force for the
    // signature too; only maxBytes changes between the stages.
    m_limits.timeLimitMs = settings.packageTimeLimitMs(CRensaParser::kMaxManifestBytes);
    m_localManifestPath = rensa::localManifestPath(wizard()->downloadFolder(), wizard()->productId());
    wizard()->setLocalManifestPath(m_localManifestPath);
    m_progress->setRange(0, 100);
    m_progress->setValue(0);
    m_downloader.configure(this, kNotifyMessage);
    m_downloader.setProxyCredentialsPrompt(&CRensaProxyDialog::ask);
    m_downloader.setProxyCredentialsMemory(wizard()->proxyCredentials());
    m_stage = Stage::Manifest;
    m_limits.maxBytes = CRensaParser::kMaxManifestBytes;
    if (m_downloader.start(wizard()->manifestAddress(), m_localManifestPath, m_limits) != rensa::kOk)
        wizard()->quit();
}

// With no flag set, Back and Next are disabled but Next stays in view, until finishWith puts
// Finish in its place.
void CRensaPageQuery::onSetActive() { wizard()->setWizardButtons(0); }

void CRensaPageQuery::onNotify(int code, qint64 value)
{
    // Only the kFailed branch uses this; there value holds the status of the failed transfer.
    const bool tooLarge = value == rensa::statusFromWin32(rensa::kErrorFileTooLarge);
    switch (code) {
    case CHttpDownloader::kAccepted:
        // The bar follows the manifest alone: 50 once accepted, 75 once data is written. In the
        // signature stage these codes leave it where it was.
        if (m_stage == Stage::Manifest)
            m_progress->setValue(50);
        break;
    case CHttpDownloader::kDataWritten:
        if (m_stage == Stage::Manifest)
            m_progress->setValue(75);
        break;
    case CHttpDownloader::kFailed:
        m_downloader.stop();
        m_progress->setValue(100);
        // A manifest over its limit, and a signature the server does not
        // have, make the manifest unusable; the rest is the connection's fault.
        if (tooLarge || (m_stage == Stage::Signature && value == rensa::kFail))
            finishWith(kQueryServerError);
        else
            finishWith(kQueryConnectFailed);
        break;
    case CHttpDownloader::kComplete:
        // The stop must come first: onFetched may start the same downloader again for the
        // signature.
        m_downloader.stop();
        onFetched();
        break;
    default:
        break;
    }
}

void CRensaPageQuery::onFetched()
{
    // The stage check keeps the signature's own completion from asking for it a second time.
    // Without a public key the manifest is judged at once.
    if (m_stage == Stage::Manifest && !m_publicKey.isEmpty()) {
        m_stage = Stage::Signature;
        m_limits.maxBytes = rensa::kMaxSignatureBytes;
        const QString suffix = QLatin1String(rensa::kSignatureSuffix);
        if (m_downloader.start(wizard()->manifestAddress() + suffix, m_localManifestPath + suffix, m_limits) !=
            rensa::kOk) {
            m_progress->setValue(100);
            finishWith(kQueryServerError);
        }
        return;
    }
    m_progress->setValue(100);
    judge();
}

void CRensaPageQuery::judge()
{
    QString signature;
    if (!m_publicKey.isEmpty()) {
        const auto text = rensa::readLimitedFile(m_localManifestPath + QLatin1String(rensa::kSignatureSuffix),
                                                 rensa::kMaxSignatureBytes);
        // If the read yields nothing, an empty signature goes to judgeManifest together with the
        // key, and the verdict is left to it.
        signature = text ? QString::fromLatin1(*text) : QString();
    }
    switch (rensa::judgeManifest(wizard()->parser(), m_localManifestPath, wizard()->installedVersion(),
                                 wizard()->productId(), m_publicKey, signature)) {
    case rensa::ManifestVerdict::UpdateAvailable:
        wizard()->setActivePage(CRensaWizard::kPageDownload);
        return;
    case rensa::ManifestVerdict::UpToDate:
        finishWith(kQueryUpToDate);
        break;
    case rensa::ManifestVerdict::ServerError:
        finishWith(kQueryServerError);
        break;
    }
}

// Ends the query with a text. The page has no onWizardFinish of its own, so the base class answers
// the click on Finish.
void CRensaPageQuery::finishWith(const QString &text)
{
    m_status->setText(text);
    wizard()->setWizardButtons(CRensaWizard::kFinish);
}
