#include "provka/paper/views/thumbnail_view.h"

#include "provka/paper/model/html_fragment.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPainter>

namespace provka {

namespace {

constexpr qint64 kMaxPictureBytes = 32 * 1024 * 1024;

}  // namespace

ThumbnailView::ThumbnailView(QWidget *parent) : QWidget(parent)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
}

ThumbnailView::~ThumbnailView()
{
    if (m_reply)
        m_reply->abort();
}

QNetworkAccessManager *ThumbnailView::network()
{
    static QPointer<QNetworkAccessManager> manager;
    if (!manager) {
        manager = new QNetworkAccessManager(QCoreApplication::instance());
        manager->setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
    }
    return manager;
}

void ThumbnailView::loadFragment(const QString &fragment)
{
    if (m_reply) {
        m_reply->disconnect(this);
        m_reply->abort();
    }
    m_html = WrapHtmlFragment(fragment);
    m_image = QImage();
    const FragmentPicture picture = ReadFragmentPicture(fragment);
    m_url = picture.source;
    m_size = picture.size;
    update();
    const QString scheme = m_url.scheme().toLower();
    if (!picture.found || !(scheme == QLatin1String("http") || scheme == QLatin1String("https"))) {
        finish(false);
        return;
    }
    m_finished = false;
    QNetworkRequest request(m_url);
    request.setTransferTimeout(30000);
    m_reply = network()->get(request);
    connect(m_reply, &QNetworkReply::finished, this, &ThumbnailView::replyFinished);
    // A picture larger than any a paper holds is given up as it comes in,
    // announced or not. The reply's buffer is bounded a little above the
    // limit (data arrives in pieces), so memory stays bounded and the
    // piece that crosses the limit is always seen.
    m_reply->setReadBufferSize(kMaxPictureBytes + 4 * 1024 * 1024);
    auto overLimit = [this](qint64 received, qint64 total) {
        if ((received > kMaxPictureBytes || total > kMaxPictureBytes) && m_reply)
            m_reply->abort();
    };
    connect(m_reply, &QNetworkReply::downloadProgress, this, overLimit);
    connect(m_reply, &QNetworkReply::readyRead, this, [this, overLimit] {
        if (m_reply)
            overLimit(m_reply->bytesAvailable(), -1);
    });
}

void ThumbnailView::replyFinished()
{
    QNetworkReply *reply = m_reply;
    if (!reply)
        return;
    reply->deleteLater();
    m_reply = nullptr;
    if (reply->error() != QNetworkReply::NoError || reply->bytesAvailable() > kMaxPictureBytes) {
        finish(false);
        return;
    }
    QImage image;
    if (!image.loadFromData(reply->readAll())) {
        finish(false);
        return;
    }
    if (!m_size.isValid())
        m_size = image.size();
    m_image = image.size() == m_size ? image
                                     : image.scaled(m_size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    update();
    finish(true);
}

void ThumbnailView::finish(bool loaded)
{
    m_finished = true;
    emit finished(loaded);
}

void ThumbnailView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    if (!m_image.isNull())
        painter.drawImage(QPoint(0, 0), m_image);
}

void ThumbnailView::mousePressEvent(QMouseEvent *event)
{
    // Clicks on the picture stay with the picture, as they would in a page.
    event->accept();
}

}  // namespace provka
