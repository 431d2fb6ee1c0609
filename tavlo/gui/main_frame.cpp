#include "tavlo/gui/main_frame.h"

#include "tavlo/gui/tavlo_view.h"

#include <QTabWidget>

namespace tavlo::gui {

CMainFrame::CMainFrame(QWebEngineProfile *profile, LaunchPlaces places, QWidget *parent)
    : QMainWindow(parent), m_profile(profile), m_places(std::move(places)), m_tabs(new QTabWidget(this))
{
    m_tabs->setDocumentMode(true);
    m_tabs->setTabsClosable(true);
    m_tabs->setMovable(true);
    setCentralWidget(m_tabs);
    setWindowTitle(QString::fromUtf8(kLoadingTitle));
    resize(1024, 768);
    connect(m_tabs, &QTabWidget::tabCloseRequested, this, [this](int index) {
        QWidget *w = m_tabs->widget(index);
        m_tabs->removeTab(index);
        w->deleteLater();
        if (m_tabs->count() == 0)
            close();
    });
    connect(m_tabs, &QTabWidget::currentChanged, this, [this](int index) {
        if (CTavloView *v = view(index))
            setWindowTitle(v->title().isEmpty() ? QString::fromUtf8(kLoadingTitle) : v->title());
    });
}

CTavloView *CMainFrame::view(int index) const { return qobject_cast<CTavloView *>(m_tabs->widget(index)); }

CTavloView *CMainFrame::newView()
{
    auto *v = new CTavloView(m_profile, m_places, m_tabs);
    const int index = m_tabs->addTab(v, QString::fromUtf8(kLoadingTitle));
    m_tabs->setCurrentIndex(index);
    connect(v, &QWebEngineView::titleChanged, this, [this, v](const QString &title) {
        const int i = m_tabs->indexOf(v);
        if (i < 0 || title.isEmpty())
            return;
        m_tabs->setTabText(i, title);
        m_tabs->setTabToolTip(i, title);
        if (i == m_tabs->currentIndex())
            setWindowTitle(title);
    });
    // Windows the page opens become tabs.
    v->tavloPage()->setNewWindowHandler([this](QWebEnginePage::WebWindowType) { return newView()->page(); });
    return v;
}

CTavloView *CMainFrame::addTab(const QString &url)
{
    CTavloView *v = newView();
    v->openAddress(url);
    return v;
}

}  // namespace tavlo::gui
