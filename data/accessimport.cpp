#include "data/accessimport.h"

#include "data/connection.h"
#include "data/errors.h"
#include "data/files.h"
#include "data/reading.h"

#include <QCoreApplication>
#include <QDataStream>
#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTimer>
#include <QUuid>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <glib.h> // before mdbtools.h, which includes it inside extern "C"
#include <mdbtools.h>
#include <memory>
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>
#include <vector>
#include "data/logging.h"

namespace AccessImport {

namespace {

// Long enough for any Memo Access lets a person type (65,535 characters in
// UTF-8); a longer value is refused rather than cut.
constexpr size_t bindSize = 4 * 1024 * 1024;

QString native(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

Error damaged(const QString &path, const QString &what)
{
    return Error(QStringLiteral("Файл «%1» повреждён или не является базой данных учебника (файл Access: %2)").arg(native(path), what));
}

int pageSize(Format format)
{
    return format == Format::Jet3 ? 2048 : 4096;
}

struct MdbClose
{
    void operator()(MdbHandle *mdb) const { mdb_close(mdb); }
};
using Mdb = std::unique_ptr<MdbHandle, MdbClose>;

struct TableFree
{
    void operator()(MdbTableDef *table) const { mdb_free_tabledef(table); }
};
using Table = std::unique_ptr<MdbTableDef, TableFree>;

// The file opened with libmdb, after the checks that need no parsing.
Mdb openAccess(const QString &path)
{
    const Format format = formatOf(path);
    if (format == Format::None)
        throw Error(QStringLiteral("Файл «%1» не является файлом Access").arg(native(path)));
    const qint64 size = QFileInfo(path).size();
    if (size < 2 * pageSize(format) || size % pageSize(format) != 0)
        throw damaged(path, QStringLiteral("файл обрезан, его длина не кратна странице"));
    Mdb mdb(mdb_open(QFile::encodeName(path).constData(), MDB_NOFLAGS));
    if (!mdb)
        throw damaged(path, QStringLiteral("не читается каталог таблиц"));
    mdb_set_date_fmt(mdb.get(), "%Y-%m-%d %H:%M:%S");
    mdb_set_boolean_fmt_numbers(mdb.get());
    mdb_set_bind_size(mdb.get(), bindSize);
    return mdb;
}

Table readTable(MdbCatalogEntry *entry, const QString &path)
{
    Table table(mdb_read_table(entry));
    if (!table || !mdb_read_columns(table.get()))
        throw damaged(path, QStringLiteral("не читается таблица «%1»").arg(QString::fromUtf8(entry->object_name)));
    mdb_rewind_table(table.get());
    return table;
}

// Pages past the end of a cut file read as nothing: the count the table
// keeps of its rows tells.
void requireAllRows(const MdbTableDef *table, unsigned long rows, const QString &path)
{
    if (rows != table->num_rows)
        throw damaged(
            path,
            QStringLiteral("в таблице «%1» прочитано строк: %2 из %3").arg(QString::fromUtf8(table->name)).arg(rows).arg(table->num_rows));
}

void readWhole(MdbCatalogEntry *entry, const QString &path)
{
    const Table table = readTable(entry, path);
    unsigned long rows = 0;
    while (mdb_fetch_row(table.get()))
        ++rows;
    requireAllRows(table.get(), rows, path);
}

// The catalogue entries of the file's own tables (not Access's MSys ones),
// the catalogue itself read whole.
QList<MdbCatalogEntry *> userTables(MdbHandle *mdb, const QString &path)
{
    // The catalogue is the table MSysObjects, always on page 2.
    MdbCatalogEntry catalogue{};
    catalogue.mdb = mdb;
    catalogue.object_type = MDB_TABLE;
    catalogue.table_pg = 2;
    std::strcpy(catalogue.object_name, "MSysObjects");
    readWhole(&catalogue, path);
    if (!mdb_read_catalog(mdb, MDB_TABLE))
        throw damaged(path, QStringLiteral("не читается каталог таблиц"));
    QList<MdbCatalogEntry *> tables;
    for (unsigned i = 0; i < mdb->num_catalog; ++i) {
        auto *entry = static_cast<MdbCatalogEntry *>(g_ptr_array_index(mdb->catalog, i));
        if (mdb_is_user_table(entry))
            tables << entry;
    }
    return tables;
}

QString sqlType(const MdbColumn *column)
{
    switch (column->col_type) {
    case MDB_LONGINT:
        return column->is_long_auto ? QStringLiteral("INTEGER PRIMARY KEY AUTOINCREMENT") : QStringLiteral("INTEGER");
    case MDB_BOOL:
    case MDB_BYTE:
    case MDB_INT:
    case MDB_COMPLEX:
        return QStringLiteral("INTEGER");
    case MDB_FLOAT:
    case MDB_DOUBLE:
    case MDB_MONEY:
        return QStringLiteral("REAL");
    case MDB_NUMERIC:
        return QStringLiteral("NUMERIC");
    case MDB_OLE:
    case MDB_BINARY:
        return QStringLiteral("BLOB");
    default:
        return QStringLiteral("TEXT");
    }
}

QMetaType nullType(const MdbColumn *column)
{
    const QString type = sqlType(column);
    if (type.startsWith(QLatin1String("INTEGER")))
        return QMetaType(QMetaType::LongLong);
    if (type == QLatin1String("REAL"))
        return QMetaType(QMetaType::Double);
    if (type == QLatin1String("BLOB"))
        return QMetaType(QMetaType::QByteArray);
    return QMetaType(QMetaType::QString);
}

// One column bound to a buffer libmdb fills for each row.
struct Bound
{
    MdbColumn *column;
    std::unique_ptr<char[]> buffer;
    int length = 0;
};

// Access keeps a date as days since 30 December 1899, the time of day as the
// fraction's size (also before 1900, where the days count down). Read here
// from the stored number: libmdb's own text covers 1900 to 9998 only.
QString dateText(double serial)
{
    static const QDate epoch(1899, 12, 30);
    const double days = std::trunc(serial);
    qint64 seconds = std::llround(std::fabs(serial - days) * 86400.0);
    QDate date = epoch.addDays(qint64(days));
    if (seconds >= 86400) {
        date = date.addDays(1);
        seconds -= 86400;
    }
    return date.toString(QStringLiteral("yyyy-MM-dd ")) + QTime(0, 0).addSecs(int(seconds)).toString(QStringLiteral("HH:mm:ss"));
}

QVariant valueOf(MdbHandle *mdb, Bound &bound)
{
    MdbColumn *column = bound.column;
    const char *bytes = bound.buffer.get();
    // Yes/No is never empty; its text is "1" or "0".
    if (column->col_type == MDB_BOOL)
        return qlonglong(bytes[0] == '1');
    if (bound.length <= 0)
        return QVariant(nullType(column));
    if (size_t(bound.length) >= bindSize - 1)
        throw Error(QStringLiteral("значение в столбце «%1» длиннее %2 байт").arg(QString::fromUtf8(column->name)).arg(bindSize));
    const QByteArray text(bytes, bound.length);
    switch (column->col_type) {
    case MDB_BYTE:
    case MDB_INT:
    case MDB_LONGINT:
    case MDB_COMPLEX:
        return text.toLongLong();
    case MDB_FLOAT:
        // The Single's own digits, as Access shows them, not the double's.
        return QString::number(text.toFloat(), 'g', QLocale::FloatingPointShortest).toDouble();
    case MDB_DOUBLE:
    case MDB_MONEY:
        return text.toDouble();
    case MDB_DATETIME:
        return dateText(mdb_get_double(mdb->pg_buf, column->cur_value_start));
    case MDB_BINARY:
        return text;
    case MDB_OLE: {
        size_t size = 0;
        void *data = mdb_ole_read_full(mdb, column, &size);
        const QByteArray blob(static_cast<const char *>(data), qsizetype(size));
        std::free(data);
        return blob;
    }
    default:
        return QString::fromUtf8(text);
    }
}

void copyTable(MdbHandle *mdb, MdbCatalogEntry *entry, QSqlDatabase &db, const QString &path)
{
    const QString name = QString::fromUtf8(entry->object_name);
    const Table table = readTable(entry, path);

    std::vector<Bound> columns(table->num_cols);
    QStringList definitions, names;
    for (unsigned i = 0; i < table->num_cols; ++i) {
        Bound &bound = columns[i];
        bound.column = static_cast<MdbColumn *>(g_ptr_array_index(table->columns, i));
        bound.buffer.reset(new char[bindSize]);
        mdb_bind_column(table.get(), int(i + 1), bound.buffer.get(), &bound.length);
        names << quotedIdentifier(QString::fromUtf8(bound.column->name));
        definitions << names.last() + QLatin1Char(' ') + sqlType(bound.column);
    }

    QSqlQuery query(db);
    const auto fail = [&](const QSqlQuery &failed) {
        throw Error(QStringLiteral("Таблица «%1» не записана: %2").arg(name, failed.lastError().text()));
    };
    if (!query.exec(QStringLiteral("CREATE TABLE %1 (%2)").arg(quotedIdentifier(name), definitions.join(QStringLiteral(", ")))))
        fail(query);
    QStringList marks;
    for (qsizetype i = 0; i < names.size(); ++i)
        marks << QStringLiteral("?");
    if (!query.prepare(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                           .arg(quotedIdentifier(name), names.join(QStringLiteral(", ")), marks.join(QStringLiteral(", ")))))
        fail(query);

    unsigned long rows = 0;
    while (mdb_fetch_row(table.get())) {
        for (unsigned i = 0; i < columns.size(); ++i) {
            try {
                query.bindValue(int(i), valueOf(mdb, columns[i]));
            } catch (const Error &error) {
                throw damaged(path, QStringLiteral("таблица «%1», строка %2: %3").arg(name).arg(rows + 1).arg(error.message()));
            }
        }
        if (!query.exec())
            fail(query);
        ++rows;
    }
    requireAllRows(table.get(), rows, path);
}

// Makes the written file's bytes, or a rename in `folder`, last through a
// power cut.
void syncToDisk(const QString &path, int flags = O_RDONLY)
{
    const int fd = ::open(QFile::encodeName(path).constData(), flags | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}

void renameOrThrow(const QString &from, const QString &to)
{
    const QString why = replaceFile(from, to);
    if (!why.isEmpty())
        throw Error(QStringLiteral("Не удалось записать «%1»: %2").arg(native(to), why));
    syncToDisk(QFileInfo(to).absolutePath(), O_RDONLY | O_DIRECTORY);
}

// Converts to `target` under a temporary name beside it, then renames.
void convertBeside(const QString &source, const QString &target)
{
    const QString converting = target + QStringLiteral(".converting");
    QFile::remove(converting); // left by a run that was cut short
    convert(source, converting);
    try {
        renameOrThrow(converting, target);
    } catch (...) {
        QFile::remove(converting);
        throw;
    }
}

} // namespace

Format formatOf(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return Format::None;
    const QByteArray header = file.read(0x15);
    if (header.size() < 0x15 || !header.startsWith(QByteArray("\x00\x01\x00\x00", 4)))
        return Format::None;
    const QByteArray kind = header.mid(4, 16);
    const char version = header.at(0x14);
    if (kind == QByteArray("Standard ACE DB\0", 16))
        return Format::Ace;
    if (kind != QByteArray("Standard Jet DB\0", 16))
        return Format::None;
    return version == 0 ? Format::Jet3 : Format::Jet4;
}

namespace {

// Reads and converts in this process: what the helper does.
QStringList readTables(const QString &path)
{
    const Mdb mdb = openAccess(path);
    QStringList names;
    for (MdbCatalogEntry *entry : userTables(mdb.get(), path)) {
        readWhole(entry, path);
        names << QString::fromUtf8(entry->object_name);
    }
    return names;
}

void convertHere(const QString &source, const QString &target)
{
    const Mdb mdb = openAccess(source);
    const QList<MdbCatalogEntry *> tables = userTables(mdb.get(), source);

    bool written = false;
    try {
        Connection connection(QStringLiteral("accessimport-") + QUuid::createUuid().toString(QUuid::WithoutBraces), target);
        try {
            connection.create();
        } catch (const Error &error) {
            throw Error(QStringLiteral("Не удалось создать «%1»: %2").arg(native(target), error.message()));
        }
        QSqlDatabase db = connection.database();
        {
            // The file is renamed into place only once whole, so it needs no
            // journal of its own while it is written.
            // Any step that fails ends the conversion: the file is removed.
            const auto check = [&target](bool done, const QSqlError &error) {
                if (!done)
                    throw Error(QStringLiteral("Не удалось записать «%1»: %2").arg(native(target), error.text()));
            };
            QSqlQuery query(db);
            check(query.exec(QStringLiteral("PRAGMA journal_mode = OFF")), query.lastError());
            check(query.exec(QStringLiteral("PRAGMA synchronous = OFF")), query.lastError());
            check(db.transaction(), db.lastError());
            for (MdbCatalogEntry *entry : tables)
                copyTable(mdb.get(), entry, db, source);
            check(db.commit(), db.lastError());
        }
        db.close();
        written = true;
    } catch (...) {
        QFile::remove(target);
        throw;
    }
    if (written)
        syncToDisk(target, O_RDWR);
}

// ---- The helper process ---------------------------------------------------
//
// libmdb loops without end on some damaged files, eating memory or writing
// warnings as fast as it can, and crashes on others. Every read of an Access
// file therefore runs in textbook-access beside the program, which the
// program stops at a time and a memory limit, keeping the first lines of
// what it writes to its standard error.

// A sanitizer's build runs several times slower and keeps more memory.
#if defined(__SANITIZE_ADDRESS__)
constexpr int sanitizerFactor = 4;
#else
constexpr int sanitizerFactor = 1;
#endif

Limits &currentLimits()
{
    static Limits limits{60 * sanitizerFactor, 512 * sanitizerFactor};
    return limits;
}

std::function<void(bool)> &waitNotice()
{
    static std::function<void(bool)> notice;
    return notice;
}

// Warnings of the helper that reach the program's standard error.
constexpr qsizetype keptWarningLines = 10;
constexpr qsizetype keptWarningBytes = 2000;

QString helperPath()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/textbook-access");
}

qint64 residentBytes(qint64 pid)
{
    QFile statm(QStringLiteral("/proc/%1/statm").arg(pid));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    return statm.readAll().split(' ').value(1).toLongLong() * ::sysconf(_SC_PAGESIZE);
}

// The first lines of what the helper writes to its standard error; the rest
// is only counted.
class Warnings
{
public:
    void add(const QByteArray &bytes)
    {
        const qsizetype room = std::max<qsizetype>(0, keptWarningBytes - m_kept.size());
        m_kept += bytes.left(room);
        m_dropped += bytes.size() - std::min(room, bytes.size());
    }
    void report() const
    {
        if (m_kept.trimmed().isEmpty())
            return;
        QList<QByteArray> lines = m_kept.trimmed().split('\n');
        qint64 dropped = m_dropped;
        while (lines.size() > keptWarningLines)
            dropped += lines.takeLast().size() + 1;
        QByteArray text = lines.join('\n');
        if (dropped > 0)
            text += "\n... " + QByteArray::number(dropped) + " more bytes of warnings not shown";
        qCWarning(lcAccess, "textbook-access: %s", text.constData());
    }

private:
    QByteArray m_kept;
    qint64 m_dropped = 0;
};

// What stopped helpers said of the files they read: such a file is not read
// again while it stays the same.
QString fileKey(const QString &path)
{
    const QFileInfo info(path);
    return info.absoluteFilePath() + QLatin1Char('\n') + QString::number(info.size()) + QLatin1Char('\n') +
        QString::number(info.lastModified().toMSecsSinceEpoch());
}

QHash<QString, QString> &stoppedReads()
{
    static QHash<QString, QString> verdicts;
    return verdicts;
}

// Runs the helper on `path` with `args` and waits, the program's windows
// still painted meanwhile; its answer, or its error thrown.
QStringList runHelper(const QString &path, const QStringList &args)
{
    const QString key = fileKey(path);
    if (const auto known = stoppedReads().constFind(key); known != stoppedReads().cend())
        throw Error(*known);

    QProcess helper;
    helper.setProgram(helperPath());
    helper.setArguments(args);
    helper.setStandardInputFile(QProcess::nullDevice());
    // Ends with the program, whatever ends it.
    helper.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
    Warnings warnings;
    QObject::connect(&helper, &QProcess::readyReadStandardError, [&] { warnings.add(helper.readAllStandardError()); });

    const Limits limits = currentLimits();
    QString stopped;
    QEventLoop loop;
    QTimer watch;
    QElapsedTimer clock;
    QObject::connect(&helper, &QProcess::finished, &loop, &QEventLoop::quit);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (clock.elapsed() > limits.seconds * 1000LL)
            stopped = QStringLiteral("не прочитан за %1 с").arg(limits.seconds);
        else if (residentBytes(helper.processId()) > limits.megabytes * 1024 * 1024)
            stopped = QStringLiteral("для чтения мало %1 МБ памяти").arg(limits.megabytes);
        if (!stopped.isEmpty())
            helper.kill();
    });
    QTimer noticeDelay;
    noticeDelay.setSingleShot(true);
    bool noticed = false;
    QObject::connect(&noticeDelay, &QTimer::timeout, [&] {
        if (waitNotice()) {
            noticed = true;
            waitNotice()(true);
        }
    });
    helper.start();
    if (!helper.waitForStarted())
        throw Error(QStringLiteral("Не удалось запустить «%1»: %2").arg(native(helperPath()), helper.errorString()));
    clock.start();
    watch.start(50);
    noticeDelay.start(500);
    if (helper.state() != QProcess::NotRunning)
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    watch.stop();
    noticeDelay.stop();
    if (noticed)
        waitNotice()(false);
    helper.waitForFinished();
    warnings.add(helper.readAllStandardError());
    warnings.report();

    QDataStream answer(helper.readAllStandardOutput());
    bool done = false;
    QStringList lines;
    answer >> done >> lines;
    if (stopped.isEmpty() && answer.status() == QDataStream::Ok) {
        if (!done)
            throw Error(lines.value(0));
        return lines;
    }
    if (stopped.isEmpty())
        stopped = QStringLiteral("чтение прервано сбоем");
    const Error error = damaged(path, stopped);
    stoppedReads().insert(key, error.message());
    throw error;
}

} // namespace

Limits limits()
{
    return currentLimits();
}

void setLimits(const Limits &limits)
{
    currentLimits() = limits;
}

void setWaitNotice(std::function<void(bool waiting)> notice)
{
    waitNotice() = std::move(notice);
}

QStringList tablesOf(const QString &path)
{
    return runHelper(path, {QStringLiteral("tables"), QFileInfo(path).absoluteFilePath()});
}

void convert(const QString &source, const QString &target)
{
    try {
        runHelper(source, {QStringLiteral("convert"), QFileInfo(source).absoluteFilePath(), QFileInfo(target).absoluteFilePath()});
    } catch (...) {
        // A stopped helper leaves what it had written.
        QFile::remove(target);
        throw;
    }
}

int helperMain(const QStringList &args)
{
    // The answer goes out on the standard output as it was; whatever libmdb
    // prints there joins its warnings on the standard error.
    QFile out;
    if (!out.open(::dup(STDOUT_FILENO), QIODevice::WriteOnly, QFileDevice::AutoCloseHandle))
        return 2;
    ::dup2(STDERR_FILENO, STDOUT_FILENO);
    QDataStream answer(&out);
    try {
        if (args.value(1) == QLatin1String("tables") && args.size() == 3) {
            const QStringList tables = readTables(args.at(2));
            answer << true << tables;
        } else if (args.value(1) == QLatin1String("convert") && args.size() == 4) {
            convertHere(args.at(2), args.at(3));
            answer << true << QStringList();
        } else {
            return 2;
        }
    } catch (const Error &error) {
        answer << false << QStringList{error.message()};
    }
    return 0;
}

QString keptOriginalPath(const QString &path)
{
    return QFileInfo(path).absoluteDir().filePath(QStringLiteral("db.access.mdb"));
}

void convertInPlace(const QString &path)
{
    const QString kept = keptOriginalPath(path);
    if (QFileInfo::exists(kept) && !sameContents(path, kept))
        throw Error(QStringLiteral("Рядом с «%1» уже есть другой файл «%2»; учебник не преобразован").arg(native(path), native(kept)));

    const QString converting = path + QStringLiteral(".converting");
    QFile::remove(converting); // left by a run that was cut short
    convert(path, converting);
    try {
        // Whoever could read or write the course before still can.
        QFile::setPermissions(converting, QFile::permissions(path));
        // The original stays under a second name of its own (a hard link:
        // the very same bytes, nothing copied), then the converted file
        // replaces db.mdb in one step.
        if (!QFileInfo::exists(kept) && ::link(QFile::encodeName(path).constData(), QFile::encodeName(kept).constData()) != 0 &&
            !QFile::copy(path, kept))
            throw Error(QStringLiteral("Не удалось сохранить исходный файл как «%1»").arg(native(kept)));
        syncToDisk(kept);
        renameOrThrow(converting, path);
    } catch (...) {
        QFile::remove(converting);
        throw;
    }
}

QString cachedCopy(const QString &path)
{
    const QFileInfo original(path);
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + QStringLiteral("/access");
    if (!QDir().mkpath(folder))
        throw Error(QStringLiteral("Не удалось создать папку «%1»").arg(native(folder)));
    const QString copy = folder + QLatin1Char('/') + courseKey(original.absoluteFilePath()) + QStringLiteral(".sqlite");
    const QFileInfo existing(copy);
    if (existing.exists() && existing.lastModified() == original.lastModified())
        return copy;
    convertBeside(path, copy);
    // Stamped with the original's time: a changed original is converted again.
    QFile stamped(copy);
    if (stamped.open(QIODevice::ReadWrite))
        stamped.setFileTime(original.lastModified(), QFileDevice::FileModificationTime);
    return copy;
}

} // namespace AccessImport
