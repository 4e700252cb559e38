// "Добавить страницы…" in the topics editor: many pages at once, from the
// course's html folder or copied in from elsewhere with what they use.
#include "admin/flags.h"
#include "admin/modifi.h"
#include "admin/opendialog.h"
#include "admin/pagelist.h"
#include "controls/browserpane.h"
#include "controls/dbgrid.h"
#include "data/pages.h"

#include "support/drive.h"
#include "support/files.h"
#include "support/fixture.h"

#include <QDir>
#include <QDirIterator>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QStringEncoder>
#include <QTableWidget>
#include <QtTest>

namespace {

const QByteArray picture("\x89PNG\r\n\x1a\n picture bytes", 22);

QByteArray encoded(const QString &text, const char *charset)
{
    QStringEncoder encoder(charset);
    return encoder.encode(text);
}

// A teacher's folder of pages: three character sets, a page titled only by
// its heading, one with neither, a picture, a style sheet, a linked page and
// a page in a subfolder.
void makeIncoming(const QString &folder)
{
    writeFile(folder + QStringLiteral("/utf8.html"),
              QStringLiteral("<html><head><meta charset=\"utf-8\"><title>Лекция в UTF-8</title>"
                             "<link rel=\"stylesheet\" href=\"style.css\"></head>"
                             "<body><img src=\"pics/one.png\"><a href=\"more.html#part\">Дальше</a></body></html>")
                  .toUtf8());
    writeFile(folder + QStringLiteral("/cp1251.html"),
              encoded(QStringLiteral("<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=windows-1251\"></head>"
                                     "<body><h1>Заголовок в windows-1251</h1><img src='pics/two.png'></body></html>"),
                      "windows-1251"));
    writeFile(
        folder + QStringLiteral("/koi8.html"),
        encoded(QStringLiteral("<html><head><meta charset=\"koi8-r\"><title>Страница в KOI8-R</title></head><body>Текст</body></html>"),
                "koi8-r"));
    writeFile(folder + QStringLiteral("/more.html"),
              "<html><head><title>More</title></head><body><a href=\"http://example.org/x.html\">x</a></body></html>");
    writeFile(folder + QStringLiteral("/notitle.html"), "<html><body><p>no title</p></body></html>");
    writeFile(folder + QStringLiteral("/sub/deep.html"),
              "<html><head><title>Deep</title></head><body><img src=\"../pics/one.png\"></body></html>");
    writeFile(folder + QStringLiteral("/pics/one.png"), picture);
    writeFile(folder + QStringLiteral("/pics/two.png"), picture + "2");
    writeFile(folder + QStringLiteral("/style.css"), "body { color: black }");
    writeFile(folder + QStringLiteral("/unused.png"), picture + "unused");
}

// What the list of pages showed, a row "ticked|title|file|mark" each.
QStringList rowsOf(const QTableWidget *table)
{
    QStringList rows;
    for (int row = 0; row < table->rowCount(); ++row) {
        rows << QStringLiteral("%1|%2|%3|%4")
                    .arg(table->item(row, 0)->checkState() == Qt::Checked ? QStringLiteral("x") : QStringLiteral(" "),
                         table->item(row, 1)->text(), table->item(row, 2)->text(), table->item(row, 3)->text());
    }
    return rows;
}

// The files the list says will be copied, a row "copy|size" each.
QStringList copiesShown(const QDialog *list)
{
    const auto *table = list->findChild<QTableWidget *>(QStringLiteral("TableFiles"));
    QStringList rows;
    for (int row = 0; row < table->rowCount(); ++row)
        rows << table->item(row, 0)->text() + QLatin1Char('|') + table->item(row, 1)->text();
    return rows;
}

// The files the list says are left out.
QStringList skippedShown(const QDialog *list)
{
    const auto *skipped = list->findChild<QListWidget *>(QStringLiteral("ListSkipped"));
    QStringList rows;
    for (int row = 0; row < skipped->count(); ++row)
        rows << skipped->item(row)->text();
    return skipped->isVisibleTo(list) ? rows : QStringList();
}

// Every file and folder under `folder`, by its path there.
QStringList filesIn(const QString &folder)
{
    QStringList files;
    QDirIterator it(folder, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << QDir(folder).relativeFilePath(it.next());
    files.sort();
    return files;
}

void clickCell(QTableWidget *table, int row, int column)
{
    const QRect cell = table->visualRect(table->model()->index(row, column));
    QTest::mouseClick(table->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
}

// Presses "Добавить страницы…" and takes the menu's entry for files or a
// folder, as a person does.
void addPages(bool folder)
{
    auto *button = Drive::child<QPushButton>(FRMModifi, "BitBtn4");
    QVERIFY(button->menu());
    button->menu()->actions().at(folder ? 1 : 0)->trigger();
}

} // namespace

class TestAddPages : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void folderFromOutsideIsCopiedAndAddedAfterTheList();
    void pagesInsideTheHtmlFolderAreTakenWhereTheyLie();
    void nameClashIsTheTeachersChoice_data();
    void nameClashIsTheTeachersChoice();
    void refusedRowLeavesNoEntryAndNoCopy();
    void copiesNeverLeaveTheHtmlFolder();
    void listNamesEveryFileCopiedWithItsSize();
    void filesLeftOutAreNamedAndNotCopied_data();
    void filesLeftOutAreNamedAndNotCopied();
    void longChainOfLinkedPagesIsImported();
    void folderOfPagesTooDeepIsRefusedWithTheReason();

private:
    std::unique_ptr<CourseDir> m_course;
    std::unique_ptr<QTemporaryDir> m_incoming;
    QString m_html;
};

void TestAddPages::initTestCase()
{
    BrowserPane::setEngineEnabled(false);
}

// A course with its own html folder (the sample's pages) and a folder of
// pages elsewhere.
void TestAddPages::init()
{
    m_course = std::make_unique<CourseDir>();
    m_html = m_course->path() + QStringLiteral("/html/");
    QDirIterator it(QStringLiteral(SAMPLE_HTML), QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        writeFile(m_html + QDir(QStringLiteral(SAMPLE_HTML)).relativeFilePath(file), contentsOf(file));
    }
    setHtmlFolder(m_html);
    m_incoming = std::make_unique<QTemporaryDir>();
    makeIncoming(m_incoming->path() + QStringLiteral("/incoming"));
}

void TestAddPages::cleanup()
{
    OpenDialog::setPagesResponder({});
    setHtmlFolder(QString());
    m_incoming.reset();
    m_course.reset();
}

void TestAddPages::folderFromOutsideIsCopiedAndAddedAfterTheList()
{
    const QString incoming = m_incoming->path() + QStringLiteral("/incoming");
    m_course->exec(QStringLiteral("INSERT INTO files (title, filename, type) VALUES ('Ещё', 'lectures/more.html', 1)"));
    DialogRecorder dialogs;
    Textbook textbook;
    dialogs.clear();
    Drive::openTopicsEditor("BitBtn1");
    const QStringList before = m_course->allFiles();
    const QStringList lecturesBefore = filesIn(m_html + QStringLiteral("lectures"));

    OpenDialog::setPagesResponder([incoming](bool folder) { return folder ? QStringList{incoming} : QStringList(); });
    dialogs.answer(MessageDlg::Yes); // copy them in
    QStringList shown, edited;
    Drive::DialogWatcher<TFRMPageList> watcher([&](TFRMPageList *list) {
        auto *table = list->findChild<QTableWidget *>(QStringLiteral("TablePages"));
        shown = rowsOf(table);
        // The page without a title gets one; the one in the subfolder is
        // left out.
        clickCell(table, 3, 1);
        Drive::typeIntoCell(table, QStringLiteral("Без названия"));
        clickCell(table, 4, 1);
        QTest::keyClick(table, Qt::Key_Left);
        QTest::keyClick(table, Qt::Key_Space);
        edited = rowsOf(table);
        QTest::mouseClick(Drive::buttonReading(list, QStringLiteral("Добавить")), Qt::LeftButton);
    });
    addPages(true);

    QCOMPARE(watcher.seen(), 1);
    QCOMPARE(shown,
             (QStringList{QStringLiteral("x|Заголовок в windows-1251|lectures/cp1251.html|"),
                          QStringLiteral("x|Страница в KOI8-R|lectures/koi8.html|"), QStringLiteral(" |More|lectures/more.html|уже есть"),
                          QStringLiteral("x|notitle|lectures/notitle.html|"), QStringLiteral("x|Deep|lectures/sub/deep.html|"),
                          QStringLiteral("x|Лекция в UTF-8|lectures/utf8.html|")}));
    QCOMPARE(edited.at(3), QStringLiteral("x|Без названия|lectures/notitle.html|"));
    QCOMPARE(edited.at(4), QStringLiteral(" |Deep|lectures/sub/deep.html|"));
    QCOMPARE(dialogs.shown().size(), 2);
    QVERIFY2(dialogs.texts().at(0).contains(QStringLiteral("Скопировать в папку учебника?")), qPrintable(dialogs.texts().at(0)));
    QCOMPARE(dialogs.texts().at(1), QStringLiteral("Добавлено страниц: 4"));

    // The ticked pages are entries of the lectures, in the list's order.
    QCOMPARE(m_course->allFiles().mid(0, before.size()), before);
    QStringList added;
    for (const QString &row : m_course->allFiles().mid(before.size()))
        added << row.section(QLatin1Char('|'), 1);
    QCOMPARE(added,
             (QStringList{QStringLiteral("Заголовок в windows-1251|lectures/cp1251.html|1"),
                          QStringLiteral("Страница в KOI8-R|lectures/koi8.html|1"), QStringLiteral("Без названия|lectures/notitle.html|1"),
                          QStringLiteral("Лекция в UTF-8|lectures/utf8.html|1")}));
    QCOMPARE(Drive::rows(Drive::topicsList()).size(), 5 + 1 + 4);

    // Copied: those pages and what they use; not the page left out, nor a
    // file no page uses.
    QStringList copied = filesIn(m_html + QStringLiteral("lectures"));
    for (const QString &file : lecturesBefore)
        copied.removeOne(file);
    QCOMPARE(copied,
             (QStringList{QStringLiteral("cp1251.html"), QStringLiteral("koi8.html"), QStringLiteral("more.html"),
                          QStringLiteral("notitle.html"), QStringLiteral("pics"), QStringLiteral("pics/one.png"),
                          QStringLiteral("pics/two.png"), QStringLiteral("style.css"), QStringLiteral("utf8.html")}));
    copied.removeOne(QStringLiteral("pics"));
    for (const QString &file : copied)
        QCOMPARE(contentsOf(m_html + QStringLiteral("lectures/") + file), contentsOf(incoming + QLatin1Char('/') + file));
}

void TestAddPages::pagesInsideTheHtmlFolderAreTakenWhereTheyLie()
{
    writeFile(m_html + QStringLiteral("extra/new.html"), "<title>Новая</title>");
    DialogRecorder dialogs;
    Textbook textbook;
    dialogs.clear();
    Drive::openTopicsEditor("BitBtn3");
    const QStringList before = m_course->allFiles();
    const QStringList html = filesIn(m_html);

    const QString html_ = m_html;
    OpenDialog::setPagesResponder([html_](bool folder) {
        return folder ? QStringList()
                      : QStringList{html_ + QStringLiteral("lectures/lecture1.html"), html_ + QStringLiteral("extra/new.html")};
    });
    QStringList shown;
    Drive::DialogWatcher<TFRMPageList> watcher([&](TFRMPageList *list) {
        shown = rowsOf(list->findChild<QTableWidget *>(QStringLiteral("TablePages")));
        QTest::mouseClick(Drive::buttonReading(list, QStringLiteral("Добавить")), Qt::LeftButton);
    });
    addPages(false);

    QCOMPARE(shown,
             (QStringList{QStringLiteral(" |Лекция 1. Введение в C++|lectures/lecture1.html|уже есть"),
                          QStringLiteral("x|Новая|extra/new.html|")}));
    QCOMPARE(dialogs.texts(), QStringList{QStringLiteral("Добавлено страниц: 1")});
    QCOMPARE(m_course->allFiles().size(), before.size() + 1);
    QVERIFY(m_course->allFiles().last().endsWith(QStringLiteral("|Новая|extra/new.html|3")));
    QCOMPARE(filesIn(m_html), html);
}

void TestAddPages::nameClashIsTheTeachersChoice_data()
{
    QTest::addColumn<int>("answer");
    QTest::addColumn<QString>("filename"); // of the entry added; empty for none
    QTest::newRow("replace") << int(MessageDlg::Yes) << "lectures/utf8.html";
    QTest::newRow("a new folder") << int(MessageDlg::No) << "lectures/incoming/utf8.html";
    QTest::newRow("cancel") << int(MessageDlg::Cancel) << "";
}

void TestAddPages::nameClashIsTheTeachersChoice()
{
    QFETCH(int, answer);
    QFETCH(QString, filename);
    const QString incoming = m_incoming->path() + QStringLiteral("/incoming");
    const QByteArray old("<title>Старая</title>");
    writeFile(m_html + QStringLiteral("lectures/utf8.html"), old);
    DialogRecorder dialogs;
    Textbook textbook;
    dialogs.clear();
    Drive::openTopicsEditor("BitBtn1");
    const QStringList before = m_course->allFiles();
    const QStringList html = filesIn(m_html);

    OpenDialog::setPagesResponder([incoming](bool) { return QStringList{incoming + QStringLiteral("/utf8.html")}; });
    dialogs.answer(MessageDlg::Yes);
    dialogs.answer(MessageDlg::Button(answer));
    Drive::DialogWatcher<TFRMPageList> watcher(
        [](TFRMPageList *list) { QTest::mouseClick(Drive::buttonReading(list, QStringLiteral("Добавить")), Qt::LeftButton); });
    addPages(false);

    QVERIFY2(dialogs.texts().value(1).contains(QStringLiteral("lectures/utf8.html")), qPrintable(dialogs.texts().join(QLatin1Char('/'))));
    QCOMPARE(dialogs.shown().at(1).buttons, (QList<MessageDlg::Button>{MessageDlg::Yes, MessageDlg::No, MessageDlg::Cancel}));
    if (filename.isEmpty()) {
        QCOMPARE(watcher.seen(), 0);
        QCOMPARE(m_course->allFiles(), before);
        QCOMPARE(filesIn(m_html), html);
        QCOMPARE(contentsOf(m_html + QStringLiteral("lectures/utf8.html")), old);
        return;
    }
    QCOMPARE(m_course->allFiles().size(), before.size() + 1);
    QVERIFY(m_course->allFiles().last().endsWith(QStringLiteral("|Лекция в UTF-8|%1|1").arg(filename)));
    // The page and what it uses, side by side as they were.
    const QString folder = m_html + QFileInfo(filename).path() + QLatin1Char('/');
    QCOMPARE(contentsOf(folder + QStringLiteral("utf8.html")), contentsOf(incoming + QStringLiteral("/utf8.html")));
    QCOMPARE(contentsOf(folder + QStringLiteral("pics/one.png")), picture);
    QCOMPARE(contentsOf(folder + QStringLiteral("style.css")), contentsOf(incoming + QStringLiteral("/style.css")));
    QCOMPARE(contentsOf(folder + QStringLiteral("more.html")), contentsOf(incoming + QStringLiteral("/more.html")));
    if (answer == MessageDlg::No)
        QCOMPARE(contentsOf(m_html + QStringLiteral("lectures/utf8.html")), old);
}

void TestAddPages::refusedRowLeavesNoEntryAndNoCopy()
{
    // The database refuses one of the pages: none is added, nothing copied.
    m_course->exec(QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON files WHEN NEW.title = 'Страница в KOI8-R' "
                                  "BEGIN SELECT RAISE(ABORT, 'refused'); END"));
    const QString incoming = m_incoming->path() + QStringLiteral("/incoming");
    DialogRecorder dialogs;
    Textbook textbook;
    dialogs.clear();
    Drive::openTopicsEditor("BitBtn1");
    const QStringList before = m_course->allFiles();
    const QStringList html = filesIn(m_html);

    OpenDialog::setPagesResponder([incoming](bool) { return QStringList{incoming}; });
    dialogs.answer(MessageDlg::Yes);
    Drive::DialogWatcher<TFRMPageList> watcher(
        [](TFRMPageList *list) { QTest::mouseClick(Drive::buttonReading(list, QStringLiteral("Добавить")), Qt::LeftButton); });
    addPages(true);

    QCOMPARE(watcher.seen(), 1);
    QCOMPARE(dialogs.shown().size(), 2);
    QCOMPARE(dialogs.shown().at(1).kind, MessageDlg::Error);
    QCOMPARE(m_course->allFiles(), before);
    QCOMPARE(Drive::rows(Drive::topicsList()).size(), 5);
    QCOMPARE(filesIn(m_html), html);
}

void TestAddPages::copiesNeverLeaveTheHtmlFolder()
{
    // The category's folder is a link to somewhere else.
    QTemporaryDir elsewhere;
    QVERIFY(QDir(m_html + QStringLiteral("labs")).removeRecursively());
    QVERIFY(QFile::link(elsewhere.path(), m_html + QStringLiteral("labs")));
    const QString incoming = m_incoming->path() + QStringLiteral("/incoming");
    DialogRecorder dialogs;
    Textbook textbook;
    dialogs.clear();
    Drive::openTopicsEditor("BitBtn2");
    const QStringList before = m_course->allFiles();

    OpenDialog::setPagesResponder([incoming](bool) { return QStringList{incoming + QStringLiteral("/koi8.html")}; });
    dialogs.answer(MessageDlg::Yes);
    Drive::DialogWatcher<TFRMPageList> watcher(
        [](TFRMPageList *list) { QTest::mouseClick(Drive::buttonReading(list, QStringLiteral("Добавить")), Qt::LeftButton); });
    addPages(false);

    QCOMPARE(dialogs.shown().size(), 2);
    QCOMPARE(dialogs.shown().at(1).kind, MessageDlg::Error);
    QVERIFY2(dialogs.texts().at(1).contains(QStringLiteral("вне папки страниц учебника")), qPrintable(dialogs.texts().at(1)));
    QCOMPARE(filesIn(elsewhere.path()), QStringList());
    QCOMPARE(m_course->allFiles(), before);
}

void TestAddPages::listNamesEveryFileCopiedWithItsSize()
{
    const QString incoming = m_incoming->path() + QStringLiteral("/incoming");
    DialogRecorder dialogs;
    Textbook textbook;
    dialogs.clear();
    Drive::openTopicsEditor("BitBtn1");
    const QStringList lecturesBefore = filesIn(m_html + QStringLiteral("lectures"));
    const auto row = [&incoming](const QString &file) {
        return QStringLiteral("lectures/%1|%2").arg(file).arg(QFileInfo(incoming + QLatin1Char('/') + file).size());
    };

    OpenDialog::setPagesResponder([incoming](bool) { return QStringList{incoming}; });
    dialogs.answer(MessageDlg::Yes);
    QStringList all, withoutDeep, withoutUtf8, label;
    Drive::DialogWatcher<TFRMPageList> watcher([&](TFRMPageList *list) {
        auto *table = list->findChild<QTableWidget *>(QStringLiteral("TablePages"));
        all = copiesShown(list);
        label << list->findChild<QLabel *>(QStringLiteral("LabelFiles"))->text();
        // Unticking a page takes away what only it needs.
        clickCell(table, 4, 0);
        QTest::keyClick(table, Qt::Key_Space);
        withoutDeep = copiesShown(list);
        clickCell(table, 5, 0);
        QTest::keyClick(table, Qt::Key_Space);
        withoutUtf8 = copiesShown(list);
        label << list->findChild<QLabel *>(QStringLiteral("LabelFiles"))->text();
        QTest::mouseClick(Drive::buttonReading(list, QStringLiteral("Добавить")), Qt::LeftButton);
    });
    addPages(true);

    QCOMPARE(watcher.seen(), 1);
    QCOMPARE(all,
             (QStringList{row(QStringLiteral("cp1251.html")), row(QStringLiteral("pics/two.png")), row(QStringLiteral("koi8.html")),
                          row(QStringLiteral("more.html")), row(QStringLiteral("notitle.html")), row(QStringLiteral("sub/deep.html")),
                          row(QStringLiteral("pics/one.png")), row(QStringLiteral("utf8.html")), row(QStringLiteral("style.css"))}));
    QStringList expected = all;
    expected.removeOne(row(QStringLiteral("sub/deep.html")));
    QCOMPARE(withoutDeep, expected);
    for (const QString &file : {QStringLiteral("pics/one.png"), QStringLiteral("utf8.html"), QStringLiteral("style.css")})
        expected.removeOne(row(file));
    QCOMPARE(withoutUtf8, expected);
    qint64 total = 0;
    for (const QString &file : all)
        total += file.section(QLatin1Char('|'), 1).toLongLong();
    QCOMPARE(label.value(0), QStringLiteral("В папку учебника будут скопированы файлы: 9, всего %1 байт.").arg(total));
    QVERIFY2(label.value(1).startsWith(QStringLiteral("В папку учебника будут скопированы файлы: 5,")), qPrintable(label.value(1)));

    // What was copied is what the list named last.
    QStringList copied = filesIn(m_html + QStringLiteral("lectures"));
    for (const QString &file : lecturesBefore)
        copied.removeOne(file);
    copied.removeOne(QStringLiteral("pics"));
    QStringList named;
    for (const QString &file : std::as_const(withoutUtf8))
        named << file.section(QLatin1Char('|'), 0, 0).mid(int(qstrlen("lectures/")));
    named.sort();
    QCOMPARE(copied, named);
    QCOMPARE(dialogs.texts().last(), QStringLiteral("Добавлено страниц: 4"));
}

void TestAddPages::filesLeftOutAreNamedAndNotCopied_data()
{
    // A folder with page.html (linking to `link`), and `made` made there;
    // "outside" is a folder elsewhere with secret.png and secret.html.
    QTest::addColumn<QString>("made");      // "file -> target", "file: html", or "file ~ size" (an empty file)
    QTest::addColumn<QString>("link");      // what page.html links to
    QTest::addColumn<QString>("skipped");   // the line naming it in the list
    QTest::addColumn<bool>("courseFolder"); // the folder is inside the course's folder, beside db.mdb
    const QString outside = QStringLiteral("лежит вне выбранной папки (символическая ссылка)");
    QTest::newRow("picture linking elsewhere") << "key.png -> outside/secret.png"
                                               << "key.png" << QStringLiteral("key.png — %1").arg(outside) << false;
    QTest::newRow("folder linking elsewhere") << "linked -> outside"
                                              << "linked/secret.png" << QStringLiteral("linked/secret.png — %1").arg(outside) << false;
    QTest::newRow("page linking elsewhere") << "other.html -> outside/secret.html"
                                            << "other.html" << QStringLiteral("other.html — %1").arg(outside) << false;
    QTest::newRow("file linking to the course's database") << "data.bin -> db.mdb"
                                                           << "data.bin" << QStringLiteral("data.bin — %1").arg(outside) << false;
    QTest::newRow("the course's database in the folder chosen")
        << ""
        << "../db.mdb" << QStringLiteral("db.mdb — это база данных учебника") << true;
    QTest::newRow("files over the size of one import")
        << QStringLiteral("big.bin ~ %1").arg(PageImport::maxTotalBytes) << "big.bin"
        << QStringLiteral("big.bin — с ним копируемые файлы заняли бы больше 1024 МБ") << false;
    QTest::newRow("page of 60,000 nested tags") << QStringLiteral("deep.html: ") + QString::fromLatin1(QByteArray("<div>").repeated(60000))
                                                << "deep.html" << QStringLiteral("deep.html — теги вложены глубже 2000 уровней") << false;
}

void TestAddPages::filesLeftOutAreNamedAndNotCopied()
{
    QFETCH(QString, made);
    QFETCH(QString, link);
    QFETCH(QString, skipped);
    QFETCH(bool, courseFolder);
    QTemporaryDir outside;
    writeFile(outside.filePath(QStringLiteral("secret.png")), "private key");
    writeFile(outside.filePath(QStringLiteral("secret.html")), "<title>Secret</title>");
    const QString folder = courseFolder ? m_course->path() + QStringLiteral("/notes") : m_incoming->path() + QStringLiteral("/chosen");
    writeFile(folder + QStringLiteral("/page.html"),
              QStringLiteral("<title>Страница</title><img src=\"%1\"><a href=\"%1\">x</a>").arg(link).toUtf8());
    if (made.contains(QStringLiteral(": ")))
        writeFile(folder + QLatin1Char('/') + made.section(QStringLiteral(": "), 0, 0), made.section(QStringLiteral(": "), 1).toUtf8());
    if (made.contains(QStringLiteral(" ~ "))) {
        QFile big(folder + QLatin1Char('/') + made.section(QStringLiteral(" ~ "), 0, 0));
        QVERIFY(big.open(QIODevice::WriteOnly));
        QVERIFY(big.resize(made.section(QStringLiteral(" ~ "), 1).toLongLong()));
    }
    if (made.contains(QStringLiteral(" -> "))) {
        QString target = made.section(QStringLiteral(" -> "), 1);
        target = target == QLatin1String("db.mdb") ? m_course->databasePath() : outside.path() + target.mid(int(qstrlen("outside")));
        QVERIFY(QFile::link(target, folder + QLatin1Char('/') + made.section(QStringLiteral(" -> "), 0, 0)));
    }
    const QString chosen = courseFolder ? m_course->path() : folder;
    DialogRecorder dialogs;
    Textbook textbook;
    dialogs.clear();
    Drive::openTopicsEditor("BitBtn1");
    const QStringList html = filesIn(m_html);

    OpenDialog::setPagesResponder([chosen](bool) { return QStringList{chosen}; });
    dialogs.answer(MessageDlg::Yes);
    QStringList pages, copies, left;
    Drive::DialogWatcher<TFRMPageList> watcher([&](TFRMPageList *list) {
        pages = rowsOf(list->findChild<QTableWidget *>(QStringLiteral("TablePages")));
        copies = copiesShown(list);
        left = skippedShown(list);
        QTest::mouseClick(Drive::buttonReading(list, QStringLiteral("Добавить")), Qt::LeftButton);
    });
    addPages(true);

    QCOMPARE(watcher.seen(), 1);
    // The page is added, what it links to is named and left out.
    const QString page = courseFolder ? QStringLiteral("lectures/notes/page.html") : QStringLiteral("lectures/page.html");
    QVERIFY2(pages.contains(QStringLiteral("x|Страница|%1|").arg(page)), qPrintable(pages.join(QLatin1Char('/'))));
    QCOMPARE(copies, QStringList{page + QLatin1Char('|') + QString::number(QFileInfo(folder + QStringLiteral("/page.html")).size())});
    QCOMPARE(left, QStringList{skipped});
    const int ticked =
        int(std::count_if(pages.cbegin(), pages.cend(), [](const QString &row) { return row.startsWith(QLatin1Char('x')); }));
    QCOMPARE(dialogs.texts().last(), QStringLiteral("Добавлено страниц: %1\nПропущено файлов: 1").arg(ticked));
    QVERIFY(m_course->allFiles().last().endsWith(QStringLiteral("|Страница|%1|1").arg(page)));
    QStringList added = filesIn(m_html);
    for (const QString &file : html)
        added.removeOne(file);
    QStringList expected{page};
    if (courseFolder)
        expected << QStringLiteral("lectures/notes");
    expected.sort();
    QCOMPARE(added, expected);
}

void TestAddPages::longChainOfLinkedPagesIsImported()
{
    // 20,000 pages, each linking to the next.
    const int count = 20000;
    const QString chain = m_incoming->path() + QStringLiteral("/chain");
    const auto name = [](int n) { return QStringLiteral("p%1.html").arg(n, 5, 10, QLatin1Char('0')); };
    for (int n = 0; n < count; ++n)
        writeFile(chain + QLatin1Char('/') + name(n),
                  QStringLiteral("<title>Звено %1</title><a href=\"%2\">дальше</a>").arg(n).arg(name(n + 1)).toUtf8());
    DialogRecorder dialogs;
    Textbook textbook;
    dialogs.clear();
    Drive::openTopicsEditor("BitBtn1");
    const int before = int(m_course->allFiles().size());

    // The window goes on answering while the pages are read: a timer fires
    // between the choice of the folder and the question that follows the
    // reading.
    int ticksWhileReading = 0;
    bool reading = false;
    QTimer ticks;
    QObject::connect(&ticks, &QTimer::timeout, [&] {
        if (reading && dialogs.shown().isEmpty())
            ++ticksWhileReading;
    });
    ticks.start(1);
    OpenDialog::setPagesResponder([&](bool) {
        reading = true;
        return QStringList{chain};
    });
    dialogs.answer(MessageDlg::Yes);
    int rows = 0, copies = 0;
    Drive::DialogWatcher<TFRMPageList> watcher([&](TFRMPageList *list) {
        rows = list->findChild<QTableWidget *>(QStringLiteral("TablePages"))->rowCount();
        copies = int(copiesShown(list).size());
        QTest::mouseClick(Drive::buttonReading(list, QStringLiteral("Добавить")), Qt::LeftButton);
    });
    addPages(true);

    QVERIFY(ticksWhileReading > 0);
    QCOMPARE(watcher.seen(), 1);
    QCOMPARE(rows, count);
    QCOMPARE(copies, count);
    QCOMPARE(dialogs.texts().last(), QStringLiteral("Добавлено страниц: %1").arg(count));
    QCOMPARE(int(m_course->allFiles().size()), before + count);
    QVERIFY(m_course->allFiles().last().endsWith(QStringLiteral("|Звено %1|lectures/%2|1").arg(count - 1).arg(name(count - 1))));
    QCOMPARE(contentsOf(m_html + QStringLiteral("lectures/") + name(count - 1)), contentsOf(chain + QLatin1Char('/') + name(count - 1)));
}

void TestAddPages::folderOfPagesTooDeepIsRefusedWithTheReason()
{
    const QString folder = m_incoming->path() + QStringLiteral("/deep");
    writeFile(folder + QStringLiteral("/deep.html"), QByteArray("<div>").repeated(60000));
    DialogRecorder dialogs;
    Textbook textbook;
    dialogs.clear();
    Drive::openTopicsEditor("BitBtn1");
    const QStringList before = m_course->allFiles();
    const QStringList html = filesIn(m_html);

    OpenDialog::setPagesResponder([folder](bool) { return QStringList{folder}; });
    Drive::DialogWatcher<TFRMPageList> watcher([](TFRMPageList *list) { list->reject(); });
    addPages(true);

    QCOMPARE(watcher.seen(), 0);
    QCOMPARE(dialogs.shown().size(), 1);
    QCOMPARE(dialogs.shown().at(0).kind, MessageDlg::Error);
    QCOMPARE(dialogs.texts().at(0), QStringLiteral("Ни одна страница не добавлена:\ndeep.html — теги вложены глубже 2000 уровней."));
    QCOMPARE(m_course->allFiles(), before);
    QCOMPARE(filesIn(m_html), html);
}

QTEST_MAIN(TestAddPages)
#include "tst_addpages.moc"
