#pragma once
// The About box "关于": the product line, the version with its update
// remark, and "确定". Escape and the window's close button end it as
// "确定" does.
#include <QDialog>

class QLabel;
class QPushButton;

namespace tavlo::gui {

class CAboutDlg : public QDialog
{
    Q_OBJECT
public:
    CAboutDlg(const QString &version, bool updateAvailable, QWidget *parent = nullptr);

    // `version` + " （请更新到最新版本）" or " （已更新到最新版本）".
    static QString versionText(const QString &version, bool updateAvailable);

    QLabel *productLabel() const { return m_product; }
    QLabel *versionLabel() const { return m_version; }  // control 1004
    QPushButton *okButton() const { return m_ok; }

private:
    QLabel *m_product;
    QLabel *m_version;
    QPushButton *m_ok;
};

}  // namespace tavlo::gui
