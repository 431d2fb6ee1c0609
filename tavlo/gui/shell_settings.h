#pragma once
// The main window's own settings, kept in the user's registry store under
// the browser's section: "Software\\Morvane\\<module>\\Settings" when the
// type is "Tavlo", else "Software\\Morvane\\<module>\\Tavlo\\Settings".
//
//   WindowGeometry, WindowState   the frame's placement and bar layout
//   ShowToolBar, ShowStatusBar,
//   ShowAddressBar, ShowLinksBar  "1" shown, "0" hidden (default shown)
//   Link1Caption/Link1Url .. Link3Caption/Link3Url   the links bar
//   Favorites                     the favourites folder ($VAR, ${VAR} and a
//                                 leading "~" are expanded); default
//                                 $XDG_DATA_HOME/Tavlo/Favorites
#include "tavlo/core/tavlo_settings.h"

#include <QByteArray>
#include <QList>
#include <QString>

namespace tavlo::gui {

inline constexpr int kLinkCount = 3;

struct LinkSpec
{
    QString caption;
    QString url;
};

struct WindowState
{
    QByteArray geometry;
    QByteArray state;
    bool toolBar = true;
    bool statusBar = true;
    bool addressBar = true;
    bool linksBar = true;
};

class ShellSettings
{
public:
    explicit ShellSettings(const TavloSettings &settings);

    // The registry key of the section.
    QString key() const { return m_key; }

    WindowState windowState() const;
    bool saveWindowState(const WindowState &state) const;

    // The three links; a missing value takes its default (pages of the
    // academy's own site under the trusted domain).
    QList<LinkSpec> links() const;
    static QList<LinkSpec> defaultLinks(const QString &trustedDomain);

    // The favourites folder, expanded.
    QString favoritesFolder() const;
    static QString defaultFavoritesFolder();
    // "$HOME/x", "${HOME}/x" and "~/x" with the variables' values; unset
    // variables become "".
    static QString expandEnvironment(const QString &text);

private:
    QString m_key;
    QString m_trustedDomain;
};

}  // namespace tavlo::gui
