#include "support/fixture.h"

#include "admin/flags.h"
#include "app/errordisplay.h"
#include "app/startup.h"
#include "controls/guard.h"
#include "data/dm.h"
#include "data/errors.h"

#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>

CourseDir::CourseDir(bool copyDatabase)
    : m_previous(QDir::currentPath())
{
    if (copyDatabase) {
        QFile::copy(QStringLiteral(SAMPLE_DB), databasePath());
        QFile::setPermissions(databasePath(), QFile::ReadOwner | QFile::WriteOwner);
    }
    QDir::setCurrent(m_dir.path());
}

CourseDir::~CourseDir()
{
    QDir::setCurrent(m_previous);
}

namespace {

template <typename Use>
void withDatabase(const QString &file, Use use)
{
    const QString name = QStringLiteral("fixture");
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(file);
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=10000"));
        if (!db.open())
            qFatal("fixture: cannot open %s", qPrintable(file));
        use(db);
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
}

QSqlQuery run(QSqlDatabase &db, const QString &sql, const QVariantList &values)
{
    QSqlQuery query(db);
    query.prepare(sql);
    for (const QVariant &value : values)
        query.addBindValue(value);
    if (!query.exec())
        qFatal("fixture: %s: %s", qPrintable(sql), qPrintable(query.lastError().text()));
    return query;
}

} // namespace

void CourseDir::exec(const QString &sql, const QVariantList &values) const
{
    withDatabase(databasePath(), [&](QSqlDatabase &db) { run(db, sql, values); });
}

QStringList CourseDir::column(const QString &sql, const QVariantList &values) const
{
    QStringList result;
    withDatabase(databasePath(), [&](QSqlDatabase &db) {
        QSqlQuery query = run(db, sql, values);
        while (query.next())
            result << query.value(0).toString();
    });
    return result;
}

QString CourseDir::scalar(const QString &sql, const QVariantList &values) const
{
    const QStringList values_ = column(sql, values);
    return values_.isEmpty() ? QString() : values_.first();
}

QStringList CourseDir::allFiles() const
{
    return column(QStringLiteral("SELECT id || '|' || title || '|' || filename || '|' || type FROM files ORDER BY id"));
}

void CourseDir::addLectures(int count) const
{
    exec(QStringLiteral("INSERT INTO files (title, filename, type) "
                        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?) "
                        "SELECT 'Тема ' || i, 'lectures/t' || i || '.html', 1 FROM n"),
         {count});
}

DialogRecorder::DialogRecorder()
{
    // Errors of actions go to the program's error display, as start-up sets
    // it, also where a test builds a control alone.
    setErrorHook([](const std::exception &error) { ErrorDisplay::show(error); });
    MessageDlg::setResponder([this](const MessageDlg::Shown &box) {
        m_shown.append(box);
        if (!m_answers.isEmpty())
            return m_answers.takeFirst();
        return box.buttons.value(0, MessageDlg::Ok);
    });
}

DialogRecorder::~DialogRecorder()
{
    MessageDlg::setResponder({});
}

QStringList DialogRecorder::texts() const
{
    QStringList result;
    for (const MessageDlg::Shown &box : m_shown)
        result << box.text;
    return result;
}

DataModule::DataModule()
{
    DMDB = new TDMDB([this](const Error &error) { reported << error.message(); });
}

DataModule::~DataModule()
{
    delete DMDB;
    DMDB = nullptr;
}

Textbook::Textbook()
{
    // Every case starts a run of its own.
    logout = false;
    mtype = 0;
    modif = 0;
    Startup::createTextbook();
}

Textbook::~Textbook()
{
    Startup::destroyTextbook();
}

QString errorOf(const std::function<void()> &action)
{
    try {
        action();
    } catch (const Error &error) {
        return error.message();
    }
    return {};
}
