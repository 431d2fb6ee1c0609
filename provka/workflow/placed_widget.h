#pragma once
// The widgets of the exam client's fixed-layout forms.
#include <QRect>
#include <QString>
#include <QWidget>

#include <utility>

namespace provka {

// A `W` made with `args` on `parent`, named `name` (tests and the other
// windows find it by that name) and placed at `geometry`.
template <class W, class... Args>
W *placedWidget(QWidget *parent, const char *name, const QRect &geometry, Args &&...args)
{
    auto *w = new W(std::forward<Args>(args)..., parent);
    w->setObjectName(QString::fromLatin1(name));
    w->setGeometry(geometry);
    return w;
}

}  // namespace provka
