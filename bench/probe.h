#pragma once

// What every benchmark program shares: timestamps the runner can compare
// with its own clock, the first complete paint of a window, and peak memory.
#include <QCoreApplication>
#include <QEvent>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <functional>

namespace Probe {

// CLOCK_MONOTONIC in nanoseconds: the same clock the runner reads before it
// starts the process, so the difference is the time since process start.
qint64 now();
// Prints "MARK <name> <now>" on stdout at once.
void mark(const char *name);
// Prints "VALUE <name> <number>" on stdout at once.
void value(const char *name, double number);

// Peak resident set of this process (VmHWM), in KiB.
qint64 peakRssKiB();

// Sums the peak resident set (VmHWM) of this process and every process
// below it (the web engine's zygote, renderer and GPU helpers). Each
// process's own peak is kept across samples, so a helper that has already
// ended still counts. Shared pages count once per process: the figure is an
// upper bound of the tree's true peak.
class TreePeak
{
public:
    void sample();
    qint64 totalKiB() const;

private:
    QHash<int, qint64> m_peaks;
};

// The pages both web benchmarks open. Once the first page has loaded
// (mark page1), 300 ms later, mark click2 and `openSecond`; once that one has
// loaded (mark page2), report the process tree's peak and this process's,
// then quit. The tree is sampled every 100 ms from startSampling().
class TwoPages
{
public:
    explicit TwoPages(std::function<void()> openSecond);
    void startSampling();
    // Connect the view's load-finished signal here.
    void loaded(bool ok);
    int loads() const { return m_loads; }

private:
    std::function<void()> m_openSecond;
    TreePeak m_tree;
    QTimer m_sampler;
    int m_loads = 0;
};

// How long the event loop could not turn, from start() until stop(): a
// timer ticks every 10 ms and each tick's lateness past that adds up. What a
// person feels as a window that does not answer.
class Busy
{
public:
    Busy();
    void start();
    // Marks "warmed" and reports the milliseconds the loop was held, in
    // total (busy_ms) and at the longest (longest_busy_ms).
    void stopWarmedUp();

private:
    QTimer m_ticks;
    qint64 m_last = 0;
    double m_total = 0;
    double m_longest = 0;
};

// Calls `done` at the first loadFinished of `view`, a QWebEngineView reached
// through Qt's meta-object system only: the textbook's benchmark does not
// link the web engine, whose library the program loads by itself.
class LoadWatcher : public QObject
{
    Q_OBJECT

public:
    LoadWatcher(QObject *view, std::function<void()> done);

public slots:
    void finished(bool ok);

private:
    std::function<void()> m_done;
};

// Runs `after` once, right after the first event during which `window` got
// painted has been handled completely (the window and all its children drawn
// and flushed). Install before the window is shown.
class FirstPaint : public QObject
{
public:
    FirstPaint(QWidget *window, std::function<void()> after);
    // Called by the application's notify() around each event.
    static void before(QObject *receiver, QEvent *event);
    static void after(QObject *receiver, QEvent *event);

private:
    QPointer<QWidget> m_window;
    std::function<void()> m_after;
    int m_depth = 0;
    bool m_painted = false;
    bool m_done = false;
    static FirstPaint *s_active;
};

// An application class that reports every event to FirstPaint.
template <typename Base> class ProbedApplication : public Base
{
public:
    using Base::Base;
    bool notify(QObject *receiver, QEvent *event) override
    {
        FirstPaint::before(receiver, event);
        const bool result = Base::notify(receiver, event);
        FirstPaint::after(receiver, event);
        return result;
    }
};

} // namespace Probe
