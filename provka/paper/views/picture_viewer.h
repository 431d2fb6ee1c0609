#pragma once
// `Tfrm1`, the picture viewer: a dialog "查看图片" with a client area of
// 551 x 439, a system menu and a maximize button, centred on the main
// window and filled by one web view that shows `htmlcode` when the dialog
// is shown.
#include <QDialog>

class QWebEngineView;

namespace provka {

class Tfrm1 : public QDialog {
    Q_OBJECT
public:
    explicit Tfrm1(QWidget *owner);

    QString htmlcode;

    QWebEngineView *webView() const { return m_web; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    QWebEngineView *m_web;
};

}  // namespace provka
