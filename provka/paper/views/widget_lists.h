#pragma once
// Lists of widgets a paper part made and deletes again.
#include <QList>
#include <QPointer>

namespace provka {

// Deletes the widgets of `list` that still exist and empties it.
template <class Widget>
void deleteWidgets(QList<QPointer<Widget>> &list)
{
    for (const QPointer<Widget> &w : list)
        delete w.data();
    list.clear();
}

}  // namespace provka
