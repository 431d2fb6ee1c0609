#include "tavlo/gui/tavlo_view.h"

namespace tavlo::gui {

CTavloView::CTavloView(QWebEngineProfile *profile, const LaunchPlaces &places, QWidget *parent)
    : QWebEngineView(parent), m_page(new tavlo::engine::TavloPage(profile, places, this))
{
    setPage(m_page);
}

void CTavloView::openAddress(const QString &url)
{
    if (url.compare(QLatin1String("about:attach"), Qt::CaseInsensitive) == 0)
        return;
    load(QUrl::fromUserInput(url));
}

}  // namespace tavlo::gui
