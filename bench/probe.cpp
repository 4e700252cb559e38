/*
 * Takes the benchmarks' measurements and prints them as MARK and VALUE lines on stdout. Marks and
 * lateness sums read the same monotonic clock. Memory figures come from text files under /proc,
 * read anew at each sample and merged into a map of peaks by pid. The rest is driven by Qt's event
 * loop: timers and load signals advance the two-page run, and paired calls around event delivery
 * find the end of the first paint.
 */
#include "probe.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QMetaMethod>
#include <algorithm>
#include <cstdio>
#include <ctime>

namespace Probe {

qint64 now()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    // Widened before the multiplication, so the product is 64-bit whatever the width of tv_sec.
    return qint64(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

void mark(const char *name)
{
    std::printf("MARK %s %lld\n", name, static_cast<long long>(now()));
    // Stdout into a pipe is block-buffered: without the flush the line would wait in the buffer.
    std::fflush(stdout);
}

void value(const char *name, double number)
{
    std::printf("VALUE %s %.3f\n", name, number);
    std::fflush(stdout);
}

TwoPages::TwoPages(std::function<void()> openSecond)
    : m_openSecond(std::move(openSecond))
{
    QObject::connect(&m_sampler, &QTimer::timeout, [this] { m_tree.sample(); });
}

void TwoPages::startSampling()
{
    m_sampler.start(100);
}

void TwoPages::loaded(bool ok)
{
    if (!ok)
        std::fprintf(stderr, "page failed to load\n");
    // A failed load counts too, so the sequence still advances.
    mark(++m_loads == 1 ? "page1" : "page2");
    if (m_loads == 1) {
        QTimer::singleShot(300, [this] {
            mark("click2");
            m_openSecond();
        });
        return;
    }
    QTimer::singleShot(0, [this] {
        // Catches growth since the last timer tick, so it has to come before the total is read.
        m_tree.sample();
        value("tree_rss_kib", double(m_tree.totalKiB()));
        value("rss_kib", double(peakRssKiB()));
        QCoreApplication::quit();
    });
}

Busy::Busy()
{
    m_ticks.setTimerType(Qt::PreciseTimer);
    m_ticks.setInterval(10);
    QObject::connect(&m_ticks, &QTimer::timeout, [this] {
        const qint64 now = Probe::now();
        // A tick 35 ms after the previous one is 25 ms late. An early tick gives a negative value
        // and is dropped, so it cannot offset a late one.
        const double late = double(now - m_last) / 1e6 - m_ticks.interval();
        if (late > 0) {
            m_total += late;
            m_longest = std::max(m_longest, late);
        }
        m_last = now;
    });
}

void Busy::start()
{
    // Set before the timer runs, so the first tick measures from here and not from zero.
    m_last = now();
    m_ticks.start();
}

void Busy::stopWarmedUp()
{
    mark("warmed");
    m_ticks.stop();
    // The stretch since the last tick counts too.
    const double late = double(now() - m_last) / 1e6 - m_ticks.interval();
    if (late > 0) {
        m_total += late;
        m_longest = std::max(m_longest, late);
    }
    value("busy_ms", m_total);
    value("longest_busy_ms", m_longest);
}

LoadWatcher::LoadWatcher(QObject *view, std::function<void()> done)
    : QObject(view)
    , m_done(std::move(done))
{
    const QMetaObject *meta = view->metaObject();
    const int signal = meta->indexOfSignal("loadFinished(bool)");
    const int slot = metaObject()->indexOfSlot("finished(bool)");
    // Joined by method index at run time; a view without this signal ends the program here.
    if (signal < 0 || !QObject::connect(view, meta->method(signal), this, metaObject()->method(slot)))
        qFatal("cannot watch the view's loading");
}

void LoadWatcher::finished(bool)
{
    if (m_done) {
        // Emptied before the call, so a load finishing while done() runs finds nothing to call
        // again.
        auto done = std::move(m_done);
        m_done = nullptr;
        done();
    }
}

namespace {

// A field "Name:   123 kB" of /proc/<pid>/status, in KiB; -1 if missing.
qint64 statusKiB(const QString &pid, const char *field)
{
    QFile file(QStringLiteral("/proc/%1/status").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray key = QByteArray(field) + ':';
    for (const QByteArray &line : file.readAll().split('\n')) {
        // "VmHWM:   1234 kB" is cut and trimmed to "1234 kB", whose first piece gives 1234.
        if (line.startsWith(key))
            return line.mid(key.size()).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

// Parent pid from /proc/<pid>/stat; the command name in parentheses may hold
// spaces, so the fields are counted after its closing parenthesis.
int parentOf(const QString &pid)
{
    QFile file(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray text = file.readAll();
    // The last one, as the name may itself hold a parenthesis: "42 (a) b) S 7 1" leaves "S 7 1",
    // and field 1 is the parent, 7.
    const int close = text.lastIndexOf(')');
    if (close < 0)
        return -1;
    const QList<QByteArray> fields = text.mid(close + 2).split(' ');
    return fields.size() > 1 ? fields.at(1).toInt() : -1;
}

} // namespace

qint64 peakRssKiB()
{
    return statusKiB(QStringLiteral("self"), "VmHWM");
}

void TreePeak::sample()
{
    const int self = int(QCoreApplication::applicationPid());
    QHash<int, int> parents;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &entry : entries) {
        bool ok = false;
        const int pid = entry.toInt(&ok);
        if (ok)
            parents.insert(pid, parentOf(entry));
    }
    for (auto it = parents.cbegin(); it != parents.cend(); ++it) {
        int pid = it.key();
        // Climbs the snapshot towards this process: with self 100, pid 130 under 120 under 100 is
        // counted. A parent missing from the snapshot gives -1 and ends the climb.
        while (pid > 1 && pid != self)
            pid = parents.value(pid, -1);
        if (pid != self)
            continue;
        const qint64 peak = statusKiB(QString::number(it.key()), "VmHWM");
        // An unreadable status gives -1, which is not above the default 0 and so is not stored.
        if (peak > m_peaks.value(it.key(), 0))
            m_peaks.insert(it.key(), peak);
    }
}

qint64 TreePeak::totalKiB() const
{
    qint64 total = 0;
    for (qint64 peak : m_peaks)
        total += peak;
    return total;
}

FirstPaint *FirstPaint::s_active = nullptr;

FirstPaint::FirstPaint(QWidget *window, std::function<void()> after)
    : QObject(window)
    , m_window(window)
    , m_after(std::move(after))
{
    s_active = this;
}

void FirstPaint::before(QObject *receiver, QEvent *event)
{
    FirstPaint *self = s_active;
    if (!self || self->m_done)
        return;
    // Events nest: a paint delivered inside another event runs at depth 2, and only the return to
    // 0 ends the frame.
    ++self->m_depth;
    if (receiver == self->m_window && event->type() == QEvent::Paint)
        self->m_painted = true;
}

void FirstPaint::after(QObject *receiver, QEvent *event)
{
    FirstPaint *self = s_active;
    if (!self || self->m_done)
        return;
    // The outermost event that contained the window's paint is over: the
    // whole frame is drawn and flushed.
    if (--self->m_depth == 0 && self->m_painted) {
        // Closed before the callback runs, so events it delivers itself cannot trigger it again.
        self->m_done = true;
        s_active = nullptr;
        if (qEnvironmentVariableIsSet("BENCH_VERBOSE"))
            std::fprintf(stderr, "first paint ends with event %d to %s\n", int(event->type()), receiver->metaObject()->className());
        self->m_after();
    }
}

} // namespace Probe
