#pragma once
// Lists of widgets a paper part made and deletes again.
#include <QList>
#include <QPointer>

#include <array>
#include <cstddef>

namespace provka {

// Deletes the widgets of `list` that still exist and empties it.
template <class Widget>
void deleteWidgets(QList<QPointer<Widget>> &list)
{
    for (const QPointer<Widget> &w : list)
        delete w.data();
    list.clear();
}

// The same for each list of `lists`.
template <class Widget, std::size_t N>
void deleteWidgets(std::array<QList<QPointer<Widget>>, N> &lists)
{
    for (QList<QPointer<Widget>> &list : lists)
        deleteWidgets(list);
}

}  // namespace provka
