#pragma once
// Making the widgets of the exam client's windows and forms.
#include <QFont>
#include <QRect>
#include <QString>
#include <QWidget>

#include <utility>

namespace provka {

// A `W` (a widget or another object) made with `args` on `parent` and named
// `name` (tests and the other windows find it by that name).
template <class W, class... Args>
W *namedChild(QWidget *parent, const char *name, Args &&...args)
{
    auto *w = new W(std::forward<Args>(args)..., parent);
    w->setObjectName(QString::fromLatin1(name));
    return w;
}

// namedChild(), placed at `geometry`.
template <class W, class... Args>
W *placedWidget(QWidget *parent, const char *name, const QRect &geometry, Args &&...args)
{
    W *w = namedChild<W>(parent, name, std::forward<Args>(args)...);
    w->setGeometry(geometry);
    return w;
}

// Makes `w`'s text bold and, with `points` above 0, that many points large;
// returns the font set.
inline QFont setBoldFont(QWidget *w, int points = 0)
{
    QFont f = w->font();
    if (points > 0)
        f.setPointSize(points);
    f.setBold(true);
    w->setFont(f);
    return f;
}

}  // namespace provka
