// A small window for the accessibility bus's own test: a named button, a
// check box, a line edit with a name and one without, in this tab order.
// Prints "shown" once its window is mapped. With --busy a label below them
// changes its text every millisecond: the toolkit announces each change on
// the accessibility bus while a client reads.
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

#include <cstdio>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("无障碍测试"));
    auto *layout = new QVBoxLayout(&window);
    auto *button = new QPushButton(QStringLiteral("确定"), &window);
    button->setAccessibleDescription(QStringLiteral("提交表单"));
    auto *check = new QCheckBox(QStringLiteral("记住我"), &window);
    auto *named = new QLineEdit(&window);
    named->setAccessibleName(QStringLiteral("姓名"));
    auto *unnamed = new QLineEdit(&window);
    for (QWidget *w : {static_cast<QWidget *>(button), static_cast<QWidget *>(check), static_cast<QWidget *>(named),
                       static_cast<QWidget *>(unnamed)})
        layout->addWidget(w);
    if (app.arguments().contains(QStringLiteral("--busy"))) {
        auto *label = new QLabel(QStringLiteral("计数 0"), &window);
        layout->addWidget(label);
        auto *ticks = new QTimer(&app);
        QObject::connect(ticks, &QTimer::timeout, label, [label] {
            static int n = 0;
            label->setText(QStringLiteral("计数 %1").arg(++n));
        });
        ticks->start(1);
    }
    QObject::connect(button, &QPushButton::clicked, &app, [] {
        std::printf("pressed\n");
        std::fflush(stdout);
    });
    window.resize(400, 300);
    window.show();
    button->setFocus();
    QTimer::singleShot(0, &app, [] {
        std::printf("shown\n");
        std::fflush(stdout);
    });
    return app.exec();
}
