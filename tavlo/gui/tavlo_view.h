#pragma once
// One tab: a web view on a TavloPage.
#include "tavlo/engine/tavlo_page.h"

#include <QWebEngineView>

namespace tavlo::gui {

// The tab title while the first page loads.
inline constexpr char kLoadingTitle[] = "正在加载...";

class CTavloView : public QWebEngineView
{
    Q_OBJECT
public:
    CTavloView(QWebEngineProfile *profile, const LaunchPlaces &places, QWidget *parent = nullptr);
    tavlo::engine::TavloPage *tavloPage() const { return m_page; }

    // Loads `url` unless it is the placeholder of a pop-up's tab
    // ("about:attach", any case).
    void openAddress(const QString &url);

private:
    tavlo::engine::TavloPage *m_page;
};

}  // namespace tavlo::gui
