// The textbook database survives the program being killed at any moment:
// a child process posts catalogue and settings changes through the
// program's own datasets and settings code, reporting each one, and is
// killed with SIGKILL again and again. After every kill the database must
// be intact, hold every change reported as done, and hold no half-written
// row.
#include "app/startup.h"
#include "data/dataset.h"
#include "data/dm.h"
#include "data/errors.h"
#include "data/password.h"
#include "data/settings.h"

#include "support/childprocess.h"
#include "support/fixture.h"
#include "support/pgserver.h"

#include <QApplication>
#include <QDir>
#include <QMap>
#include <QRandomGenerator>
#include <QThread>
#include <QtTest>
#include <cstdio>
#include <cstdlib>

namespace {

// Keys the child writes as plain settings; FM_PASS goes through writePassword.
const QStringList plainKeys{FM_TITLE, FM_LOGIN, FM_STYLE, FM_NAME_PROG, FM_NAME_PR, FM_AUHOR, FM_YEAR};

QString titleOf(const QString &token)
{
    return QStringLiteral("Тема «%1» 'с кавычками'").arg(token);
}

QString fileOf(const QString &token)
{
    return QStringLiteral("lectures/%1.html").arg(token);
}

QString passwordOf(const QString &token)
{
    return QStringLiteral("пароль-") + token;
}

// ---- The child: posts changes until it is killed --------------------------
//
// Protocol, one line each: "READY" once the data module is open; then per
// change "BEGIN <op> <args>" before it starts and "DONE <op> <args>" once
// the post has returned. Ops: insert <type> <token> / done with the new id;
// edit <id> <type> <token>; delete <id>; set <key> <token>; save <token>
// (every setting and the password at once); pass <token>.

Dataset *pickCategory(QRandomGenerator &rng)
{
    return DMDB->categoryDataset(1 + int(rng.bounded(3)));
}

void postInsert(QRandomGenerator &rng, const QString &token)
{
    const int type = 1 + int(rng.bounded(3));
    Dataset *dataset = DMDB->categoryDataset(type);
    ChildProcess::say(QStringLiteral("BEGIN insert %1 %2").arg(type).arg(token));
    dataset->insert();
    dataset->fieldByName(QStringLiteral("title")).setAsString(titleOf(token));
    dataset->fieldByName(QStringLiteral("filename")).setAsString(fileOf(token));
    dataset->fieldByName(QStringLiteral("type")).setAsInteger(type);
    dataset->post();
    ChildProcess::say(
        QStringLiteral("DONE insert %1 %2 %3").arg(type).arg(token).arg(dataset->fieldByName(QStringLiteral("id")).asInteger()));
}

void postEdit(QRandomGenerator &rng, const QString &token)
{
    Dataset *dataset = pickCategory(rng);
    if (dataset->isEmpty())
        return postInsert(rng, token);
    dataset->setRecNo(int(rng.bounded(dataset->recordCount())));
    const int id = dataset->fieldByName(QStringLiteral("id")).asInteger();
    // Now and then the entry moves to another category as well.
    const int type = rng.bounded(4) == 0 ? 1 + int(rng.bounded(3)) : dataset->fieldByName(QStringLiteral("type")).asInteger();
    ChildProcess::say(QStringLiteral("BEGIN edit %1 %2 %3").arg(id).arg(type).arg(token));
    dataset->edit();
    dataset->fieldByName(QStringLiteral("title")).setAsString(titleOf(token));
    dataset->fieldByName(QStringLiteral("filename")).setAsString(fileOf(token));
    dataset->fieldByName(QStringLiteral("type")).setAsInteger(type);
    dataset->post();
    ChildProcess::say(QStringLiteral("DONE edit %1 %2 %3").arg(id).arg(type).arg(token));
}

void postDelete(QRandomGenerator &rng, const QString &token)
{
    Dataset *dataset = pickCategory(rng);
    if (dataset->recordCount() < 2)
        return postInsert(rng, token);
    dataset->setRecNo(int(rng.bounded(dataset->recordCount())));
    const int id = dataset->fieldByName(QStringLiteral("id")).asInteger();
    ChildProcess::say(QStringLiteral("BEGIN delete %1").arg(id));
    dataset->remove();
    ChildProcess::say(QStringLiteral("DONE delete %1").arg(id));
}

void postSetting(QRandomGenerator &rng, const QString &token)
{
    const QString key = plainKeys.at(int(rng.bounded(plainKeys.size())));
    ChildProcess::say(QStringLiteral("BEGIN set %1 %2").arg(key, token));
    writeSetting(*DMDB, key, QStringLiteral("Значение ") + token);
    ChildProcess::say(QStringLiteral("DONE set %1 %2").arg(key, token));
}

// The settings window's save: every plain key and a new password at once.
void postSettingsSave(const QString &token)
{
    ChildProcess::say(QStringLiteral("BEGIN save %1").arg(token));
    SettingValues values;
    for (const QString &key : plainKeys)
        values.append({key, QStringLiteral("Значение ") + token});
    writeSettings(*DMDB, values, passwordOf(token));
    ChildProcess::say(QStringLiteral("DONE save %1").arg(token));
}

void postPassword(const QString &token)
{
    ChildProcess::say(QStringLiteral("BEGIN pass %1").arg(token));
    writePassword(*DMDB, passwordOf(token));
    ChildProcess::say(QStringLiteral("DONE pass %1").arg(token));
}

int crashChild(const QStringList &args)
{
    // args: working directory, seed, course (database file or server URI)
    QDir::setCurrent(args.value(0));
    const quint32 seed = args.value(1).toUInt();
    QRandomGenerator rng(seed);
    TDMDB dm(args.value(2), [](const Error &error) {
        std::fprintf(stderr, "%s\n", error.what());
        std::exit(3);
    });
    DMDB = &dm;
    ChildProcess::say(QStringLiteral("READY"));
    try {
        for (int n = 0;; ++n) {
            const QString token = QStringLiteral("s%1n%2").arg(seed).arg(n);
            const int op = int(rng.bounded(100));
            if (op < 35)
                postInsert(rng, token);
            else if (op < 60)
                postEdit(rng, token);
            else if (op < 80)
                postDelete(rng, token);
            else if (op < 87)
                postSetting(rng, token);
            else if (op < 97)
                postSettingsSave(token);
            else
                postPassword(token);
        }
    } catch (const Error &error) {
        std::fprintf(stderr, "%s\n", error.what());
    }
    return 4;
}

// ---- The parent's picture of what the database must hold ------------------

struct Snapshot
{
    QMap<qint64, QString> files;  // id -> quote(title) | quote(filename) | quote(type)
    QMap<QString, QString> setup; // key -> value
    bool operator==(const Snapshot &other) const = default;
};

QString quoted(const QString &text)
{
    return QLatin1Char('\'') + QString(text).replace(QLatin1Char('\''), QStringLiteral("''")) + QLatin1Char('\'');
}

QString fileRow(const QString &token, int type)
{
    return quoted(titleOf(token)) + QLatin1Char('|') + quoted(fileOf(token)) + QLatin1Char('|') + QString::number(type);
}

Snapshot readSnapshot(const CourseDir &course)
{
    Snapshot snapshot;
    // Fields quoted as quoted() does; SQLite's quote() is the server's quote_nullable().
    const QStringList files = course.column(
        course.isServer()
            ? QStringLiteral("SELECT id || chr(9) || quote_nullable(title) || '|' || quote_nullable(filename) || '|' || coalesce(type::text, 'NULL') FROM files")
            : QStringLiteral("SELECT id || char(9) || quote(title) || '|' || quote(filename) || '|' || quote(type) FROM files"));
    for (const QString &line : files)
        snapshot.files.insert(line.section(QLatin1Char('\t'), 0, 0).toLongLong(), line.section(QLatin1Char('\t'), 1));
    const QStringList setup = course.column(course.isServer() ? QStringLiteral("SELECT title || chr(9) || coalesce(value, '<NULL>') FROM setup")
                                                              : QStringLiteral("SELECT title || char(9) || ifnull(value, '<NULL>') FROM setup"));
    for (const QString &line : setup)
        snapshot.setup.insert(line.section(QLatin1Char('\t'), 0, 0), line.section(QLatin1Char('\t'), 1));
    return snapshot;
}

// Applies one reported change to `model`. For an insert whose id is not
// known (the child died before reporting it), `actual` gives the id: the
// one row of `actual` that the model lacks.
bool apply(Snapshot &model, const QStringList &op, const Snapshot *actual = nullptr)
{
    const QString kind = op.value(1);
    if (kind == QLatin1String("insert")) {
        const QString row = fileRow(op.value(3), op.value(2).toInt());
        qint64 id = op.size() > 4 ? op.value(4).toLongLong() : 0;
        if (id == 0 && actual) {
            for (auto it = actual->files.cbegin(); it != actual->files.cend(); ++it) {
                if (!model.files.contains(it.key()) && it.value() == row)
                    id = it.key();
            }
        }
        if (id == 0 || model.files.contains(id))
            return false;
        model.files.insert(id, row);
    } else if (kind == QLatin1String("edit")) {
        model.files[op.value(2).toLongLong()] = fileRow(op.value(4), op.value(3).toInt());
    } else if (kind == QLatin1String("delete")) {
        model.files.remove(op.value(2).toLongLong());
    } else if (kind == QLatin1String("set")) {
        model.setup[op.value(2)] = QStringLiteral("Значение ") + op.value(3);
    } else if (kind == QLatin1String("save")) {
        for (const QString &key : plainKeys)
            model.setup[key] = QStringLiteral("Значение ") + op.value(2);
        model.setup[FM_PASS] = QStringLiteral("password:") + op.value(2);
    } else if (kind == QLatin1String("pass")) {
        model.setup[FM_PASS] = QStringLiteral("password:") + op.value(2);
    } else {
        return false;
    }
    return true;
}

// The stored FM_PASS agrees with the model: the same text, or, where the
// model holds a password set by the child, an Argon2id hash of it.
bool passwordAgrees(const Snapshot &model, const Snapshot &actual)
{
    const QString expected = model.setup.value(FM_PASS);
    const QString stored = actual.setup.value(FM_PASS);
    if (!expected.startsWith(QLatin1String("password:")))
        return expected == stored;
    return stored.startsWith(QLatin1String("$argon2id$")) && Password::matches(stored, passwordOf(expected.mid(9)));
}

bool agrees(Snapshot model, Snapshot actual)
{
    if (!passwordAgrees(model, actual))
        return false;
    model.setup.remove(FM_PASS);
    actual.setup.remove(FM_PASS);
    return model == actual;
}

} // namespace

class TestCrash : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase_data() { Engines::addRows(); }
    void init() { Engines::useRow(); }
    void killedAtRandomMoments_databaseKeepsEveryReportedPost();
};

void TestCrash::killedAtRandomMoments_databaseKeepsEveryReportedPost()
{
    CourseDir course;
    const quint32 seed = qEnvironmentVariableIsSet("TEXTBOOK_CRASH_SEED") ? quint32(qEnvironmentVariableIntValue("TEXTBOOK_CRASH_SEED"))
                                                                          : QRandomGenerator::global()->generate();
    qInfo("seed %u (set TEXTBOOK_CRASH_SEED to repeat the kill moments' choice)", seed);
    QRandomGenerator rng(seed);

    const int kills = 60;
    Snapshot model = readSnapshot(course);
    int donePosts = 0;
    int killedInsidePost = 0;
    int pendingStored = 0;
    for (int round = 0; round < kills; ++round) {
        std::unique_ptr<QProcess> child = ChildProcess::start({course.path(), QString::number(seed + quint32(round)), course.database()});
        QVERIFY(child);
        QStringList lines;
        QVERIFY2(!ChildProcess::waitForLine(*child, QStringLiteral("READY"), 30000, &lines).isEmpty(),
                 child->readAllStandardError().constData());
        // Let it report a random number of posts, then a random while more.
        for (int posts = int(rng.bounded(6)); posts > 0; --posts)
            QVERIFY2(!ChildProcess::waitForLine(*child, QStringLiteral("DONE"), 30000, &lines).isEmpty(),
                     child->readAllStandardError().constData());
        QThread::usleep(rng.bounded(100000));
        // On a server, every fourth time the server dies first, as
        // `pg_ctl stop -m immediate` kills it.
        const bool serverStopped = course.isServer() && round % 4 == 3;
        if (serverStopped)
            PgServer::instance().stopImmediately();
        child->kill();
        QVERIFY(child->waitForFinished(30000));
        const QByteArray errors = child->readAllStandardError();
        if (serverStopped) {
            // Killed, or ended on the lost connection, which it names.
            QVERIFY2(child->exitStatus() == QProcess::CrashExit || errors.contains("Нет связи с сервером учебника"), errors.constData());
            QString why;
            QVERIFY2(PgServer::instance().start(&why), qPrintable(why));
        } else {
            QCOMPARE(child->exitStatus(), QProcess::CrashExit);
            QVERIFY2(errors.isEmpty(), errors.constData());
        }
        // The server ends the killed program's session, its last statement
        // (a commit perhaps) settled, before the course is read.
        if (course.isServer())
            QTRY_COMPARE_WITH_TIMEOUT(course.scalar(QStringLiteral("SELECT count(*) FROM pg_stat_activity"
                                                                   " WHERE datname = current_database() AND application_name = 'textbook'")),
                                      QStringLiteral("0"), 10000);

        // Whole lines only: a line cut by the kill was not reported.
        QString output = QString::fromUtf8(child->readAllStandardOutput());
        output.truncate(output.lastIndexOf(QLatin1Char('\n')) + 1);
        lines += output.split(QLatin1Char('\n'), Qt::SkipEmptyParts);

        QStringList pending;
        for (const QString &line : std::as_const(lines)) {
            const QStringList op = line.split(QLatin1Char(' '));
            if (op.first() == QLatin1String("BEGIN")) {
                pending = op;
            } else if (op.first() == QLatin1String("DONE")) {
                QVERIFY2(apply(model, op), qPrintable(line));
                pending.clear();
                ++donePosts;
            }
        }

        if (!course.isServer())
            QCOMPARE(course.scalar(QStringLiteral("PRAGMA integrity_check")), QStringLiteral("ok"));
        const Snapshot actual = readSnapshot(course);
        // The change in flight when the kill came is there whole or not at all.
        Snapshot expected = model;
        if (!agrees(model, actual)) {
            const bool applied = !pending.isEmpty() && apply(expected, pending, &actual);
            QVERIFY2(applied && agrees(expected, actual),
                     qPrintable(QStringLiteral("round %1: the database differs from the %2 reported posts (in flight: %3)")
                                    .arg(round)
                                    .arg(donePosts)
                                    .arg(pending.join(QLatin1Char(' ')))));
            ++pendingStored;
        }
        if (!pending.isEmpty())
            ++killedInsidePost;
        // The administrator gets in with the pair last saved, old or new.
        const QString password = expected.setup.value(FM_PASS);
        if (password.startsWith(QLatin1String("password:"))) {
            const Credentials stored{actual.setup.value(FM_LOGIN), actual.setup.value(FM_PASS), true};
            QVERIFY(checkCredentials(stored, expected.setup.value(FM_LOGIN), passwordOf(password.mid(9))) == Password::Verdict::Match);
        }
        model = actual;
    }
    qInfo("%d posts reported done; %d kills inside a post, %d of which had reached the database", donePosts, killedInsidePost,
          pendingStored);
    // The kills must have landed inside posts, or the test proved nothing.
    QVERIFY(killedInsidePost >= kills / 4);

    // The program itself opens the database that survived all that.
    TDMDB dm(course.database(), [](const Error &error) { QFAIL(error.what()); });
    for (int type = 1; type <= 3; ++type) {
        QVERIFY(dm.categoryDataset(type)->isActive());
        QCOMPARE(QString::number(dm.categoryDataset(type)->recordCount()),
                 course.scalar(QStringLiteral("SELECT count(*) FROM files WHERE type = ?"), {type}));
    }
}

TEXTBOOK_TEST_MAIN_WITH_CHILD(TestCrash, crashChild)
#include "tst_crash.moc"
