#include "testing/gui_app.h"

#include "sendo/components/component_loader.h"
#include "testkit/app_object.h"

#include <gtest/gtest.h>

#include <QApplication>

namespace sendo::testing {

qrres::ComponentLibrary *startWindowTests(const char *name, const char *platform)
{
    if (!QApplication::instance())
        qputenv("QT_QPA_PLATFORM", platform);
    testkit::ensureApp<QApplication>(name);
    auto *library = new qrres::ComponentLibrary;
    QString why;
    if (!library->load(QString(), &why)) {
        ADD_FAILURE() << "the plugin cannot be loaded: " << why.toStdString();
        delete library;
        return nullptr;
    }
    library->initGuidModule(nullptr, 0);
    return library;
}

suite::PromptAnswer scriptedAnswer(const suite::PromptRequest &question, std::deque<suite::PromptAnswer> &answers)
{
    if (question.buttons == suite::PromptButtons::Ok)
        return suite::PromptAnswer::Ok;
    if (answers.empty())
        return suite::negativeAnswer(question.buttons);
    const suite::PromptAnswer a = answers.front();
    answers.pop_front();
    return a;
}

}  // namespace sendo::testing
