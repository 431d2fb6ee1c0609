#include "tavlo/engine/tavlo_page.h"

#include "tavlo/engine/navigation_policy.h"

#include <QTimer>

namespace tavlo::engine {
namespace {

// The page behind a window the page opened while nobody takes new windows:
// its first navigation passes the policy (a private scheme starts its
// program) and the page goes away.
class TransientPage : public QWebEnginePage
{
public:
    TransientPage(QWebEngineProfile *profile, LaunchPlaces places, QObject *parent)
        : QWebEnginePage(profile, parent), m_places(std::move(places))
    {
        QTimer::singleShot(30000, this, &QObject::deleteLater);
    }

protected:
    bool acceptNavigationRequest(const QUrl &url, NavigationType, bool isMainFrame) override
    {
        if (isMainFrame)
            QTimer::singleShot(0, this, &QObject::deleteLater);
        decideNavigation(url, m_places);
        return false;
    }

private:
    LaunchPlaces m_places;
};

}  // namespace

TavloPage::TavloPage(QWebEngineProfile *profile, LaunchPlaces places, QObject *parent)
    : QWebEnginePage(profile, parent), m_places(std::move(places))
{
}

bool TavloPage::acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame)
{
    Q_UNUSED(type);
    const NavigationDecision d = decideNavigation(url, m_places);
    if (d == NavigationDecision::Load)
        return true;
    emit navigationIntercepted(url, isMainFrame);
    if (d == NavigationDecision::Refused)
        emit navigationRefused(url, isMainFrame);
    return false;
}

QWebEnginePage *TavloPage::createWindow(WebWindowType type)
{
    if (m_newWindow) {
        if (QWebEnginePage *page = m_newWindow(type))
            return page;
    }
    return new TransientPage(profile(), m_places, this);
}

}  // namespace tavlo::engine
