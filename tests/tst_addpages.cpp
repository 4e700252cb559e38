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
#include "support/fixture.h"

#include <QDir>
#include <QDirIterator>
#include <QMenu>
#include <QPushButton>
#include <QStringEncoder>
#include <QTableWidget>
#include <QtTest>

namespace {

const QByteArray picture("\x89PNG\r\n\x1a\n picture bytes", 22);

void writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
}

QByteArray contentsOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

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

QTEST_MAIN(TestAddPages)
#include "tst_addpages.moc"
