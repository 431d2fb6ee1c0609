#pragma once
// The light web view of a picture panel: it reads the fragment's first
// picture, fetches it over HTTP and shows it at the size the fragment gives
// (natural size when the fragment gives none), without scroll bars. A paper
// with a hundred pictures thus starts no browser at all; the full web engine
// is kept for the picture viewer.
#include <QImage>
#include <QPointer>
#include <QUrl>
#include <QWidget>

class QNetworkAccessManager;
class QNetworkReply;

namespace provka {

class ThumbnailView : public QWidget {
    Q_OBJECT
public:
    explicit ThumbnailView(QWidget *parent = nullptr);
    ~ThumbnailView() override;

    // Shows `fragment` (an HTML fragment holding an <img> tag). A fragment
    // without a picture, or a picture that cannot be fetched, leaves the
    // view blank.
    void loadFragment(const QString &fragment);

    QString html() const { return m_html; }        // the wrapped page text
    QUrl pictureUrl() const { return m_url; }
    QSize pictureSize() const { return m_size; }   // the size it is shown at
    bool isLoaded() const { return !m_image.isNull(); }
    bool isFinished() const { return m_finished; } // fetched, failed or nothing to fetch

    // The network access all thumbnails share (created on first use).
    static QNetworkAccessManager *network();

signals:
    void finished(bool loaded);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    void replyFinished();
    void finish(bool loaded);

    QString m_html;
    QUrl m_url;
    QSize m_size;
    QImage m_image;
    QPointer<QNetworkReply> m_reply;
    bool m_finished = true;
};

}  // namespace provka
