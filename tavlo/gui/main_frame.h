#pragma once
// The browser's main window: tabs of web views. (Menus, bars and the rest
// of the shell come on top of this.)
#include "tavlo/core/scheme_launch.h"

#include <QMainWindow>

class QTabWidget;
class QWebEngineProfile;

namespace tavlo::gui {

class CTavloView;

class CMainFrame : public QMainWindow
{
    Q_OBJECT
public:
    CMainFrame(QWebEngineProfile *profile, LaunchPlaces places, QWidget *parent = nullptr);

    // A new tab titled "正在加载..." that opens `url`; it becomes current.
    CTavloView *addTab(const QString &url);
    QTabWidget *tabs() const { return m_tabs; }
    CTavloView *view(int index) const;

private:
    CTavloView *newView();

    QWebEngineProfile *m_profile;
    LaunchPlaces m_places;
    QTabWidget *m_tabs;
};

}  // namespace tavlo::gui
