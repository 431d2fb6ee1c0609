#pragma once
// The script put into every frame at document creation. It asks the browser
// (a synchronous request to the bridge scheme) which values and functions
// this frame gets, defines them on window with their attributes, and adds
// the query router (veskQuery, veskQueryCancel), the focus notification and
// the hand-over of private-scheme addresses the frame navigates to.
#include <QString>

class QWebEngineScript;

namespace tavlo::bridge {

QString bridgeScriptSource();
QWebEngineScript bridgeScript();

}  // namespace tavlo::bridge
