#pragma once
// The exchange-rate table: an always-on-top dialog with an embedded
// browser; closing it only hides it.
#include <QDialog>

class QWebEngineView;

namespace provka {

class TFrm_hlb : public QDialog {
    Q_OBJECT
public:
    explicit TFrm_hlb(QWidget *parent = nullptr);
    void setContent(const QString &caption, const QString &html);
    QWebEngineView *webView() const { return m_web; }

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    QWebEngineView *m_web;
};

}  // namespace provka
