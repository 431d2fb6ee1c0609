/*
 * Keeps a tab's history free of duplicate addresses and ordered by last visit, so an index is
 * valid only until the next change.
 */
#include "tavlo/gui/tavlo_doc.h"

#include <QUrl>

namespace tavlo::gui {

void CTavloDoc::addHistory(const QString &caption, const QString &url)
{
    const QString scheme = QUrl(url).scheme().toLower();
    if (url.isEmpty() || scheme.isEmpty() || scheme == QLatin1String("about") || scheme == QLatin1String("data"))
        return;
    for (qsizetype i = 0; i < m_history.size(); ++i) {
        // One match is enough, as no address is ever in the list twice.
        if (m_history.at(i).url == url) {
            m_history.removeAt(i);
            break;
        }
    }
    m_history.append({caption.isEmpty() ? url : caption, url});
    while (m_history.size() > kMaxHistory)
        m_history.removeFirst();
}

HistoryEntry CTavloDoc::visitHistory(int index)
{
    if (index < 0 || index >= m_history.size())
        return {};
    // Visiting index 0 of A, B, C leaves B, C, A; the size stays the same, so the limit needs no
    // check.
    const HistoryEntry entry = m_history.takeAt(index);
    m_history.append(entry);
    return entry;
}

}  // namespace tavlo::gui
