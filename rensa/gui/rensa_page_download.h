#pragma once
// Download page (dialog 132): lists the packages, downloads them one after
// the other, and on "开始安装" closes the running product and runs them.
#include "rensa/core/http_downloader.h"
#include "rensa/gui/rensa_page.h"

class QTableWidget;
class CRensaProgressCtrl;

class CRensaPageDownload : public CRensaPage
{
public:
    static constexpr int kNotifyMessage = 1325;

    explicit CRensaPageDownload(CRensaWizard *wizard);
    ~CRensaPageDownload() override;
    void onInitDialog() override;
    void onSetActive() override;
    bool onWizardFinish() override;

    qint64 totalSize() const { return m_totalSize; }

private:
    void onNotify(int code, qint64 value) override;
    void startPackage(int index);
    void setRowStatus(int row, const QString &status);
    void fail();

    CHttpDownloader m_downloader;
    QTableWidget *m_list;
    CRensaProgressCtrl *m_downloadBar;
    CRensaProgressCtrl *m_installBar;
    int m_current = 0;
    qint64 m_totalSize = 0;
};
