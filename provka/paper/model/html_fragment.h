#pragma once
// HTML fragments of pictures: the page a web view loads, the natural-size
// form the picture viewer shows, and what a light thumbnail needs to know
// (the first picture's address and size).
#include <QSize>
#include <QString>
#include <QUrl>

namespace provka {

// "<html><body style = \"margin:0;padding:0;\"> " + fragment + "</body></html>".
QString WrapHtmlFragment(const QString &fragment);

// The fragment with every thumbnail size attribute pair
// ("width=\"192px\" height=\"120px\"") replaced by one blank.
QString NaturalSizeFragment(const QString &fragment);

struct FragmentPicture {
    QUrl source;   // the first <img> tag's src, resolved against `base`
    QSize size;    // its width and height attributes in pixels; invalid when absent
    bool found = false;
};

// Reads the first <img> tag of a fragment: src, width and height (quoted or
// not, with or without "px"; a style's width/height are not read).
FragmentPicture ReadFragmentPicture(const QString &fragment, const QUrl &base = QUrl());

}  // namespace provka
