#pragma once
// The updater's four-page wizard: welcome, query, download and completion.
// Pages move forward only; the wizard owns the manifest parser and the
// texts every page works with.
#include "rensa/core/http_downloader.h"
#include "rensa/core/rensa_parser.h"

#include <QDialog>

#include <array>
#include <memory>

class QPushButton;
class CRensaPage;

class CRensaWizard : public QDialog
{
public:
    // Button states, as the wizard buttons message sets them.
    enum WizardButtons { kBack = 1, kNext = 2, kFinish = 4, kDisabledFinish = 8 };
    enum PageIndex { kPageStart = 0, kPageQuery = 1, kPageDownload = 2, kPageComplete = 3 };
    static constexpr int kPageOffset = 120;

    explicit CRensaWizard(const QString &caption, QWidget *parent = nullptr);
    ~CRensaWizard() override;

    void setUpdateInfo(const QString &productId, const QString &installedVersion, const QString &manifestAddress);

    QString productId() const { return m_productId; }
    QString installedVersion() const { return m_installedVersion; }
    QString manifestAddress() const { return m_manifestAddress; }
    // Empty when no fresh folder could be made: nothing is fetched then.
    QString downloadFolder() const { return m_downloadFolder; }
    // Proxy credentials are asked once per run, whichever page's transfer
    // meets the proxy first.
    std::shared_ptr<rensa::ProxyCredentialsMemory> proxyCredentials() const { return m_proxyCredentials; }
    QString localManifestPath() const { return m_localManifestPath; }
    void setLocalManifestPath(const QString &path) { m_localManifestPath = path; }
    CRensaParser &parser() { return m_parser; }

    bool succeeded() const { return m_succeeded; }
    void setSucceeded(bool ok) { m_succeeded = ok; }

    void setWizardButtons(int flags);
    void setFinishText(const QString &text);
    void setActivePage(int index);
    int activeIndex() const { return m_active; }
    CRensaPage *page(int index) const { return m_pages.at(size_t(index)); }

    // While packages run the wizard cannot close; a close asked for meanwhile
    // ends the program (exit code -1) once the installation is over.
    void setInstalling(bool installing);
    bool installing() const { return m_installing; }
    int exitCode() const { return m_exitCode; }
    // Ends the program (the start of the manifest transfer failed).
    void quit();

protected:
    void showEvent(QShowEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void reject() override;

private:
    void updateDefaultButton();
    void onNext();
    void onFinish();

    QString m_productId;
    QString m_installedVersion;
    QString m_manifestAddress;
    QString m_downloadFolder;
    QString m_localManifestPath;
    CRensaParser m_parser;
    std::shared_ptr<rensa::ProxyCredentialsMemory> m_proxyCredentials =
        std::make_shared<rensa::ProxyCredentialsMemory>();
    bool m_succeeded = false;
    bool m_opened = false;
    bool m_installing = false;
    bool m_quitRequested = false;
    int m_exitCode = 0;
    int m_active = -1;
    std::array<CRensaPage *, 4> m_pages{};
    std::array<bool, 4> m_initialised{};
    QPushButton *m_back = nullptr;
    QPushButton *m_next = nullptr;
    QPushButton *m_finish = nullptr;
    QPushButton *m_cancel = nullptr;
};
