#pragma once
// Images of the application's style and icon theme, shared: asking the style
// for a standard image reads and decodes every size of it from its files,
// so each one is made once and then handed out (QIcon shares its data).
// For the GUI thread only.
#include <QIcon>
#include <QStyle>

namespace tavlo::gui {

// The style's standard image `which`.
QIcon styleIcon(QStyle::StandardPixmap which);

// The icon theme's image `name`, or the style's `fallback` when the theme
// has none (the fallback is not made when the theme has the image).
QIcon themedIcon(const char *name, QStyle::StandardPixmap fallback);

}  // namespace tavlo::gui
