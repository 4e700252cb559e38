/*
 * Lets a test executable act as its own helper process. The parent relaunches its own binary with
 * a flag as first argument; the new process recognises the flag and hands the remaining arguments
 * to the child function. From there the child reports in lines on standard output, which the
 * parent reads until one has the wanted prefix.
 */
#include "support/childprocess.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QStandardPaths>
#include <cstdio>
#include <cstring>

namespace {
constexpr const char *childFlag = "--child";
}

namespace ChildProcess {

bool isChild(int argc, char **argv)
{
    return argc >= 2 && std::strcmp(argv[1], childFlag) == 0;
}

int run(int argc, char **argv, const Main &childMain)
{
    QCoreApplication app(argc, argv);
    QStandardPaths::setTestModeEnabled(true); // the user's own settings stay untouched
    // Drops the program's path and the flag: "test --child a b" gives the child [a, b].
    return childMain(app.arguments().mid(2));
}

std::unique_ptr<QProcess> start(const QStringList &args)
{
    auto child = std::make_unique<QProcess>();
    child->setProcessChannelMode(QProcess::SeparateChannels);
    child->start(QCoreApplication::applicationFilePath(), QStringList{QString::fromLatin1(childFlag)} + args);
    if (!child->waitForStarted(30000))
        return nullptr;
    return child;
}

QString waitForLine(QProcess &child, const QString &prefix, int timeoutMs, QStringList *seen)
{
    QDeadlineTimer deadline(timeoutMs);
    for (bool last = false;;) {
        while (child.canReadLine()) {
            // readLine keeps the closing '\n'; chopped(1) removes it.
            const QString line = QString::fromUtf8(child.readLine()).chopped(1);
            if (seen)
                seen->append(line);
            if (line.startsWith(prefix))
                return line;
        }
        if (last)
            return {};
        // Once the time is up or the child has ended, one last look at what
        // already arrived.
        last = deadline.hasExpired() || child.state() == QProcess::NotRunning;
        // The last look does not wait; earlier rounds wait at least 1 ms, whatever remains of the
        // time.
        child.waitForReadyRead(last ? 0 : int(qMax<qint64>(1, deadline.remainingTime())));
    }
}

void say(const QString &line)
{
    const QByteArray bytes = line.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    // Standard output to a pipe is buffered in blocks, so an unflushed line could leave the parent
    // waiting.
    std::fflush(stdout);
}

} // namespace ChildProcess
