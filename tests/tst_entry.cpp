/*
 * Drives the entry editor FRMIE through its widgets, opened from the topics editor FRMModifi, and
 * checks what reaches the `files` table. A typical test makes a fresh Run, opens a category,
 * presses the add or edit button, fills the boxes and presses OK, then compares rows read by SQL
 * with a snapshot taken before. Messages are recorded rather than shown, except where a test
 * switches to the real boxes. The questions about page names are filtered out of most message
 * checks, since many tests use names of pages that need not exist. Snapshots have to be taken
 * before the save they judge.
 */
#include "admin/IE.h"
#include "admin/admin.h"
#include "admin/flags.h"
#include "admin/modifi.h"
#include "admin/opendialog.h"
#include "app/startup.h"
#include "controls/browserpane.h"
#include "controls/dbgrid.h"
#include "controls/form.h"
#include "data/dataset.h"
#include "data/dm.h"
#include "data/pages.h"

#include "support/drive.h"
#include "support/fixture.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QMessageBox>
#include <QtTest>

namespace {

// Expected after a save of either kind: the editor reports an edited row with the same words as an
// added one.
const QString added = QStringLiteral("Данные успешно добавлены!");

QComboBox *typeList()
{
    return Drive::child<QComboBox>(FRMIE, "ComboBox1");
}

// Goes through the keyboard instead of setCurrentIndex, so the list may end up holding text that
// matches no entry. The old text is selected and deleted first; with an empty `text` the box is
// left erased. Needs an editable combo box, because lineEdit() is null for others.
void typeIntoTypeList(const QString &text)
{
    QLineEdit *edit = typeList()->lineEdit();
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Delete);
    Drive::typeText(edit, text);
}

// Replaces both texts; an empty string empties its box. The type list is not touched, so the entry
// keeps the category that the editor was opened with unless the test changes it.
void fill(const QString &title, const QString &filename)
{
    Drive::type(FRMIE, "Edit2", title);
    Drive::type(FRMIE, "Edit3", filename);
}

// Presses the entry editor's save button. The editor stays open afterwards, which is why tests can
// call this twice in a row.
void ok()
{
    Drive::click(FRMIE, "BitBtn2");
}

// Gives "title|filename|type" without the id, for example "Тема|lectures/x.html|1". An emptied
// file name shows as two bars together, as in "Тема||1". In SQL, joining a NULL gives NULL, so
// such a match also tells that the column holds empty text.
QString row(const CourseDir &course, const QString &id)
{
    return course.scalar(QStringLiteral("SELECT title || '|' || filename || '|' || type FROM files WHERE id = ?"), {id});
}

// Finds a row by its file name, so call it while that name is still stored: after a save that
// changes the name, only an id fetched earlier leads back to the row.
QString idOf(const CourseDir &course, const QString &filename)
{
    return course.scalar(QStringLiteral("SELECT id FROM files WHERE filename = ?"), {filename});
}

// What is left of the table once one row is left out.
QStringList without(QStringList rows, const QString &id)
{
    // Rows begin with their id and a bar. Matching the bar too keeps id 1 from also removing rows
    // 10 or 12. `rows` is a copy, so the caller's snapshot stays whole.
    rows.removeIf([&](const QString &r) { return r.startsWith(id + QLatin1Char('|')); });
    return rows;
}

} // namespace

// Qt Test runs the private slots in the order of declaration; a slot ending in `_data` supplies
// the rows for the test of the same name. Tests share no course: each builds its own, so none
// depends on what an earlier one saved.
class TestEntry : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void addTwiceInsertsTwoRows();
    void fileNameThatIsNoPageIsAskedAbout();
    void editChangesTheRowTheBoxesCameFromOnly();
    void editWritesTheRowItWasOpenedOnEvenAfterAnotherClick();
    void editToAnotherTypeMovesTheEntry();
    void editOfARowTypedInTheGridChangesThatRow();
    void addAfterEditInsertsACopy();
    void editInAnEmptyCategoryAddsARow();
    void saveWithNoTypeSelectedWritesNothing_data();
    void saveWithNoTypeSelectedWritesNothing();
    void typedTypeNameSelectsItsEntry();
    void editModeWithoutLoadedRowWritesNothing();
    void longTextsAreCut();
    void fileChooserStoresThePathInsideTheHtmlFolder_data();
    void fileChooserStoresThePathInsideTheHtmlFolder();
    void fileChooserSpeaksRussianAndShowsTheCoursePages();
    void boxesKeepTheirEnglishCaptionsAndButtons();
    void deleteQuestionOpensOverTheTopicsEditor();
    void controlsAreNamedForScreenReaders_data();
    void controlsAreNamedForScreenReaders();
    void exitHidesAndSavesNothing();
};

// Runs once, ahead of the first test, so both settings are in place before any window is made. The
// tests of the real file chooser and message boxes depend on the translation being loaded.
void TestEntry::initTestCase()
{
    BrowserPane::setEngineEnabled(false);
    // Qt's own texts as the program has them.
    Startup::translateQt();
}

// Runs after each test and each data row, also when a check has failed and left the test early.
// The responder set by the file chooser test refers to that test's local variables, so it must not
// outlive them.
void TestEntry::cleanup()
{
    OpenDialog::setResponder({});
}

// The pane's rule for names, asked before a save: a name that is no page is
// saved only on yes; a page of the course is saved without a question.
void TestEntry::fileNameThatIsNoPageIsAskedAbout()
{
    // The page has to be a real file under the html folder; an empty one is enough. Creating it
    // also creates the `lectures` folder, which the loop below uses as a name that exists but is
    // no page.
    const QString page = htmlFolder() + QStringLiteral("lectures/есть.html");
    QDir().mkpath(QFileInfo(page).path());
    QFile file(page);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    Run run;
    Drive::openTopicsEditor("BitBtn1");
    const QStringList before = run.course.allFiles();
    Drive::click(FRMModifi, "BitBtn2");
    // Four ways of being no page: no name, a missing file, a path that leaves the html folder, and
    // a folder. Each is refused with "No", so the table must match the same snapshot after every
    // pass.
    for (const QString &name : {QString(), QStringLiteral("lectures/нет.html"), QStringLiteral("../db.mdb"), QStringLiteral("lectures")}) {
        // Dropping the earlier messages lets the checks below count and read only this pass's
        // question.
        run.dialogs.clear();
        run.dialogs.answer(MessageDlg::No);
        fill(QStringLiteral("Тема"), name);
        ok();
        QCOMPARE(run.dialogs.shown().size(), 1);
        QCOMPARE(run.dialogs.shown().constFirst().kind, MessageDlg::Confirmation);
        QVERIFY2(run.dialogs.texts().constFirst().contains(name), qPrintable(run.dialogs.texts().constFirst()));
        QCOMPARE(run.course.allFiles(), before);
    }
    // The recorder still holds the last pass, so this looks at the question about the folder
    // `lectures`: it is worded like the one for a missing file. A path outside the html folder
    // gets its own wording, checked next.
    QVERIFY(run.dialogs.texts().constFirst().contains(QStringLiteral("не найден")));
    run.dialogs.clear();
    fill(QStringLiteral("Тема"), QStringLiteral("../db.mdb"));
    run.dialogs.answer(MessageDlg::No);
    ok();
    QVERIFY(run.dialogs.texts().constFirst().contains(QStringLiteral("вне папки")));

    run.dialogs.clear();
    fill(QStringLiteral("Тема"), QStringLiteral("lectures/есть.html"));
    // No answer is prepared here. The confirmation being the only recorded text shows that no
    // question came up for an existing page.
    ok();
    QCOMPARE(run.dialogs.texts(), QStringList{added});
    QCOMPARE(run.course.allFiles().size(), before.size() + 1);
    QFile::remove(page);
}

void TestEntry::addTwiceInsertsTwoRows()
{
    Run run;
    Drive::openTopicsEditor("BitBtn2");
    const QStringList before = run.course.allFiles();

    Drive::click(FRMModifi, "BitBtn2");
    QVERIFY(FRMIE->isVisible());
    QCOMPARE(FRMIE->windowTitle(), QStringLiteral("Добавление данных"));
    QCOMPARE(typeList()->currentText(), QStringLiteral("Лабораторные работы"));
    fill(QStringLiteral("Лабораторная работа 4. Строки"), QStringLiteral("labs/lab4.html"));
    ok();
    // Return in the title box has to act like the OK button. Together with the click before it,
    // this makes two saves of the same texts, and each must insert its own row.
    QTest::keyClick(Drive::child<QLineEdit>(FRMIE, "Edit2"), Qt::Key_Return);

    QCOMPARE(run.dialogs.textsButPageQuestions(), (QStringList{added, added}));
    QCOMPARE(run.dialogs.shownButPageQuestions().constFirst().kind, MessageDlg::Information);
    // Selects the two newest rows: if the highest id is 12, the condition is id > 10, which gives
    // 11 and 12. This counts on new ids being consecutive.
    QCOMPARE(run.course.column(QStringLiteral("SELECT title || '|' || filename || '|' || type FROM files WHERE id > ?"),
                               {run.course.scalar(QStringLiteral("SELECT MAX(id) FROM files"), {}).toInt() - 2}),
             (QStringList{QStringLiteral("Лабораторная работа 4. Строки|labs/lab4.html|2"),
                          QStringLiteral("Лабораторная работа 4. Строки|labs/lab4.html|2")}));
    QCOMPARE(run.course.allFiles().mid(0, before.size()), before);
    // Three laboratory works were there before; the two saves bring the list to five without
    // reopening it.
    QCOMPARE(Drive::topicsList()->model()->rowCount(), 5);
    QVERIFY(FRMIE->isVisible());
}

void TestEntry::editChangesTheRowTheBoxesCameFromOnly()
{
    Run run;
    Drive::openTopicsEditor("BitBtn1");
    // Fetched before the edit, because the first save empties the file name by which the row is
    // found here.
    const QString id = idOf(run.course, QStringLiteral("lectures/lecture3.html"));
    // Comparing the other rows as a whole catches a save that writes to the wrong row or adds one,
    // which looking at the edited row alone would miss.
    const QStringList others = without(run.course.allFiles(), id);
    Drive::clickRow(Drive::topicsList(), 2);

    Drive::click(FRMModifi, "BitBtn1");
    QCOMPARE(FRMIE->windowTitle(), QStringLiteral("Редактирование данных"));
    QCOMPARE(Drive::text(FRMIE, "Edit2"), QStringLiteral("Лекция 3. Управляющие конструкции"));
    QCOMPARE(Drive::text(FRMIE, "Edit3"), QStringLiteral("lectures/lecture3.html"));
    QCOMPARE(typeList()->currentText(), QStringLiteral("Лекции"));
    // Only the file name is emptied, to show that an edit can clear a field and doesn't fall back
    // on the stored value.
    fill(QStringLiteral("Лекция 3. Ветвления и циклы"), QString());
    ok();

    QCOMPARE(row(run.course, id), QStringLiteral("Лекция 3. Ветвления и циклы||1"));
    QCOMPARE(without(run.course.allFiles(), id), others);
    QCOMPARE(run.dialogs.textsButPageQuestions(), QStringList{added});
    QCOMPARE(Drive::rows(Drive::topicsList()).at(2), QStringLiteral("Лекция 3. Ветвления и циклы"));

    // A second save edits the same row again.
    Drive::type(FRMIE, "Edit3", QStringLiteral("lectures/lecture3b.html"));
    ok();
    QCOMPARE(row(run.course, id), QStringLiteral("Лекция 3. Ветвления и циклы|lectures/lecture3b.html|1"));
    QCOMPARE(without(run.course.allFiles(), id), others);
}

// The boxes were filled from one row; a click on another row in the topics
// editor before OK does not send the boxes' texts there.
void TestEntry::editWritesTheRowItWasOpenedOnEvenAfterAnotherClick()
{
    Run run;
    Drive::openTopicsEditor("BitBtn1");
    const QString id = idOf(run.course, QStringLiteral("lectures/lecture1.html"));
    const QStringList others = without(run.course.allFiles(), id);
    Drive::clickRow(Drive::topicsList(), 0);
    Drive::click(FRMModifi, "BitBtn1");

    // Moves the list's current row from the first to the fifth while the boxes still hold the
    // first. The save must go by the row remembered when the editor was opened, not by the current
    // one.
    Drive::clickRow(Drive::topicsList(), 4);
    Drive::type(FRMIE, "Edit2", QStringLiteral("Лекция 1. Начало"));
    ok();

    QCOMPARE(row(run.course, id), QStringLiteral("Лекция 1. Начало|lectures/lecture1.html|1"));
    QCOMPARE(without(run.course.allFiles(), id), others);
}

void TestEntry::editToAnotherTypeMovesTheEntry()
{
    Run run;
    Drive::openTopicsEditor("BitBtn1");
    const QString id = idOf(run.course, QStringLiteral("lectures/lecture2.html"));
    const QStringList others = without(run.course.allFiles(), id);
    const QStringList lectures = Drive::rows(Drive::topicsList());
    Drive::clickRow(Drive::topicsList(), 1);
    Drive::click(FRMModifi, "BitBtn1");

    // List positions count from 0 and types from 1: position 2 is stored as type 3.
    typeList()->setCurrentIndex(2); // the administrator picks "Разное" from the list
    QCOMPARE(typeList()->currentText(), QStringLiteral("Разное"));
    ok();

    // The same row, now in the other category, with the boxes' texts.
    QCOMPARE(run.course.column(QStringLiteral("SELECT type FROM files WHERE filename = 'lectures/lecture2.html'")),
             QStringList{QStringLiteral("3")});
    // An unchanged id proves that the row was updated in place, not deleted and inserted again
    // under the new type.
    QCOMPARE(idOf(run.course, QStringLiteral("lectures/lecture2.html")), id);
    QCOMPARE(run.course.scalar(QStringLiteral("SELECT title FROM files WHERE filename = 'lectures/lecture2.html'")), lectures.at(1));
    QCOMPARE(without(run.course.allFiles(), idOf(run.course, QStringLiteral("lectures/lecture2.html"))), others);
    // It leaves the lectures list and shows in the miscellaneous one.
    QCOMPARE(Drive::rows(Drive::topicsList()), QStringList(lectures).mid(0, 1) + lectures.mid(2));
    // The target category's dataset had four rows and must already show the fifth, so the save has
    // to refresh the list the entry moves to as well as the one it leaves.
    QCOMPARE(DMDB->ADOQNext->recordCount(), 5);
    QVERIFY(DMDB->ADOQNext->locate(QStringLiteral("title"), lectures.at(1)));
    QCOMPARE(run.dialogs.textsButPageQuestions(), QStringList{added});

    // A further save changes the moved entry, not another row.
    const QString movedId = idOf(run.course, QStringLiteral("lectures/lecture2.html"));
    // Taken after the move, since the earlier snapshot was built for the first save. The id is
    // fetched before the file name changes again.
    const QStringList rest = without(run.course.allFiles(), movedId);
    Drive::type(FRMIE, "Edit3", QStringLiteral("misc/types.html"));
    ok();
    QCOMPARE(row(run.course, movedId), lectures.at(1) + QStringLiteral("|misc/types.html|3"));
    QCOMPARE(without(run.course.allFiles(), movedId), rest);
}

void TestEntry::editOfARowTypedInTheGridChangesThatRow()
{
    Run run;
    Drive::openTopicsEditor("BitBtn2");
    const QStringList before = run.course.allFiles();
    Drive::clickRow(Drive::topicsList(), 2);
    // The third row is the last laboratory work, so moving down from it opens a new row in the
    // grid. Only a title is typed there; the file name comes later through the entry editor.
    QTest::keyClick(Drive::topicsList(), Qt::Key_Down);
    Drive::typeIntoCell(Drive::topicsList(), QStringLiteral("Лабораторная работа 4"));

    Drive::click(FRMModifi, "BitBtn1");
    QCOMPARE(Drive::text(FRMIE, "Edit2"), QStringLiteral("Лабораторная работа 4"));
    Drive::type(FRMIE, "Edit3", QStringLiteral("labs/lab4.html"));
    ok();

    QCOMPARE(run.course.allFiles().mid(0, before.size()), before);
    // The first field of the last earlier row is its id, so "9|..." gives "9" and the query
    // returns only rows added since. Exactly one is expected: the edit completes the row typed in
    // the grid and must not insert a second.
    QCOMPARE(run.course.column(QStringLiteral("SELECT title || '|' || filename || '|' || type FROM files WHERE id > ?"),
                               {before.last().section(QLatin1Char('|'), 0, 0)}),
             QStringList{QStringLiteral("Лабораторная работа 4|labs/lab4.html|2")});
    QCOMPARE(run.dialogs.textsButPageQuestions(), QStringList{added});
}

void TestEntry::addAfterEditInsertsACopy()
{
    Run run;
    Drive::openTopicsEditor("BitBtn3");
    const QStringList before = run.course.allFiles();
    Drive::clickRow(Drive::topicsList(), 0);
    Drive::click(FRMModifi, "BitBtn1");
    // Closing leaves the texts in the boxes. Opening for adding does not clear them, so the next
    // save stores them as a new row.
    FRMIE->close();

    Drive::click(FRMModifi, "BitBtn2");
    QCOMPARE(FRMIE->windowTitle(), QStringLiteral("Добавление данных"));
    QCOMPARE(Drive::text(FRMIE, "Edit2"), QStringLiteral("Вопросы к экзамену"));
    ok();

    QCOMPARE(run.course.allFiles().mid(0, before.size()), before);
    // Expects two equal rows, the original and its copy. The prefix check above shows that the
    // original was not rewritten on the way.
    QCOMPARE(run.course.column(QStringLiteral("SELECT title || '|' || filename || '|' || type FROM files WHERE title = ?"),
                               {QStringLiteral("Вопросы к экзамену")}),
             QStringList(2, QStringLiteral("Вопросы к экзамену|misc/exam.html|3")));
}

void TestEntry::editInAnEmptyCategoryAddsARow()
{
    // The parts are set up one by one instead of through Run, because the category has to be
    // emptied before the Textbook is made. The recorder is cleared afterwards so that only
    // messages from the test itself count.
    CourseDir course;
    course.exec(QStringLiteral("DELETE FROM files WHERE type = 3"));
    const QStringList before = course.allFiles();
    DialogRecorder dialogs;
    Textbook textbook;
    dialogs.clear();
    Drive::openTopicsEditor("BitBtn3");

    // Edit is pressed with no row to load: the boxes come up empty, and the save has to insert a
    // row of type 3 because there is none to update.
    Drive::click(FRMModifi, "BitBtn1");
    QCOMPARE(Drive::text(FRMIE, "Edit2"), QString());
    QCOMPARE(Drive::text(FRMIE, "Edit3"), QString());
    fill(QStringLiteral("Глоссарий"), QStringLiteral("misc/glossary.html"));
    ok();

    QCOMPARE(course.allFiles().mid(0, before.size()), before);
    QCOMPARE(course.column(QStringLiteral("SELECT title || '|' || filename FROM files WHERE type = 3")),
             QStringList{QStringLiteral("Глоссарий|misc/glossary.html")});
    QCOMPARE(Drive::rows(Drive::topicsList()), QStringList{QStringLiteral("Глоссарий")});
    QCOMPARE(dialogs.textsButPageQuestions(), QStringList{added});
}

void TestEntry::saveWithNoTypeSelectedWritesNothing_data()
{
    QTest::addColumn<int>("mode"); // the topics editor's button: 1 "Добавить", 2 "Редактировать"
    QTest::addColumn<QString>("typed");
    QTest::newRow("add, unknown type") << 1 << "Практика";
    QTest::newRow("add, erased") << 1 << "";
    // Begins with the name of a real entry, "Лекции", so matching only the start of the typed text
    // would wrongly find a type.
    QTest::newRow("edit, unknown type") << 2 << "Лекции и практика";
}

void TestEntry::saveWithNoTypeSelectedWritesNothing()
{
    QFETCH(int, mode);
    QFETCH(QString, typed);
    Run run;
    Drive::openTopicsEditor("BitBtn1");
    const QStringList before = run.course.allFiles();
    // The mode numbers run opposite to the button names: 1 presses BitBtn2 and 2 presses BitBtn1.
    Drive::click(FRMModifi, mode == 1 ? "BitBtn2" : "BitBtn1");
    fill(QStringLiteral("Тема"), QStringLiteral("lectures/x.html"));

    typeIntoTypeList(typed);
    ok();

    QCOMPARE(run.course.allFiles(), before);
    QCOMPARE(run.dialogs.shownButPageQuestions().size(), 1);
    QCOMPARE(run.dialogs.shownButPageQuestions().constFirst().kind, MessageDlg::Error);
    QVERIFY(run.dialogs.textsButPageQuestions().constFirst().contains(QStringLiteral("Выберите тип")));
    // A refused save must also leave the dataset out of edit state; an unchanged table alone would
    // not show an edit that was begun and left pending.
    QVERIFY(!DMDB->ADOQLek->isEditing());
}

void TestEntry::typedTypeNameSelectsItsEntry()
{
    Run run;
    Drive::openTopicsEditor("BitBtn1");
    Drive::click(FRMModifi, "BitBtn2");
    fill(QStringLiteral("Вопросы к зачёту"), QStringLiteral("misc/credit.html"));

    // Written in lower case while the entry is "Разное", so the match must ignore case. The editor
    // was opened from the lectures, type 1; a stored 3 therefore comes from the typed name and not
    // from the category it started with.
    typeIntoTypeList(QStringLiteral("разное"));
    ok();

    QCOMPARE(run.course.scalar(QStringLiteral("SELECT type FROM files WHERE title = 'Вопросы к зачёту'")), QStringLiteral("3"));
    QCOMPARE(run.dialogs.textsButPageQuestions(), QStringList{added});
}

// "Редактировать" pressed while the editor is open on an added entry: the
// boxes were not filled from a row, so no row is overwritten with them.
void TestEntry::editModeWithoutLoadedRowWritesNothing()
{
    Run run;
    Drive::openTopicsEditor("BitBtn1");
    Drive::click(FRMModifi, "BitBtn2");
    fill(QStringLiteral("Новая"), QStringLiteral("lectures/new.html"));
    // Gives the list a current row, so there is something a wrong save could overwrite.
    Drive::clickRow(Drive::topicsList(), 0);
    Drive::click(FRMModifi, "BitBtn1");
    // The mode has switched to editing, yet the window keeps its caption for adding: pressing the
    // button on an open editor changes `modif` without loading a row. The save has to notice this
    // mismatch and end in one error message.
    QCOMPARE(int(modif), 2);
    QCOMPARE(FRMIE->windowTitle(), QStringLiteral("Добавление данных"));
    const QStringList before = run.course.allFiles();

    ok();

    QCOMPARE(run.course.allFiles(), before);
    QCOMPARE(run.dialogs.shownButPageQuestions().size(), 1);
    QCOMPARE(run.dialogs.shownButPageQuestions().constFirst().kind, MessageDlg::Error);
}

void TestEntry::longTextsAreCut()
{
    Run run;
    Drive::openTopicsEditor("BitBtn1");
    Drive::click(FRMModifi, "BitBtn2");
    // 300 Cyrillic letters, of which the first 255 must be stored. Each takes two bytes in UTF-8,
    // so the limit is shown to count characters and not bytes.
    const QString title = QString(300, QChar(0x0416));

    Drive::child<QLineEdit>(FRMIE, "Edit2")->setText(title); // pasted
    Drive::type(FRMIE, "Edit3", QStringLiteral("lectures/long.html"));
    ok();

    QCOMPARE(run.course.scalar(QStringLiteral("SELECT title FROM files WHERE filename = 'lectures/long.html'")), title.left(255));
}

void TestEntry::fileChooserStoresThePathInsideTheHtmlFolder_data()
{
    const QString html = QCoreApplication::applicationDirPath() + QStringLiteral("/html/");
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QString>("stored"); // empty: refused, the box keeps its text
    QTest::newRow("in a subfolder") << html + QStringLiteral("lectures/lecture9.html") << QStringLiteral("lectures/lecture9.html");
    QTest::newRow("at the top") << html + QStringLiteral("index.html") << QStringLiteral("index.html");
    // Resolves step by step: "labs/.." cancels out and "." drops away, leaving "misc/a b.html".
    // The stored path must be the resolved one, with the space kept.
    QTest::newRow("with dots in the path") << html + QStringLiteral("labs/../misc/./a b.html") << QStringLiteral("misc/a b.html");
    // Starts with the html folder's path as text but leads out of it, so the path has to be
    // resolved before it is compared.
    QTest::newRow("beside the html folder") << html + QStringLiteral("../readme.html") << QString();
    // "/html2" also begins with "/html"; the comparison has to respect the end of the folder name.
    QTest::newRow("a folder named like it") << QCoreApplication::applicationDirPath() + QStringLiteral("/html2/x.html") << QString();
    QTest::newRow("elsewhere") << QDir::tempPath() + QStringLiteral("/x.html") << QString();
    QTest::newRow("cancelled") << QString() << QString();
}

void TestEntry::fileChooserStoresThePathInsideTheHtmlFolder()
{
    QFETCH(QString, chosen);
    QFETCH(QString, stored);
    Run run;
    Drive::openTopicsEditor("BitBtn1");
    Drive::click(FRMModifi, "BitBtn2");
    fill(QStringLiteral("Лекция 9"), QStringLiteral("как было"));
    int asked = 0;
    // Stands in for the file chooser and returns the row's path. The counter proves that the
    // button asked exactly once, which matters for the cancelled row, where nothing else changes.
    OpenDialog::setResponder([&] {
        ++asked;
        return chosen;
    });

    Drive::click(FRMIE, "Button1");

    QCOMPARE(asked, 1);
    QCOMPARE(Drive::text(FRMIE, "Edit3"), stored.isEmpty() ? QStringLiteral("как было") : stored);
    // An empty `stored` covers two cases. A path outside the folder brings one message, while a
    // cancelled choice, where `chosen` is empty too, must pass silently.
    const bool refused = stored.isEmpty() && !chosen.isEmpty();
    QCOMPARE(run.dialogs.shownButPageQuestions().size(), refused ? 1 : 0);
    if (refused)
        QVERIFY(run.dialogs.textsButPageQuestions().constFirst().contains(QStringLiteral("вне папки")));
    if (!stored.isEmpty()) {
        ok();
        QCOMPARE(run.course.scalar(QStringLiteral("SELECT filename FROM files WHERE title = 'Лекция 9'")), stored);
    }
}

// The real chooser, as a person sees it: Qt's own texts in Russian, the
// course's html folder, HTML pages offered first, then tests. Cancelled, it leaves the
// file name as it was.
void TestEntry::fileChooserSpeaksRussianAndShowsTheCoursePages()
{
    QVERIFY(QDir().mkpath(htmlFolder()));
    Run run;
    Drive::openTopicsEditor("BitBtn1");
    Drive::click(FRMModifi, "BitBtn2");
    fill(QStringLiteral("Лекция 9"), QStringLiteral("как было"));
    QStringList texts;
    QString folder;
    QStringList filters;
    QString filter;
    bool cancelledByButton = false;
    // Has to exist before the click that opens the dialog, because the dialog is dealt with while
    // that click is still being handled. The callback only collects values and the checks follow
    // later: a failed check inside it would leave the callback, not the test.
    Drive::DialogWatcher<QFileDialog> watcher([&](QFileDialog *dialog) {
        texts = Drive::visibleTexts(dialog);
        folder = dialog->directory().absolutePath();
        filters = dialog->nameFilters();
        filter = dialog->selectedNameFilter();
        QAbstractButton *cancel = Drive::buttonReading(dialog, QStringLiteral("Отмена"));
        cancelledByButton = cancel != nullptr;
        // Closes the dialog even if the Russian button is not found, so a missing translation ends
        // as a failed check instead of a test that waits forever.
        if (cancel)
            QTest::mouseClick(cancel, Qt::LeftButton);
        else
            dialog->reject();
    });

    Drive::click(FRMIE, "Button1");

    QCOMPARE(watcher.seen(), 1);
    QVERIFY2(cancelledByButton, qPrintable(texts.join(QLatin1Char('|'))));
    for (const QString &russian : {QStringLiteral("Перейти к:"), QStringLiteral("Типы файлов:"), QStringLiteral("&Имя файла:")})
        QVERIFY2(texts.contains(russian), qPrintable(russian + QStringLiteral(" not in ") + texts.join(QLatin1Char('|'))));
    for (const QString &english :
         {QStringLiteral("Look in:"), QStringLiteral("Files of type:"), QStringLiteral("Cancel"), QStringLiteral("&Open")})
        QVERIFY2(!texts.contains(english), qPrintable(english));
    QCOMPARE(folder, QDir(htmlFolder()).absolutePath());
    QCOMPARE(filters,
             (QStringList{QStringLiteral("Страницы HTML (*.htm *.html *.xhtml)"), QStringLiteral("Тесты GIFT (*.gift)"),
                          QStringLiteral("Все файлы (*)")}));
    // The HTML filter must be the one selected on opening, not just the first in the list.
    QCOMPARE(filter, filters.value(0));
    QCOMPARE(Drive::text(FRMIE, "Edit3"), QStringLiteral("как было"));
    QVERIFY(run.dialogs.shownButPageQuestions().isEmpty());
}

// With Qt's texts in Russian, the boxes keep the captions and buttons the
// program gives them: the real question about a name that is no page, then
// the note after the save.
void TestEntry::boxesKeepTheirEnglishCaptionsAndButtons()
{
    Run run;
    // Comes after Run is made, so that a responder put in place there cannot answer instead of the
    // real boxes.
    MessageDlg::setResponder({}); // the real boxes
    Drive::openTopicsEditor("BitBtn1");
    Drive::click(FRMModifi, "BitBtn2");
    fill(QStringLiteral("Тема"), QStringLiteral("lectures/нет.html"));
    QStringList boxes;
    Drive::DialogWatcher<QMessageBox> watcher([&](QMessageBox *box) {
        QStringList buttons;
        for (const QAbstractButton *button : box->buttons())
            buttons << button->text();
        // The order of buttons can differ between platforms; sorting gives the same "&No,&Yes"
        // everywhere.
        buttons.sort();
        boxes << box->windowTitle() + QStringLiteral(" | ") + buttons.join(QLatin1Char(','));
        QAbstractButton *yes = Drive::buttonReading(box, QStringLiteral("&Yes"));
        // The question is answered with "Yes" so that the save goes on. The note after it has no
        // such button, and its only one, OK, is pressed instead.
        QTest::mouseClick(yes ? yes : box->buttons().constFirst(), Qt::LeftButton);
    });

    ok();

    QCOMPARE(boxes, (QStringList{QStringLiteral("Confirm | &No,&Yes"), QStringLiteral("Information | OK")}));
    QVERIFY(!idOf(run.course, QStringLiteral("lectures/нет.html")).isEmpty());
}

// The delete question belongs to the topics editor that asks it: it opens
// over it and the window manager keeps it above it; modal to the whole
// program as before. Answered "No", nothing is deleted.
void TestEntry::deleteQuestionOpensOverTheTopicsEditor()
{
    Run run;
    MessageDlg::setResponder({}); // the real boxes
    Drive::openTopicsEditor("BitBtn1");
    const QStringList before = run.course.allFiles();
    QWidget *owner = nullptr;
    // Starts with a value other than the expected one, so the check below fails if no box was ever
    // seen. The null `owner` works the same way.
    Qt::WindowModality modality = Qt::NonModal;
    Drive::DialogWatcher<QMessageBox> watcher([&](QMessageBox *box) {
        owner = box->parentWidget();
        modality = box->windowModality();
        if (QAbstractButton *no = Drive::buttonReading(box, QStringLiteral("&No")))
            QTest::mouseClick(no, Qt::LeftButton);
        else
            box->reject();
    });

    Drive::click(FRMModifi, "BitBtn3");

    QCOMPARE(watcher.seen(), 1);
    QCOMPARE(owner, static_cast<QWidget *>(FRMModifi));
    QCOMPARE(modality, Qt::ApplicationModal);
    QCOMPARE(run.course.allFiles(), before);
}

// The entry's boxes by their labels, the "..." button by what it does, the
// topics editor's list by its frame.
void TestEntry::controlsAreNamedForScreenReaders_data()
{
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("name");
    QTest::newRow("type") << QStringLiteral("ComboBox1") << QStringLiteral("Выберите тип");
    QTest::newRow("title") << QStringLiteral("Edit2") << QStringLiteral("Введите название темы");
    QTest::newRow("file") << QStringLiteral("Edit3") << QStringLiteral("Выберите файл");
    QTest::newRow("file chooser") << QStringLiteral("Button1") << QStringLiteral("Выбрать файл страницы");
    QTest::newRow("topics list") << QStringLiteral("DBGrid1") << QStringLiteral("Темы");
}

void TestEntry::controlsAreNamedForScreenReaders()
{
    QFETCH(QString, control);
    QFETCH(QString, name);
    Run run;
    Drive::openTopicsEditor("BitBtn1");
    Drive::click(FRMModifi, "BitBtn2");
    // The list belongs to the topics editor and the other controls to the entry editor, so each
    // name is looked up in the window that holds it.
    QWidget *window = control == QStringLiteral("DBGrid1") ? static_cast<QWidget *>(FRMModifi) : static_cast<QWidget *>(FRMIE);
    QCOMPARE(Drive::spokenName(Drive::child<QWidget>(window, qPrintable(control))), name);
}

void TestEntry::exitHidesAndSavesNothing()
{
    Run run;
    Drive::openTopicsEditor("BitBtn1");
    const QStringList before = run.course.allFiles();
    Drive::click(FRMModifi, "BitBtn2");
    fill(QStringLiteral("Тема"), QStringLiteral("lectures/x.html"));

    // BitBtn1 of the entry editor leaves without saving, unlike BitBtn2, which ok() presses. It
    // must ask nothing either, as the last check shows.
    Drive::click(FRMIE, "BitBtn1");

    QVERIFY(!FRMIE->isVisible());
    QCOMPARE(run.course.allFiles(), before);
    // Shown again for adding, the boxes keep what they held.
    Drive::click(FRMModifi, "BitBtn2");
    QCOMPARE(Drive::text(FRMIE, "Edit2"), QStringLiteral("Тема"));
    QVERIFY(run.dialogs.shownButPageQuestions().isEmpty());
}

// Makes the application object and runs the tests. The class with Q_OBJECT is declared in a source
// file, so its moc output has to be included after it, or the test would not link.
QTEST_MAIN(TestEntry)
#include "tst_entry.moc"
