#pragma once
// One tab's document: the address it was opened with and the tab's history
// list (caption and URL of the pages it showed, the newest last, at most
// ten).
#include <QList>
#include <QObject>
#include <QString>

namespace tavlo::gui {

struct HistoryEntry
{
    QString caption;
    QString url;
    bool operator==(const HistoryEntry &) const = default;
};

class CTavloDoc : public QObject
{
    Q_OBJECT
public:
    static constexpr int kMaxHistory = 10;

    explicit CTavloDoc(const QString &url, QObject *parent = nullptr) : QObject(parent), m_url(url) {}

    // The document path the tab was opened with ("about:attach" for a
    // pop-up's tab).
    QString url() const { return m_url; }
    const QList<HistoryEntry> &history() const { return m_history; }

    // A page the tab finished showing. The same address again moves its
    // entry to the end with the new caption; the oldest entry goes when
    // there would be more than ten. Pages of the browser itself (about:,
    // data: error pages) and empty addresses are not entries.
    void addHistory(const QString &caption, const QString &url);

    // Moves entry `index` to the end (it is being visited again) and returns
    // it; an empty entry when `index` is out of range.
    HistoryEntry visitHistory(int index);

private:
    QString m_url;
    QList<HistoryEntry> m_history;
};

}  // namespace tavlo::gui
