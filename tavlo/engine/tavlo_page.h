#pragma once
// A page of the browser: every navigation, in the main frame and in every
// sub-frame, passes the navigation policy before it starts; a window opened
// by script or link is asked of the owner (a new tab), and one that only
// navigates to a private scheme starts that program and goes away. What the
// page functions' script tells its own tab (focus on an editable field, a
// granted quit) arrives here, so each tab hears only its own frames.
//
// Addresses of schemes the engine has no handler for reach the navigation
// policy without a user gesture only while the main frame shows a page of
// the academy over https; from the start of a main-frame navigation to
// another site, before the first page, and in a window a page opened, the
// engine passes them on only after a gesture in the frame that navigates.
// What the learner gives the browser (an address typed, a favourite, the
// links bar, the command line) goes through openAddress(): it passes the
// launch gate as the learner's own action, never the engine's rule for
// pages.
#include "tavlo/core/launch_gate.h"

#include <QWebEnginePage>

#include <functional>

namespace tavlo::engine {

class TavloPage : public QWebEnginePage
{
    Q_OBJECT
public:
    using NewWindowHandler = std::function<QWebEnginePage *(QWebEnginePage::WebWindowType)>;

    TavloPage(QWebEngineProfile *profile, LaunchPlaces places, QObject *parent = nullptr);

    // Gives the page for a new window; without it a window opened by the
    // page only carries out a private-scheme navigation.
    void setNewWindowHandler(NewWindowHandler handler) { m_newWindow = std::move(handler); }
    const LaunchPlaces &places() const { return m_places; }

    // An address the learner gave: a private scheme starts its program, a
    // "cclive://" address goes to the desktop, a web address loads, and a
    // scheme nothing handles shows the launch-failure page.
    void openAddress(const QString &text);

signals:
    // A navigation did not load: a program was started, the address went to
    // the desktop, or it was refused.
    void navigationIntercepted(const QUrl &url, bool mainFrame);
    // Of those, a navigation to a scheme nothing handles (no program, not
    // the desktop's): the address shows the launch-failure page instead.
    void navigationRefused(const QUrl &url, bool mainFrame);
    // A frame of this page reported whether an editable field has the focus.
    void focusedNodeChanged(bool editable);
    // A frame of this page was granted "requestQuit".
    void quitRequested();

protected:
    bool acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame) override;
    QWebEnginePage *createWindow(WebWindowType type) override;
    // The engine writes no log: page console messages are dropped, except
    // those of the page functions' script to its tab.
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString &message, int line,
                                  const QString &source) override;

private:
    QString trustedDomain() const;
    bool isAcademyPage(const QUrl &url) const;
    void setLaunchWithoutGesture(bool allowed);
    // Who asks for a navigation the engine passed to this page.
    LaunchAsker navigationAsker(bool isMainFrame) const;

    LaunchPlaces m_places;
    NewWindowHandler m_newWindow;
};

}  // namespace tavlo::engine
