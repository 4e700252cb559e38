// A classroom on one course on a PostgreSQL server: STUDENTS students at
// once, each a thread with a connection of its own under a login role of its
// own (in textbook_student), while a teacher adds an entry every second.
//
//   bench_classroom SOCKET_DIR PORT DATABASE STUDENTS
//
// The database holds a published course; the cluster's superuser
// (textbook_admin, local trust) makes the roles. Each student, released
// together with the others:
//   open   connects as the program does (data/connection), listens on the
//          course's channel, reads the three categories and the settings
//          (data/dataset) and the list of pages with their hashes
//   page   x20: one page's bytes by path, checked against its hash (an
//          empty cache: every page comes from the server)
//   test   its result sent, then sent again as after an answer lost with
//          the connection: the key keeps it to one row
// then stays open, hearing the teacher's changes, until 4 s after the last.
// The teacher stops once every student is done and 5 changes were made.
//
// Printed as VALUE lines: steps per second (all steps of all students over
// the time from the release to the last student done), p50 and p95 of each
// step, errors, results lost or doubled (rows counted by key afterwards),
// the teacher's changes not heard, the time from a change sent to its
// notice heard (p50, p95), and the CPU time of the students' server
// processes, from their start to the student's end (/proc/PID/schedstat: the
// server runs on this machine; nothing else the server does is counted).
#include "data/connection.h"
#include "data/dataset.h"
#include "data/errors.h"
#include "data/serverschema.h"
#include "probe.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QEventLoop>
#include <QFile>
#include <QMutex>
#include <QSemaphore>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>
#include <QTimer>
#include <QUrl>
#include <QUuid>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <memory>
#include <vector>

namespace {

constexpr int pagesRead = 20;
constexpr int minimumChanges = 5;
constexpr qint64 changeEveryNs = 1'000'000'000;
constexpr qint64 heardWithinNs = 4'000'000'000;

QString socketDir, database;
int port = 0;

QString uriAs(const QString &role)
{
    return QStringLiteral("postgresql://%1@/%2?host=%3&port=%4")
        .arg(QString::fromUtf8(QUrl::toPercentEncoding(role)), QString::fromUtf8(QUrl::toPercentEncoding(database)),
             QString::fromUtf8(QUrl::toPercentEncoding(socketDir)), QString::number(port));
}

QString quoted(const QString &identifier)
{
    QString inner = identifier;
    inner.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + inner + QLatin1Char('"');
}

QSqlQuery sql(const Connection &connection, const QString &statement, const QVariantList &values = {})
{
    QSqlQuery query(connection.database());
    query.setForwardOnly(true);
    bool ran = values.isEmpty() ? query.exec(statement) : query.prepare(statement);
    if (!values.isEmpty()) {
        for (const QVariant &value : values)
            query.addBindValue(value);
        ran = ran && query.exec();
    }
    if (!ran)
        connection.fail(connection.name(), query.lastError());
    return query;
}

double msBetween(qint64 from, qint64 to)
{
    return double(to - from) / 1e6;
}

// The value below which `share` of the samples lie (nearest rank).
double percentile(std::vector<double> samples, double share)
{
    if (samples.empty())
        return 0;
    std::sort(samples.begin(), samples.end());
    const size_t rank = size_t(std::max(1.0, std::ceil(share * double(samples.size()))));
    return samples[std::min(rank, samples.size()) - 1];
}

// Nanoseconds a process has run on a CPU; -1 when it cannot be read.
qint64 cpuNs(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/schedstat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    return stat.readAll().split(' ').value(0).toLongLong();
}

struct Shared
{
    QSemaphore release;
    std::atomic<int> done{0};
    std::atomic<qint64> stopAt{std::numeric_limits<qint64>::max()};
    QString runKey;
};

class Student : public QThread
{
public:
    Student(Shared &shared, int number)
        : m_shared(shared)
        , m_number(number)
        , m_role(QStringLiteral("bench_student_%1").arg(number))
    {
    }

    QString role() const { return m_role; }
    QString key() const { return m_shared.runKey + QLatin1Char('-') + m_role; }

    std::vector<double> open, pages, tests; // ms
    std::vector<qint64> heard;              // the teacher's notices, in order
    qint64 listening = 0;                   // when LISTEN had been sent
    int errors = 0;
    int steps = 0;
    QString firstError;
    qint64 serverCpuNs = -1; // of the student's server process

protected:
    void run() override
    {
        m_shared.release.acquire();
        try {
            session();
        } catch (const Error &error) {
            failed(error.message());
        }
        m_shared.done.fetch_add(1);
        // Its server process, for its CPU time once the student is done.
        qint64 backend = 0;
        try {
            if (m_connection && m_connection->isOpen()) {
                QSqlQuery query = sql(*m_connection, QStringLiteral("SELECT pg_backend_pid()"));
                backend = query.next() ? query.value(0).toLongLong() : 0;
            }
        } catch (const Error &error) {
            failed(error.message());
        }
        // Open, as the program stays open, until the teacher's last change
        // has had its time to arrive.
        QEventLoop loop;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
            if (Probe::now() >= m_shared.stopAt.load())
                loop.quit();
        });
        poll.start(20);
        loop.exec();
        if (backend)
            serverCpuNs = cpuNs(backend);
        m_connection.reset();
    }

private:
    void failed(const QString &text)
    {
        if (++errors == 1)
            firstError = text;
    }

    void session()
    {
        qint64 start = Probe::now();
        m_connection = std::make_unique<Connection>(QStringLiteral("student-%1").arg(m_number), uriAs(m_role));
        m_connection->open();
        QSqlDriver *driver = m_connection->database().driver();
        QObject::connect(driver, &QSqlDriver::notification, driver, [this](const QString &name, QSqlDriver::NotificationSource, const QVariant &payload) {
            if (name == QLatin1String(ServerSchema::courseChannel) && payload.toString() == QLatin1String("files"))
                heard.push_back(Probe::now());
        });
        if (!driver->subscribeToNotification(QString::fromLatin1(ServerSchema::courseChannel)))
            failed(QStringLiteral("LISTEN failed"));
        listening = Probe::now();
        // What the program reads at start: the three categories and the
        // settings, then the pages' list.
        std::vector<std::unique_ptr<Dataset>> datasets;
        for (int code = 1; code <= 3; ++code)
            datasets.push_back(std::make_unique<Dataset>(QStringLiteral("category%1").arg(code), m_connection.get(), QStringLiteral("files"),
                                                         QStringLiteral("type = '%1'").arg(code)));
        datasets.push_back(std::make_unique<Dataset>(QStringLiteral("setup"), m_connection.get(), QStringLiteral("setup"), QString()));
        for (auto &dataset : datasets)
            dataset->open();
        QStringList paths, hashes;
        QSqlQuery list = sql(*m_connection, QStringLiteral("SELECT path, hash FROM pages"));
        while (list.next()) {
            paths << list.value(0).toString();
            hashes << list.value(1).toString();
        }
        if (paths.isEmpty())
            throw Error(QStringLiteral("the course has no pages"));
        step(open, start);

        for (int i = 0; i < pagesRead; ++i) {
            start = Probe::now();
            const int page = (m_number + i) % paths.size();
            QSqlQuery one = sql(*m_connection, QStringLiteral("SELECT bytes FROM pages WHERE path = ?"), {paths.at(page)});
            if (!one.next())
                failed(QStringLiteral("page %1 not found").arg(paths.at(page)));
            else if (QCryptographicHash::hash(one.value(0).toByteArray(), QCryptographicHash::Sha256).toHex() != hashes.at(page).toLatin1())
                failed(QStringLiteral("page %1 does not match its hash").arg(paths.at(page)));
            step(pages, start);
        }

        start = Probe::now();
        const QString insert = QStringLiteral(
            "INSERT INTO results (student_name, test, title, points, total, percent, answers, taken, key)"
            " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?) ON CONFLICT (key) DO NOTHING");
        const QVariantList values{QStringLiteral("Ученик %1").arg(m_number), QStringLiteral("tests/test1.gift"), QStringLiteral("Тест"),
                                  4.5, 5, 90, QStringLiteral("[]"), QDateTime::currentDateTimeUtc(), key()};
        if (sql(*m_connection, insert, values).numRowsAffected() != 1)
            failed(QStringLiteral("the result was not stored"));
        if (sql(*m_connection, insert, values).numRowsAffected() != 0)
            failed(QStringLiteral("the result sent again was stored again"));
        step(tests, start);
    }

    // A step done: its time, then whatever arrived meanwhile.
    void step(std::vector<double> &times, qint64 start)
    {
        times.push_back(msBetween(start, Probe::now()));
        ++steps;
        QCoreApplication::processEvents();
    }

    Shared &m_shared;
    int m_number;
    QString m_role;
    std::unique_ptr<Connection> m_connection;
};

class Teacher : public QThread
{
public:
    explicit Teacher(Shared &shared, int students)
        : m_shared(shared)
        , m_students(students)
    {
    }

    std::vector<qint64> sent;
    QString error;

protected:
    void run() override
    {
        try {
            Connection connection(QStringLiteral("teacher"), uriAs(QStringLiteral("bench_teacher")));
            connection.open();
            qint64 next = Probe::now() + changeEveryNs;
            while (int(sent.size()) < minimumChanges || m_shared.done.load() < m_students) {
                QThread::usleep(std::max<qint64>(0, next - Probe::now()) / 1000);
                next += changeEveryNs;
                sent.push_back(Probe::now());
                sql(connection, QStringLiteral("INSERT INTO files (title, filename, type) VALUES (?, ?, 1)"),
                    {QStringLiteral("Новая тема %1").arg(sent.size()), QStringLiteral("lectures/lecture1.html")});
            }
        } catch (const Error &failure) {
            error = failure.message();
        }
        m_shared.stopAt = (sent.empty() ? Probe::now() : sent.back()) + heardWithinNs;
    }

private:
    Shared &m_shared;
    int m_students;
};

void makeRole(const Connection &admin, const QString &name, const char *group)
{
    if (!sql(admin, QStringLiteral("SELECT 1 FROM pg_roles WHERE rolname = ?"), {name}).next())
        sql(admin, QStringLiteral("CREATE ROLE %1 LOGIN IN ROLE %2").arg(quoted(name), quoted(QString::fromLatin1(group))));
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    if (argc < 5)
        qFatal("usage: bench_classroom SOCKET_DIR PORT DATABASE STUDENTS");
    socketDir = QString::fromLocal8Bit(argv[1]);
    port = atoi(argv[2]);
    database = QString::fromLocal8Bit(argv[3]);
    const int count = atoi(argv[4]);

    Shared shared;
    shared.runKey = QUuid::createUuid().toString(QUuid::WithoutBraces);
    std::vector<std::unique_ptr<Student>> students;
    for (int i = 1; i <= count; ++i)
        students.push_back(std::make_unique<Student>(shared, i));
    double pageBytes = 0;
    {
        Connection admin(QStringLiteral("admin"), uriAs(QStringLiteral("textbook_admin")));
        admin.open();
        makeRole(admin, QStringLiteral("bench_teacher"), ServerSchema::teacherRole);
        for (auto &student : students)
            makeRole(admin, student->role(), ServerSchema::studentRole);
        QSqlQuery size = sql(admin, QStringLiteral("SELECT avg(length(bytes)) FROM pages"));
        size.next();
        pageBytes = size.value(0).toDouble();
    }
    Teacher teacher(shared, count);
    for (auto &student : students)
        student->start();
    const qint64 released = Probe::now();
    shared.release.release(count);
    teacher.start();
    qint64 lastDone = 0;
    while (shared.done.load() < count)
        QThread::msleep(1);
    lastDone = Probe::now();
    teacher.wait();
    for (auto &student : students)
        student->wait();

    std::vector<double> open, pages, tests, reach;
    int errors = 0, steps = 0, unheard = 0;
    qint64 serverCpuNs = 0;
    bool serverCpuKnown = true;
    for (auto &student : students) {
        open.insert(open.end(), student->open.begin(), student->open.end());
        pages.insert(pages.end(), student->pages.begin(), student->pages.end());
        tests.insert(tests.end(), student->tests.begin(), student->tests.end());
        errors += student->errors;
        steps += student->steps;
        serverCpuKnown = serverCpuKnown && student->serverCpuNs >= 0;
        serverCpuNs += student->serverCpuNs;
        if (!student->firstError.isEmpty())
            fprintf(stderr, "%s: %s\n", qPrintable(student->role()), qPrintable(student->firstError));
        // Notices are heard in the order the changes were made, and every
        // change made once the student listens is heard: the last ones.
        const auto &sent = teacher.sent;
        const size_t expected = size_t(std::count_if(sent.begin(), sent.end(), [&](qint64 at) { return at > student->listening; }));
        if (student->heard.size() > sent.size()) {
            ++errors;
            fprintf(stderr, "%s heard %zu notices of %zu changes\n", qPrintable(student->role()), student->heard.size(), sent.size());
            continue;
        }
        unheard += int(expected > student->heard.size() ? expected - student->heard.size() : 0);
        const size_t first = sent.size() - student->heard.size();
        for (size_t i = 0; i < student->heard.size(); ++i)
            reach.push_back(msBetween(sent[first + i], student->heard[i]));
    }
    if (!teacher.error.isEmpty()) {
        ++errors;
        fprintf(stderr, "teacher: %s\n", qPrintable(teacher.error));
    }
    students.clear();

    // Every student's result exactly once.
    int lost = 0, doubled = 0;
    {
        Connection admin(QStringLiteral("admin"), uriAs(QStringLiteral("textbook_admin")));
        admin.open();
        QSqlQuery rows = sql(admin, QStringLiteral("SELECT count(*) FILTER (WHERE n > 1), count(*) FROM"
                                                   " (SELECT count(*) AS n FROM results WHERE key LIKE ? GROUP BY key) AS keys"),
                             {shared.runKey + QStringLiteral("-%")});
        rows.next();
        doubled = rows.value(0).toInt();
        lost = count - rows.value(1).toInt();
    }

    Probe::value("students", count);
    Probe::value("steps_per_s", steps / (msBetween(released, lastDone) / 1000.0));
    Probe::value("open_p50_ms", percentile(open, 0.5));
    Probe::value("open_p95_ms", percentile(open, 0.95));
    Probe::value("page_p50_ms", percentile(pages, 0.5));
    Probe::value("page_p95_ms", percentile(pages, 0.95));
    Probe::value("test_p50_ms", percentile(tests, 0.5));
    Probe::value("test_p95_ms", percentile(tests, 0.95));
    Probe::value("errors", errors);
    Probe::value("lost", lost);
    Probe::value("doubled", doubled);
    Probe::value("changes", double(teacher.sent.size()));
    Probe::value("unheard", unheard);
    Probe::value("reach_p50_ms", percentile(reach, 0.5));
    Probe::value("reach_p95_ms", percentile(reach, 0.95));
    Probe::value("page_kib", pageBytes / 1024.0);
    if (serverCpuKnown)
        Probe::value("server_cpu_ms", double(serverCpuNs) / 1e6);
    return 0;
}
