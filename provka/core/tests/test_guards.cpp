// The exception handler's texts, machine identity fallbacks and key rules.
#include "provka/core/app_exception.h"
#include "provka/core/key_guard.h"
#include "provka/core/launch.h"
#include "provka/core/machine_info.h"

#include <QRegularExpression>
#include <gtest/gtest.h>

using namespace provka;

TEST(AppException, HandlerShowsTheTextAfterTheFirstBar)
{
    struct Row {
        QString type, info;
        QString shown;  // null: nothing shown
    };
    // A type from -5 to 1 shows the part between the first bar and the next one, so "INFO|a|b"
    // gives "a". Text without a bar, or a type that is not a number, gives the generic text.
    const Row rows[] = {
        {"-3", derror::k0002, "系统与服务器通信错误，请稍候再试！如果处于提交状态，请再次登录系统，确认是否提交成功！"},
        {"1", "INFO|a|b", "a"},
        {"-5", "DERROR_0001|", ""},
        {"0", "日志状态同步异常", derror::kGenericText},   // no bar
        {"x", "E|text", derror::kGenericText},            // type not a number
        {"2", "E|text", QString()},                       // outside -5..1: nothing shown
        {"-6", "E|text", QString()},
    };
    for (const Row &r : rows) {
        const TAppException e(r.type, r.info);
        const QString shown = appExceptionMessage(&e);
        // Qt treats a null and an empty QString as equal, so the comparison below cannot tell
        // "show nothing" from "show an empty message", as for DERROR_0001. This check can.
        EXPECT_EQ(shown.isNull(), r.shown.isNull()) << r.type.toStdString();
        EXPECT_EQ(shown, r.shown) << r.type.toStdString();
    }
    // An exception of another type gets the generic text; its own message is not split at the bar.
    const std::runtime_error other("boom|x");
    EXPECT_EQ(appExceptionMessage(&other), derror::kGenericText);
}

TEST(MachineInfo, EachPartFallsBackOnItsOwn)
{
    // Each part comes from a replaceable function, so the test can fix the values or make any of
    // them fail.
    MachineInfoSources all{[] { return std::optional<QByteArray>(QByteArray::fromHex("a1b2c3d4e5f6")); },
                           [] { return std::optional<quint32>(0x1A2B3C4D); },
                           [] { return std::optional<QString>("BFEBFBFF000906EA"); },
                           [] { return std::optional<QString>("10.1.2.3"); }};
    // The parts are joined with "*". The MAC is upper-case hex and the volume serial is split into
    // two groups of four, so 0x1A2B3C4D becomes 1A2B_3C4D.
    EXPECT_EQ(machineInfo(all), QStringLiteral("A1B2C3D4E5F6*1A2B_3C4D*BFEBFBFF000906EA*10.1.2.3"));

    MachineInfoSources none{[] { return std::optional<QByteArray>(); }, [] { return std::optional<quint32>(); },
                            [] { return std::optional<QString>(); }, [] { return std::optional<QString>(); }};
    // A missing value has its own stand-by for each part: nothing for the MAC and the address,
    // zeros for the serial, "error" for the processor.
    EXPECT_EQ(machineInfo(none), QStringLiteral("*0000_0000*error*"));

    MachineInfoSources failing = all;
    failing.mac = []() -> std::optional<QByteArray> { throw std::runtime_error("no adapter"); };
    failing.volumeSerial = []() -> std::optional<quint32> { throw std::runtime_error("no volume"); };
    failing.processorId = []() -> std::optional<QString> { throw std::runtime_error("no cpu"); };
    failing.localIp = []() -> std::optional<QString> { throw std::runtime_error("no ip"); };
    // A source that throws must not stop the others. The serial shows the difference: no value
    // gives 0000_0000, but an exception leaves the part empty.
    EXPECT_EQ(machineInfo(failing), QStringLiteral("**error*"));

    // This machine: four parts in the expected shapes.
    const QStringList parts = machineInfo().split('*');
    // Ends the test on a wrong count, because the lines below index into the list.
    ASSERT_EQ(parts.size(), 4);
    EXPECT_TRUE(QRegularExpression("^([0-9A-F]{12})?$").match(parts[0]).hasMatch()) << parts[0].toStdString();
    EXPECT_TRUE(QRegularExpression("^[0-9A-F]{4}_[0-9A-F]{4}$").match(parts[1]).hasMatch());
    EXPECT_TRUE(QRegularExpression("^([0-9A-F]{16}|error)$").match(parts[2]).hasMatch());
}

TEST(KeyGuard, ModifierStatesAndFunctionKeys)
{
    struct Row {
        bool shift, ctrl, alt;
        int state;
        bool starts;
    } rows[] = {
        {false, true, true, 6, true},  {true, true, false, 5, true}, {true, true, true, 7, false},
        {false, true, false, 4, false}, {true, false, true, 3, false}, {false, false, false, 0, false},
    };
    // Shift counts 1, Alt 2 and Ctrl 4, so Ctrl+Alt gives 6 and Ctrl+Shift gives 5. Those two
    // states start the timer; holding all three keys gives 7 and does not.
    for (const Row &r : rows) {
        EXPECT_EQ(modifierState(r.shift, r.ctrl, r.alt), r.state);
        EXPECT_EQ(startsTaskManagerTimer(r.state), r.starts) << r.state;
    }
    // Both ends of the swallowed range and the first key beyond it.
    EXPECT_TRUE(isSwallowedFunctionKey(Qt::Key_F1));
    EXPECT_TRUE(isSwallowedFunctionKey(Qt::Key_F12));
    EXPECT_FALSE(isSwallowedFunctionKey(Qt::Key_F13));
    EXPECT_FALSE(isSwallowedFunctionKey(Qt::Key_Escape));
}

// In a Wayland session the guard reaches only X11 windows; what it cannot
// do is said in the log, once, however often the timer runs it.
TEST(KeyGuard, WaylandSessionTellsTheLogWhatTheTaskManagerGuardCannotReach)
{
    // Static, because a message handler is a plain function pointer and the lambda therefore
    // cannot capture a local.
    static QStringList logged;
    qputenv("WAYLAND_DISPLAY", "wayland-of-this-test");
    // Without DISPLAY there is no X server to reach, which leads to the "no X11 display" part of
    // the message.
    qunsetenv("DISPLAY");
    const QtMessageHandler previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext &c, const QString &m) {
        if (QLatin1String(c.category) == QLatin1String("provka.exam"))
            logged << m;
    });
    EXPECT_FALSE(closeTaskManager());
    // The second run stands for the timer firing again; it must add no line to the log.
    EXPECT_FALSE(closeTaskManager());
    // Restored before the checks, since a failing ASSERT leaves the function and the handler would
    // stay installed.
    qInstallMessageHandler(previous);
    qunsetenv("WAYLAND_DISPLAY");
    ASSERT_EQ(logged.size(), 1) << logged.join('\n').toStdString();
    EXPECT_TRUE(logged[0].contains(QStringLiteral("Wayland window of that title stays open"))) << logged[0].toStdString();
    EXPECT_TRUE(logged[0].contains(kTaskManagerTitle));
    EXPECT_TRUE(logged[0].contains(QStringLiteral("no X11 display")));
}

TEST(Launch, SplitDropsPrefixAndLastCharacter)
{
    struct Row {
        QString text;
        QStringList fields;
    } rows[] = {
        {"provka://a|b|c|d/", {"a", "b", "c", "d"}},
        {"Provka://a|b|c|d", {"a", "b", "c", ""}},   // the last character always goes
        {"PROVKA://a||c|host:8080/", {"a", "", "c", "host:8080"}},
        {"provka://a|b|c/", {"a", "b", "c"}},
        {"provka://a|b|c|d|e/", {"a", "b", "c", "d", "e"}},
        {"", {""}},
    };
    for (const Row &r : rows)
        EXPECT_EQ(splitLaunchText(r.text), r.fields) << r.text.toStdString();
}
