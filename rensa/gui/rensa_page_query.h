#pragma once
// Query page (dialog 133): fetches the product's manifest and decides
// between the download page and a final text.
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

protected:
    bool event(QEvent *event) override;

private:
    void onNotify(int code);
    void finishWith(const QString &text);

    CHttpDownloader m_downloader;
    QString m_localManifestPath;
    QLabel *m_status;
    QProgressBar *m_progress;
};
