// Courses kept in Access format. The converter is checked against
// mdb-export, an independent reader of the same files; the program's start-up
// is driven on an Access course as a teacher and a student meet it.
#include "admin/admin.h"
#include "admin/flags.h"
#include "app/startup.h"
#include "controls/browserpane.h"
#include "controls/dbgrid.h"
#include "controls/form.h"
#include "data/accessimport.h"
#include "data/connection.h"
#include "data/dataset.h"
#include "data/dm.h"
#include "data/errors.h"
#include "data/password.h"
#include "data/settings.h"
#include "reader/main.h"

#include "support/childprocess.h"
#include "support/drive.h"
#include "support/files.h"
#include "support/fixture.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProgressDialog>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStandardPaths>
#include <QtTest>
#include <algorithm>
#include <csignal>
#include <cstdio>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString fixture(const char *name)
{
    return QStringLiteral(ACCESS_FIXTURES "/") + QLatin1String(name);
}

QStringList entriesOf(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
}

QString cacheFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + QStringLiteral("/access");
}

// An Access course made from the Northwind file: Products becomes `files`
// (ProductName the title, QuantityPerUnit the file name, CategoryID the
// type, so Beverages are lectures), Shippers becomes `setup` with the rows
// FM_TITLE, FM_LOGIN and FM_PASS (a plain password, as delivered courses
// hold it). Names are overwritten in place, padded with zero bytes to their
// old length, which readers of the format take as the end of the text.
QByteArray accessCourse(bool withSetup = true)
{
    QByteArray bytes = contentsOf(fixture("nwind.mdb"));
    QList<std::pair<QByteArray, QByteArray>> names{
        {"Products", "files"}, {"ProductID", "id"}, {"ProductName", "title"}, {"QuantityPerUnit", "filename"}, {"CategoryID", "type"}};
    if (withSetup) {
        names += {{"Shippers", "setup"},          {"ShipperID", "id"},
                  {"CompanyName", "title"},       {"Phone", "value"},
                  {"Speedy Express", "FM_TITLE"}, {"United Package", "FM_LOGIN"},
                  {"Federal Shipping", "FM_PASS"}};
    }
    for (const auto &[old, name] : std::as_const(names))
        bytes.replace(old, name + QByteArray(old.size() - name.size(), '\0'));
    return bytes;
}
// Access files on which libmdb reads without end, made as fuzzing found
// them: bytes of a property record in the catalogue of
// DateTestDatabase.mdb changed (the records after "MR2" at 71045, each a
// 4-byte length and a 2-byte type). A length made 0 has libmdb read the same
// record for ever: the list of names (71049: nothing grows), a property set
// (71075: each one kept, memory grows) or, with its type made unknown
// (71079), a warning written each time.
QByteArray loopingFile(const QList<std::pair<int, char>> &changes)
{
    QByteArray bytes = contentsOf(fixture("DateTestDatabase.mdb"));
    for (const auto &[offset, value] : changes)
        bytes[offset] = value;
    return bytes;
}

struct LoopingFile
{
    const char *tag;
    QList<std::pair<int, char>> changes;
    QString stop; // what the user is told stopped the read
};

// Limits short enough for a suite; a read of the fixtures takes a fraction
// of them.
const AccessImport::Limits testLimits{15, 100};

QList<LoopingFile> loopingFiles()
{
    const QString time = QStringLiteral("не прочитан за 15 с");
    return {{"libmdb reads a record for ever", {{71049, 0}}, time},
            {"libmdb keeps a record for ever", {{71075, 0}}, QStringLiteral("для чтения мало 100 МБ памяти")},
            {"libmdb warns for ever", {{71075, 0}, {71079, 5}}, time}};
}

// The limits set for a test, the usual ones again after it.
// Files of this process and the helpers it starts cannot grow past
// `bytes` while it lives: a full disk. A write past it fails (EFBIG) rather
// than stopping the process.
struct FileSizeLimit
{
    explicit FileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &m_usual);
        const rlimit limited{bytes, m_usual.rlim_max};
        setrlimit(RLIMIT_FSIZE, &limited);
        m_signal = std::signal(SIGXFSZ, SIG_IGN);
    }
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &m_usual);
        std::signal(SIGXFSZ, m_signal);
    }

private:
    rlimit m_usual{};
    void (*m_signal)(int) = nullptr;
};

struct LimitsFor
{
    explicit LimitsFor(const AccessImport::Limits &limits) { AccessImport::setLimits(limits); }
    ~LimitsFor() { AccessImport::setLimits(usual); }
    const AccessImport::Limits usual = AccessImport::limits();
};

// What this process writes to its standard error while `work` runs.
QByteArray standardErrorOf(const std::function<void()> &work)
{
    QTemporaryFile file;
    if (!file.open())
        qFatal("cannot make a temporary file");
    std::fflush(stderr);
    const int saved = ::dup(STDERR_FILENO);
    ::dup2(file.handle(), STDERR_FILENO);
    work();
    std::fflush(stderr);
    ::dup2(saved, STDERR_FILENO);
    ::close(saved);
    file.seek(0);
    return file.readAll();
}

// The course names no look: start-up says so, as for any such course.
const QString noLook = QStringLiteral("Style '' not found");
const QString question = QStringLiteral("Этот учебник сохранён в формате Access. Преобразовать его в формат программы?");
const QString courseTitle = QStringLiteral("(503) 555-9831");
const QString courseLogin = QStringLiteral("(503) 555-3199");
const QString coursePassword = QStringLiteral("(503) 555-9931");

QString run(const QString &program, const QStringList &args)
{
    QProcess process;
    process.start(program, args);
    if (!process.waitForFinished(60000) || process.exitCode() != 0)
        qFatal("%s failed: %s", qPrintable(program), process.readAllStandardError().constData());
    return QString::fromUtf8(process.readAllStandardOutput());
}

QStringList mdbTables(const QString &path)
{
    QStringList tables = run(QStringLiteral("mdb-tables"), {QStringLiteral("-1"), path}).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    tables.sort();
    return tables;
}

// A cell as mdb-export prints it: quoted (text, dates), bare (numbers, hex
// of binary data), or absent (NULL).
struct Cell
{
    QString text;
    bool quoted = false;
    bool null() const { return !quoted && text.isEmpty(); }
};

// mdb-export's CSV: a header line, then one line per row; quoted cells keep
// their line breaks, a quote inside one is doubled.
QList<QList<Cell>> mdbExport(const QString &path, const QString &table)
{
    const QString format = QStringLiteral("%Y-%m-%d %H:%M:%S");
    const QString csv =
        run(QStringLiteral("mdb-export"),
            {QStringLiteral("-D"), format, QStringLiteral("-T"), format, QStringLiteral("-b"), QStringLiteral("hex"), path, table});
    QList<QList<Cell>> rows(1);
    Cell cell;
    bool inQuotes = false;
    for (qsizetype i = 0; i < csv.size(); ++i) {
        const QChar ch = csv.at(i);
        if (inQuotes) {
            if (ch == QLatin1Char('"') && i + 1 < csv.size() && csv.at(i + 1) == QLatin1Char('"'))
                cell.text += csv.at(++i);
            else if (ch == QLatin1Char('"'))
                inQuotes = false;
            else
                cell.text += ch;
        } else if (ch == QLatin1Char('"')) {
            inQuotes = cell.quoted = true;
        } else if (ch == QLatin1Char(',')) {
            rows.last() << std::exchange(cell, {});
        } else if (ch == QLatin1Char('\n')) {
            rows.last() << std::exchange(cell, {});
            rows.append(QList<Cell>());
        } else {
            cell.text += ch;
        }
    }
    rows.removeLast();  // after the last line break
    rows.removeFirst(); // the header
    return rows;
}

// The rows of a converted table in the order libmdb reads them (the
// order they were written in), with the declared type of each column.
struct Converted
{
    QStringList types;
    int key = -1; // the AutoNumber column, the rows' order
    QList<QVariantList> rows;
};

Converted readConverted(const QString &file, const QString &table)
{
    Converted converted;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("check"));
        db.setDatabaseName(file);
        if (!db.open())
            qFatal("cannot open %s", qPrintable(file));
        const QString quoted = QLatin1Char('"') + table + QLatin1Char('"');
        QSqlQuery info(QStringLiteral("PRAGMA table_info(%1)").arg(quoted), db);
        while (info.next()) {
            if (info.value(5).toInt() == 1)
                converted.key = converted.types.size();
            converted.types << info.value(2).toString();
        }
        QSqlQuery query(QStringLiteral("SELECT * FROM %1 ORDER BY _rowid_").arg(quoted), db);
        while (query.next()) {
            QVariantList row;
            for (int column = 0; column < query.record().count(); ++column)
                row << query.value(column);
            converted.rows << row;
        }
    }
    QSqlDatabase::removeDatabase(QStringLiteral("check"));
    return converted;
}

QStringList tablesIn(const QString &file)
{
    QStringList tables;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("check"));
        db.setDatabaseName(file);
        if (db.open())
            tables = db.tables(); // less SQLite's own, which AUTOINCREMENT adds
        tables.removeAll(QStringLiteral("sqlite_sequence"));
    }
    QSqlDatabase::removeDatabase(QStringLiteral("check"));
    tables.sort();
    return tables;
}

// What does not match between a converted cell and mdb-export's; empty when
// they are the same value.
QString mismatch(const QVariant &value, const QString &type, const Cell &cell)
{
    const auto differ = [&] { return QStringLiteral("%1 %2 against \"%3\"").arg(type, value.toString(), cell.text); };
    if (cell.null())
        return value.isNull() ? QString() : differ();
    if (value.isNull())
        return differ();
    if (type.startsWith(QLatin1String("INTEGER")))
        return value.toLongLong() == cell.text.toLongLong() && value.typeId() == QMetaType::LongLong ? QString() : differ();
    if (type == QLatin1String("REAL")) {
        // A Single is kept by its own digits; mdb-export prints it longer.
        const double expected = cell.text.toDouble();
        return value.toDouble() == expected || float(value.toDouble()) == float(expected) ? QString() : differ();
    }
    if (type == QLatin1String("BLOB"))
        return value.toByteArray().toHex().toUpper() == cell.text.toLatin1() ? QString() : differ();
    // libmdb shows no date before 1900 or after 9998: it prints day 0 of
    // January 1900 instead. datesAreAccessDates checks those.
    if (cell.text.endsWith(QLatin1String("1900-01-00 00:00:00")))
        return QDateTime::fromString(value.toString(), QStringLiteral("yyyy-MM-dd HH:mm:ss")).isValid() ? QString() : differ();
    return value.toString() == cell.text ? QString() : differ();
}

// ---- The child that converts and is killed -------------------------------

int convertingChild(const QStringList &args)
{
    ChildProcess::say(QStringLiteral("START"));
    try {
        AccessImport::convertInPlace(args.value(1));
    } catch (const std::exception &error) {
        ChildProcess::say(QStringLiteral("FAILED ") + QString::fromUtf8(error.what()));
        return 1;
    }
    ChildProcess::say(QStringLiteral("DONE"));
    return 0;
}

} // namespace

class TestAccess : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void everyCellIsWhatMdbExportReads_data();
    void everyCellIsWhatMdbExportReads();
    void jet3TextIsReadInTheFilesCodePage();
    void datesAreAccessDates_data();
    void datesAreAccessDates();
    void unusableFileIsNamedAndNothingIsWritten_data();
    void unusableFileIsNamedAndNothingIsWritten();
    void fileLibmdbReadsWithoutEndIsStoppedAsDamaged_data();
    void fileLibmdbReadsWithoutEndIsStoppedAsDamaged();
    void startUpShowsABoxWhileTheCourseIsRead();
    void killedConversionLeavesTheOriginalOrTheWholeResult();
    void conversionThatCannotWriteLeavesTheOriginalAlone();
    void cachedCopyIsMadeAgainOnlyForAChangedOriginal();

    void answeringYesConvertsTheCourseInPlace();
    void unconvertedCourseIsReadFromACopy_data();
    void unconvertedCourseIsReadFromACopy();
    void convertedFixtureWithCourseTablesStartsAsUsual();
};

void TestAccess::initTestCase()
{
    // Window tests run offscreen, where the web engine cannot.
    BrowserPane::setEngineEnabled(false);
}

void TestAccess::init()
{
    QStandardPaths::setTestModeEnabled(true);
    QDir(cacheFolder()).removeRecursively();
}

void TestAccess::everyCellIsWhatMdbExportReads_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<AccessImport::Format>("format");
    QTest::newRow("Jet 4") << fixture("DateTestDatabase.mdb") << AccessImport::Format::Jet4;
    QTest::newRow("Jet 3, a non-ASCII table name, Memo and OLE") << fixture("nwind.mdb") << AccessImport::Format::Jet3;
    QTest::newRow("ACE") << fixture("ASampleDatabase.accdb") << AccessImport::Format::Ace;
}

void TestAccess::everyCellIsWhatMdbExportReads()
{
    QFETCH(QString, file);
    QFETCH(AccessImport::Format, format);
    QCOMPARE(AccessImport::formatOf(file), format);

    CourseDir course(false);
    QVERIFY(QFile::copy(file, course.databasePath()));
    const QFile::Permissions permissions = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::WriteGroup;
    QVERIFY(QFile::setPermissions(course.databasePath(), permissions));
    AccessImport::convertInPlace(course.databasePath());
    // Whoever could change the course before still can.
    QCOMPARE(QFile::permissions(course.databasePath()) & 0x7077, permissions);

    // The original is kept byte for byte beside the converted file.
    QCOMPARE(entriesOf(course.path()), (QStringList{QStringLiteral("db.access.mdb"), QStringLiteral("db.mdb")}));
    QCOMPARE(contentsOf(course.path() + QStringLiteral("/db.access.mdb")), contentsOf(file));
    QCOMPARE(AccessImport::formatOf(course.databasePath()), AccessImport::Format::None);

    const QStringList tables = mdbTables(file);
    QCOMPARE(tablesIn(course.databasePath()), tables);
    int cells = 0;
    for (const QString &table : tables) {
        QList<QList<Cell>> expected = mdbExport(file, table);
        const Converted converted = readConverted(course.databasePath(), table);
        if (converted.key >= 0) {
            std::sort(expected.begin(), expected.end(), [key = converted.key](const QList<Cell> &a, const QList<Cell> &b) {
                return a.at(key).text.toLongLong() < b.at(key).text.toLongLong();
            });
        }
        QCOMPARE(converted.rows.size(), expected.size());
        for (qsizetype row = 0; row < expected.size(); ++row) {
            QCOMPARE(converted.rows.at(row).size(), expected.at(row).size());
            for (qsizetype column = 0; column < expected.at(row).size(); ++column) {
                const QString problem =
                    mismatch(converted.rows.at(row).at(column), converted.types.at(column), expected.at(row).at(column));
                QVERIFY2(problem.isEmpty(),
                         qPrintable(QStringLiteral("%1, row %2, column %3: %4").arg(table).arg(row + 1).arg(column + 1).arg(problem)));
                ++cells;
            }
        }
    }
    QVERIFY(cells > 0);
}

void TestAccess::jet3TextIsReadInTheFilesCodePage()
{
    // An Access 97 file keeps text in one byte a letter, in the code page
    // its header names. Northwind says 1252; said 1251, as a Russian file
    // does, the same byte 0xED is Cyrillic "н", not "í". The header field
    // lies in a part of the header kept with a fixed RC4 stream: changing a
    // bit of the stored byte changes the same bit of the value.
    QByteArray bytes = contentsOf(fixture("nwind.mdb"));
    bytes[0x3C] = char(bytes.at(0x3C) ^ (0xE4 ^ 0xE3)); // 1252 is E4 04, 1251 E3 04
    QTemporaryDir dir;
    writeFile(dir.filePath(QStringLiteral("ru.mdb")), bytes);
    const QString converted = dir.filePath(QStringLiteral("ru.sqlite"));
    AccessImport::convert(dir.filePath(QStringLiteral("ru.mdb")), converted);

    QStringList addresses;
    for (const QVariantList &row : readConverted(converted, QStringLiteral("Orders")).rows) {
        if (row.at(0).toInt() == 10330)
            addresses << row.at(9).toString();
    }
    QCOMPARE(addresses, QStringList{QStringLiteral("Carrera 52 con Ave. Bolнvar #65-98 Llano Largo")});
}

void TestAccess::datesAreAccessDates_data()
{
    // Access counts days from 30 December 1899; the fixture's rows say which
    // year each holds.
    QTest::addColumn<int>("id");
    QTest::addColumn<QStringList>("dates");
    const QString day = QStringLiteral("2021-12-02 00:00:00");
    QTest::newRow("2021") << 1 << QStringList{day, day, day};
    QTest::newRow("year 9999") << 2 << QStringList(3, QStringLiteral("9999-01-01 00:00:00"));
    QTest::newRow("before 1900") << 3
                                 << QStringList{QStringLiteral("1898-01-01 00:00:00"), QStringLiteral("1899-01-01 00:00:00"),
                                                QStringLiteral("1900-01-01 00:00:00")};
    QTest::newRow("before 1000") << 4
                                 << QStringList{QStringLiteral("0632-01-01 00:00:00"), QStringLiteral("0633-01-01 00:00:00"),
                                                QStringLiteral("0634-01-01 00:00:00")};
}

void TestAccess::datesAreAccessDates()
{
    QFETCH(int, id);
    QFETCH(QStringList, dates);
    QTemporaryDir dir;
    const QString converted = dir.filePath(QStringLiteral("dates.sqlite"));
    AccessImport::convert(fixture("DateTestDatabase.mdb"), converted);
    for (const QVariantList &row : readConverted(converted, QStringLiteral("DateTest")).rows) {
        if (row.at(0).toInt() == id)
            QCOMPARE((QStringList{row.at(1).toString(), row.at(2).toString(), row.at(3).toString()}), dates);
    }
}

void TestAccess::unusableFileIsNamedAndNothingIsWritten_data()
{
    QTest::addColumn<QByteArray>("contents");
    QTest::addColumn<QString>("problem");

    const QByteArray nwind = contentsOf(fixture("nwind.mdb"));
    const QByteArray jet4 = contentsOf(fixture("DateTestDatabase.mdb"));
    const QString damaged = QStringLiteral("повреждён или не является базой данных учебника (файл Access: ");
    QByteArray garbage = jet4.left(4096);
    for (int i = 0; garbage.size() < 64 * 4096; ++i)
        garbage.append(char((i * 131 + 7) % 251));

    QTest::newRow("cut inside a page") << nwind.left(nwind.size() / 2 + 100) << damaged + QStringLiteral("файл обрезан");
    QTest::newRow("cut at a page's end") << nwind.left(nwind.size() / 2 / 2048 * 2048) << damaged;
    QTest::newRow("Access header and garbage") << garbage << damaged;
    QTest::newRow("no course tables") << jet4 << QStringLiteral("(формат Access) нет таблицы «files»: это не база данных учебника");
    QTest::newRow("no settings") << accessCourse(false)
                                 << QStringLiteral("(формат Access) нет таблицы «setup»: это не база данных учебника");
    for (const LoopingFile &file : loopingFiles())
        QTest::newRow(file.tag) << loopingFile(file.changes) << damaged + file.stop;
}

void TestAccess::unusableFileIsNamedAndNothingIsWritten()
{
    QFETCH(QByteArray, contents);
    QFETCH(QString, problem);
    const LimitsFor limits(testLimits);
    CourseDir course(false);
    writeFile(course.databasePath(), contents);
    int asked = 0;
    Connection::setAccessQuestion([&asked] { return ++asked, true; });

    const DataModule module;
    Connection::setAccessQuestion({});

    // Each dataset tries the file again and reports the same, as for any
    // file that is not a course.
    QCOMPARE(module.reported.size(), 5);
    for (const QString &message : module.reported) {
        QVERIFY2(message.startsWith(QStringLiteral("ADOConnection1: ")), qPrintable(message));
        QVERIFY2(message.contains(QStringLiteral("«%1»").arg(course.databasePath())), qPrintable(message));
        QVERIFY2(message.contains(problem), qPrintable(message));
    }
    QCOMPARE(asked, 0);
    QCOMPARE(entriesOf(course.path()), QStringList{QStringLiteral("db.mdb")});
    QCOMPARE(contentsOf(course.databasePath()), contents);
    QCOMPARE(entriesOf(cacheFolder()), QStringList());
}

void TestAccess::fileLibmdbReadsWithoutEndIsStoppedAsDamaged_data()
{
    QTest::addColumn<QByteArray>("contents");
    QTest::addColumn<QString>("stop");
    QTest::addColumn<bool>("warns");
    for (const LoopingFile &file : loopingFiles())
        QTest::newRow(file.tag) << loopingFile(file.changes) << file.stop << (file.changes.size() > 1);
}

void TestAccess::fileLibmdbReadsWithoutEndIsStoppedAsDamaged()
{
    QFETCH(QByteArray, contents);
    QFETCH(QString, stop);
    QFETCH(bool, warns);
    const LimitsFor limits(testLimits);
    CourseDir course(false);
    writeFile(course.databasePath(), contents);
    // libmdb's first warnings are shown, not the millions after them.
    if (warns) {
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression(QStringLiteral("^textbook-access: (Unknown record type 5\\n){10}"
                                                               "\\.\\.\\. \\d+ more bytes of warnings not shown$")));
    }

    // The program's events go on meanwhile: a timer of the window's side
    // keeps ticking.
    QTimer ticker;
    QElapsedTimer sinceTick;
    qint64 longestGap = 0;
    int ticks = 0;
    connect(&ticker, &QTimer::timeout, [&] {
        longestGap = std::max(longestGap, sinceTick.restart());
        ++ticks;
    });
    sinceTick.start();
    ticker.start(50);

    QString message;
    const QByteArray written = standardErrorOf([&] {
        try {
            AccessImport::convertInPlace(course.databasePath());
        } catch (const Error &error) {
            message = error.message();
        }
    });
    ticker.stop();
    QCOMPARE(
        message,
        QStringLiteral("Файл «%1» повреждён или не является базой данных учебника (файл Access: %2)").arg(course.databasePath(), stop));
    QVERIFY2(written.size() < 4096, written.left(200).constData());
    QVERIFY(ticks > 0);
    QVERIFY2(longestGap < 1000, qPrintable(QString::number(longestGap)));
    QCOMPARE(entriesOf(course.path()), QStringList{QStringLiteral("db.mdb")});
    QCOMPARE(contentsOf(course.databasePath()), contents);

    // The copy for a course that is not converted is not made either.
    QVERIFY_THROWS_EXCEPTION(Error, AccessImport::cachedCopy(course.databasePath()));
    QCOMPARE(entriesOf(cacheFolder()), QStringList());
}

void TestAccess::startUpShowsABoxWhileTheCourseIsRead()
{
    const LimitsFor limits({3, 100});
    CourseDir course(false);
    writeFile(course.databasePath(), loopingFile(loopingFiles().first().changes));
    const auto visibleBoxes = [] {
        QStringList labels;
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            if (auto *box = qobject_cast<QProgressDialog *>(widget); box && box->isVisible())
                labels << box->labelText();
        }
        return labels;
    };
    QStringList seen;
    QTimer looker;
    connect(&looker, &QTimer::timeout, [&] { seen += visibleBoxes(); });
    looker.start(100);

    // The program's own start-up, which ends on such a course.
    DialogRecorder dialogs;
    QVERIFY_THROWS_EXCEPTION(Error, Startup::createTextbook());
    looker.stop();
    Startup::destroyTextbook();
    QVERIFY(!seen.isEmpty());
    QCOMPARE(seen.first(), QStringLiteral("Преобразование учебника…"));
    QCOMPARE(visibleBoxes(), QStringList());
    QVERIFY2(dialogs.texts().value(0).contains(QStringLiteral("«%1» повреждён или не является базой данных учебника (файл Access: "
                                                              "не прочитан за 3 с)")
                                                   .arg(course.databasePath())),
             qPrintable(dialogs.texts().value(0)));
}

void TestAccess::killedConversionLeavesTheOriginalOrTheWholeResult()
{
    const QByteArray original = contentsOf(fixture("nwind.mdb"));
    CourseDir course(false);
    const QString kept = course.path() + QStringLiteral("/db.access.mdb");
    int cutShort = 0;
    // Killed later each time, half as late again, until a conversion ends
    // before the kill: a few dozen points however slow the build (a
    // sanitizer's is ten times slower).
    for (int delayMs = 0;; delayMs = std::max(10, delayMs * 3 / 2)) {
        QFile::remove(kept);
        writeFile(course.databasePath(), original);
        const auto child = ChildProcess::start({QStringLiteral("convert"), course.databasePath()});
        QVERIFY(child);
        QVERIFY(!ChildProcess::waitForLine(*child, QStringLiteral("START")).isEmpty());
        QTest::qSleep(delayMs);
        child->kill(); // SIGKILL
        child->waitForFinished();
        const bool finished = child->readAllStandardOutput().contains("DONE");

        // db.mdb is the original, or the whole converted file with the
        // original kept beside it; never anything between.
        if (AccessImport::formatOf(course.databasePath()) != AccessImport::Format::None) {
            QCOMPARE(contentsOf(course.databasePath()), original);
            ++cutShort;
        } else {
            QCOMPARE(contentsOf(kept), original);
            QCOMPARE(tablesIn(course.databasePath()), mdbTables(fixture("nwind.mdb")));
        }
        if (finished || AccessImport::formatOf(course.databasePath()) == AccessImport::Format::None)
            break;
        QVERIFY(delayMs < 60000);
    }
    QVERIFY2(cutShort > 0, "no conversion was cut short: every kill came too late");

    // What a cut-short conversion left does not stand in the way of the next.
    QFile::remove(kept);
    writeFile(course.databasePath(), original);
    AccessImport::convertInPlace(course.databasePath());
    QCOMPARE(entriesOf(course.path()), (QStringList{QStringLiteral("db.access.mdb"), QStringLiteral("db.mdb")}));
    QCOMPARE(contentsOf(kept), original);
}

void TestAccess::conversionThatCannotWriteLeavesTheOriginalAlone()
{
    const QByteArray original = contentsOf(fixture("nwind.mdb"));
    CourseDir course(false);
    writeFile(course.databasePath(), original);
    QString message;
    {
        const FileSizeLimit fullDisk(4096);
        try {
            AccessImport::convertInPlace(course.databasePath());
        } catch (const Error &error) {
            message = error.message();
        }
    }
    QVERIFY2(message.startsWith(QStringLiteral("Не удалось записать «%1.converting»: ").arg(course.databasePath())), qPrintable(message));
    QCOMPARE(entriesOf(course.path()), QStringList{QStringLiteral("db.mdb")});
    QCOMPARE(contentsOf(course.databasePath()), original);
}

void TestAccess::cachedCopyIsMadeAgainOnlyForAChangedOriginal()
{
    CourseDir course(false);
    QVERIFY(QFile::copy(fixture("DateTestDatabase.mdb"), course.databasePath()));
    const auto inode = [](const QString &path) {
        struct stat info
        {
        };
        return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_ino : ino_t(0);
    };

    const QString copy = AccessImport::cachedCopy(course.databasePath());
    QVERIFY(copy.startsWith(cacheFolder() + QLatin1Char('/')));
    QCOMPARE(tablesIn(copy), QStringList{QStringLiteral("DateTest")});
    const ino_t first = inode(copy);
    QCOMPARE(AccessImport::cachedCopy(course.databasePath()), copy);
    QCOMPARE(inode(copy), first);

    // The teacher changes the course in Access.
    writeFile(course.databasePath(), contentsOf(fixture("ASampleDatabase.accdb")));
    QFile original(course.databasePath());
    QVERIFY(original.open(QIODevice::ReadWrite));
    QVERIFY(original.setFileTime(QDateTime::currentDateTime().addSecs(60), QFileDevice::FileModificationTime));
    original.close();
    QCOMPARE(AccessImport::cachedCopy(course.databasePath()), copy);
    QCOMPARE(tablesIn(copy), QStringList{QStringLiteral("Asset Items")});
    QCOMPARE(entriesOf(cacheFolder()).size(), 1);
    QCOMPARE(entriesOf(course.path()), QStringList{QStringLiteral("db.mdb")});
}

void TestAccess::answeringYesConvertsTheCourseInPlace()
{
    const QByteArray original = accessCourse();
    CourseDir course(false);
    writeFile(course.databasePath(), original);
    DialogRecorder dialogs;
    dialogs.answer(MessageDlg::Yes);
    {
        Textbook textbook;
        QCOMPARE(dialogs.shown().first().kind, MessageDlg::Confirmation);
        QCOMPARE(dialogs.texts(), (QStringList{question, noLook}));
        dialogs.clear();

        QCOMPARE(contentsOf(course.path() + QStringLiteral("/db.access.mdb")), original);
        QVERIFY(!DMDB->ADOConnection1->isReadOnly());
        FRMMain->show();
        QCOMPARE(FRMMain->windowTitle(), courseTitle);
        // The lectures are the Beverages, non-ASCII names as they were.
        const QStringList lectures = Drive::rows(Drive::child<DBGrid>(FRMMain, "DBGrid1"));
        QCOMPARE(lectures.size(), 12);
        QVERIFY(lectures.contains(QStringLiteral("Côte de Blaye")));

        // The plain password of the delivered course lets the teacher in and
        // is then kept as a hash.
        Drive::logIn(courseLogin, coursePassword);
        QVERIFY(logout);
        QVERIFY(Password::isHash(readSetting(*DMDB, FM_PASS)));
        QCOMPARE(dialogs.texts(), QStringList());
    }
    QVERIFY(Password::isHash(course.scalar(QStringLiteral("SELECT value FROM setup WHERE title = 'FM_PASS'"))));
    QCOMPARE(entriesOf(course.path()), (QStringList{QStringLiteral("db.access.mdb"), QStringLiteral("db.mdb")}));
    QCOMPARE(entriesOf(cacheFolder()), QStringList());

    // The next run starts on the converted course without a question.
    Textbook again;
    QCOMPARE(dialogs.texts(), QStringList{noLook});
    QCOMPARE(DMDB->ADOQLek->recordCount(), 12);
}

void TestAccess::unconvertedCourseIsReadFromACopy_data()
{
    QTest::addColumn<bool>("readOnlyFolder");
    QTest::newRow("the teacher answers no") << false;
    QTest::newRow("a folder that cannot be written") << true;
}

void TestAccess::unconvertedCourseIsReadFromACopy()
{
    QFETCH(bool, readOnlyFolder);
    const QByteArray original = accessCourse();
    MountedCourse mounted(QStringLiteral("8m"));
    if (!mounted.unavailable().isEmpty())
        QSKIP(qPrintable(mounted.unavailable()));
    CourseDir &course = mounted.course();
    writeFile(course.databasePath(), original);
    if (readOnlyFolder)
        QVERIFY(mounted.remount(QStringLiteral("ro")));

    DialogRecorder dialogs;
    dialogs.answer(MessageDlg::No);
    Textbook textbook;
    QCOMPARE(dialogs.texts(), readOnlyFolder ? QStringList{noLook} : (QStringList{question, noLook}));
    dialogs.clear();

    // Students read the course.
    FRMMain->show();
    QCOMPARE(FRMMain->windowTitle(), courseTitle);
    const QStringList lectures = Drive::rows(Drive::child<DBGrid>(FRMMain, "DBGrid1"));
    QCOMPARE(lectures.size(), 12);
    QVERIFY(lectures.contains(QStringLiteral("Côte de Blaye")));

    // Administration says it cannot change it, and a change is refused.
    Drive::logIn(courseLogin, coursePassword);
    QVERIFY(logout);
    FormBehaviour::showForm(FRMAdmin);
    QCOMPARE(dialogs.texts(), QStringList{QStringLiteral("Учебник в формате Access открыт только для чтения")});
    QCOMPARE(dialogs.shown().first().kind, MessageDlg::Information);
    const QString refused = errorOf([] {
        DMDB->ADOQLek->edit();
        DMDB->ADOQLek->fieldByName(titleField).setAsString(QStringLiteral("Новое название"));
        DMDB->ADOQLek->post();
    });
    DMDB->ADOQLek->cancel();
    QCOMPARE(refused, QStringLiteral("ADOQLek: Учебник в формате Access открыт только для чтения; изменения не сохранены"));

    // The course folder is as it was; the copy is in the user's cache.
    QCOMPARE(entriesOf(course.path()), QStringList{QStringLiteral("db.mdb")});
    QCOMPARE(contentsOf(course.databasePath()), original);
    QCOMPARE(entriesOf(cacheFolder()).size(), 1);
    QCOMPARE(DMDB->ADOConnection1->openedPath(), cacheFolder() + QLatin1Char('/') + entriesOf(cacheFolder()).first());
}

void TestAccess::convertedFixtureWithCourseTablesStartsAsUsual()
{
    // A converted file with the course's tables added is the program's own
    // format: start-up is the usual one.
    CourseDir course(false);
    AccessImport::convert(fixture("DateTestDatabase.mdb"), course.databasePath());
    course.exec(QStringLiteral("CREATE TABLE files (id INTEGER PRIMARY KEY AUTOINCREMENT, title TEXT, filename TEXT, type INTEGER)"));
    course.exec(QStringLiteral("CREATE TABLE setup (id INTEGER PRIMARY KEY AUTOINCREMENT, title TEXT NOT NULL, value TEXT)"));
    course.exec(
        QStringLiteral("INSERT INTO files (title, filename, type) SELECT ShortTextCol, 'lectures/' || IDCol || '.html', 1 FROM DateTest"));
    for (const auto &[key, value] :
         {std::pair{"FM_TITLE", "Даты"}, std::pair{"FM_LOGIN", "teacher"}, std::pair{"FM_PASS", "plain"}, std::pair{"FM_STYLE", "Windows"}})
        course.exec(QStringLiteral("INSERT INTO setup (title, value) VALUES (?, ?)"), {QString::fromUtf8(key), QString::fromUtf8(value)});

    DialogRecorder dialogs;
    Textbook textbook;
    QCOMPARE(dialogs.texts(), QStringList());
    FRMMain->show();
    QCOMPARE(FRMMain->windowTitle(), QStringLiteral("Даты"));
    QCOMPARE(Drive::rows(Drive::child<DBGrid>(FRMMain, "DBGrid1")).size(), 6);
    Drive::logIn(QStringLiteral("teacher"), QStringLiteral("plain"));
    QVERIFY(logout);
    QVERIFY(Password::isHash(course.scalar(QStringLiteral("SELECT value FROM setup WHERE title = 'FM_PASS'"))));
}

TEXTBOOK_TEST_MAIN_WITH_CHILD(TestAccess, convertingChild)
#include "tst_access.moc"
