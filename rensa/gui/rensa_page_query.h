#pragma once
// Query page (dialog 133): fetches the product's manifest and, when a
// public key is configured, its signature; then decides between the
// download page and a final text.
#include "rensa/core/http_downloader.h"
#include "rensa/gui/rensa_page.h"

class QProgressBar;

class CRensaPageQuery : public CRensaPage
{
public:
    static constexpr int kNotifyMessage = 1124;

    explicit CRensaPageQuery(CRensaWizard *wizard);
    ~CRensaPageQuery() override;
    void onInitDialog() override;
    void onSetActive() override;

private:
    enum class Stage { Manifest, Signature };
    void onNotify(int code, qint64 value) override;
    void onFetched();
    void judge();
    void finishWith(const QString &text);

    CHttpDownloader m_downloader;
    Stage m_stage = Stage::Manifest;
    QString m_localManifestPath;
    QString m_publicKey;
    rensa::TransferLimits m_limits;
    QLabel *m_status;
    QProgressBar *m_progress;
};
