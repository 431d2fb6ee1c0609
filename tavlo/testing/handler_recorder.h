#pragma once
// A window for the handler's messages in tests: keeps every message it
// gets; as the main frame it also makes the pages of pop-ups.
#include "tavlo/engine/handler_messages.h"

#include <QList>
#include <QObject>

#include <functional>

namespace tavlo::testing {

class HandlerRecorder : public QObject, public tavlo::engine::HandlerWindow, public tavlo::engine::PopupHost
{
public:
    QList<tavlo::engine::HandlerMessage> messages;
    std::function<QWebEnginePage *()> popup;

    void handleMessage(const tavlo::engine::HandlerMessage &m) override { messages << m; }
    QWebEnginePage *popupRequest() override { return popup ? popup() : nullptr; }

    QList<tavlo::engine::HandlerMessage> of(tavlo::engine::HandlerMessageId id) const
    {
        QList<tavlo::engine::HandlerMessage> out;
        for (const auto &m : messages)
            if (m.id == id)
                out << m;
        return out;
    }
    bool has(tavlo::engine::HandlerMessageId id, const QString &text) const
    {
        for (const auto &m : messages)
            if (m.id == id && m.text == text)
                return true;
        return false;
    }
};

}  // namespace tavlo::testing
