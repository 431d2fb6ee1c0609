#include "rensa/gui/rensa_page_query.h"

#include "rensa/core/rensa_locations.h"
#include "rensa/gui/proxy_credentials_dialog.h"
#include "rensa/gui/rensa_texts.h"
#include "rensa/gui/rensa_wizard.h"

#include <QProgressBar>
#include <QVBoxLayout>

using namespace rensa::texts;

CRensaPageQuery::CRensaPageQuery(CRensaWizard *wizard) : CRensaPage(wizard, 133)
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
    m_localManifestPath = rensa::localManifestPath(wizard()->downloadFolder(), wizard()->productId());
    wizard()->setLocalManifestPath(m_localManifestPath);
    m_progress->setRange(0, 100);
    m_progress->setValue(0);
    m_downloader.configure(this, kNotifyMessage);
    m_downloader.setProxyCredentialsPrompt(&CRensaProxyDialog::ask);
    if (m_downloader.start(wizard()->manifestAddress(), m_localManifestPath) != rensa::kOk)
        wizard()->quit();
}

void CRensaPageQuery::onSetActive() { wizard()->setWizardButtons(0); }

bool CRensaPageQuery::event(QEvent *e)
{
    if (e->type() == QEvent::Type(kNotifyMessage)) {
        onNotify(static_cast<rensa::DownloadNotifyEvent *>(e)->code());
        return true;
    }
    return CRensaPage::event(e);
}

void CRensaPageQuery::onNotify(int code)
{
    switch (code) {
    case CHttpDownloader::kAccepted:
        m_progress->setValue(50);
        break;
    case CHttpDownloader::kDataWritten:
        m_progress->setValue(75);
        break;
    case CHttpDownloader::kFailed:
        m_progress->setValue(100);
        finishWith(kQueryConnectFailed);
        break;
    case CHttpDownloader::kComplete: {
        m_downloader.stop();
        m_progress->setValue(100);
        switch (rensa::judgeManifest(wizard()->parser(), m_localManifestPath, wizard()->installedVersion(),
                                     wizard()->productId())) {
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
        break;
    }
    default:
        break;
    }
}

void CRensaPageQuery::finishWith(const QString &text)
{
    m_status->setText(text);
    wizard()->setWizardButtons(CRensaWizard::kFinish);
}
