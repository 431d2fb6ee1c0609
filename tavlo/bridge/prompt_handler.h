#pragma once
// The browser side of the query router: answers "queryVersion",
// "queryDeviceId" (trusted frames only: the device code is a fingerprint of
// the learner's computer) and "requestQuit" (the academy's own pages only).
// Any other request is not handled and reaches the page's onFailure.
#include <QString>

#include <functional>
#include <optional>

namespace tavlo::bridge {

struct QueryFrame
{
    bool trusted = false;  // passes the trust rule (origin and document)
    bool academy = false;  // the trusted domain or below it
};

struct QueryAnswer
{
    bool handled = false;
    QString response;  // when handled
};

class PromptHandler
{
public:
    // `quit` is told of each granted "requestQuit" (PageBridge then lets the
    // asking tab close its window).
    explicit PromptHandler(std::function<void()> quit) : m_quit(std::move(quit)) {}

    QueryAnswer onQuery(const QString &request, const QueryFrame &frame) const;

private:
    std::function<void()> m_quit;
};

}  // namespace tavlo::bridge
