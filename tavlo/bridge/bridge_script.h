#pragma once
// The script put into every frame at document creation. It makes no request
// while the document is being created: the values that are the same for
// every frame and the rules that decide which names a frame gets come with
// the script itself (its configuration, written by PageBridge), and the
// browser is asked only when a page calls a function or first reads a value
// meant for trusted frames. It adds the query router (veskQuery,
// veskQueryCancel), tells its own tab when an editable field takes or loses
// the focus, and hands over the private-scheme addresses the frame
// navigates to.
#include <QByteArray>
#include <QString>

class QWebEngineScript;

namespace tavlo::bridge {

// `config`: the JSON object of PageBridge::scriptConfig().
QString bridgeScriptSource(const QByteArray &config);
QWebEngineScript bridgeScript(const QByteArray &config);

}  // namespace tavlo::bridge
