#include "testing/gui_app.h"

#include "sendo/components/component_loader.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QByteArray>

namespace sendo::testing {

qrres::ComponentLibrary *startWindowTests(const char *name, const char *platform)
{
    if (!QApplication::instance()) {
        qputenv("QT_QPA_PLATFORM", platform);
        // Qt keeps argv for the life of the application.
        static QByteArray program;
        static int argc = 1;
        static char *argv[2] = {nullptr, nullptr};
        program = name;
        argv[0] = program.data();
        new QApplication(argc, argv);
    }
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
