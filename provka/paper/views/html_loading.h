#pragma once
// Loading an HTML fragment into a view: wrapped in a bare page without
// margins. Thumbnails take the light view; the picture viewer and other
// HTML content take the web engine.
#include <QString>

class QWebEngineView;

namespace provka {

class ThumbnailView;

// Thumbnail: shows the fragment's picture (nothing to wait for: the picture
// arrives by itself).
void LoadHtmlIntoView(ThumbnailView *view, const QString &fragment);

// Web engine: loads the wrapped page and runs the event loop until it has
// loaded (or `timeoutMs` passed), then turns the page's scroll bars off.
// Returns whether the page loaded.
bool LoadHtmlIntoView(QWebEngineView *view, const QString &fragment, int timeoutMs = 10000);

// The viewer's loader: the same page, without waiting.
void WBLoadHTML(QWebEngineView *view, const QString &fragment);

}  // namespace provka
