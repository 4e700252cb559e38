#pragma once

#include <QByteArray>
#include <QProcess>
#include <QStringList>
#include <functional>
#include <memory>

// A test executable can be its own helper process: started with
// "--child <args...>" it runs a child function of the test instead of the
// test cases. Children talk to the test through lines on standard output.
namespace ChildProcess {

using Main = std::function<int(const QStringList &args)>;

bool isChild(int argc, char **argv);
// Runs `childMain` under a QCoreApplication with the arguments after "--child".
int run(int argc, char **argv, const Main &childMain);

// Starts this executable as a child with `args`; null when it cannot start.
std::unique_ptr<QProcess> start(const QStringList &args);
// Waits for a whole line from the child that starts with `prefix` and
// answers it; an empty text when the child ended or `timeoutMs` passed first.
// Lines read on the way are appended to `seen` when given.
QString waitForLine(QProcess &child, const QString &prefix, int timeoutMs = 30000, QStringList *seen = nullptr);
// Writes one line to the child's standard output, at once (for children).
void say(const QString &line);

} // namespace ChildProcess

// Like QTEST_MAIN, with the child mode in front.
#define TEXTBOOK_TEST_MAIN_WITH_CHILD(TestObject, childMain)                                                                               \
    int main(int argc, char *argv[])                                                                                                       \
    {                                                                                                                                      \
        if (ChildProcess::isChild(argc, argv))                                                                                             \
            return ChildProcess::run(argc, argv, childMain);                                                                               \
        Startup::prepareApplication();                                                                                                     \
        QApplication app(argc, argv);                                                                                                      \
        app.setAttribute(Qt::AA_Use96Dpi, true);                                                                                           \
        TestObject tc;                                                                                                                     \
        QTEST_SET_MAIN_SOURCE_PATH                                                                                                         \
        return QTest::qExec(&tc, argc, argv);                                                                                              \
    }
