/*
 * Drives the topics editor window by its buttons, grid and keys, then compares the grid, the label
 * and the preview with rows read straight from the course database, so a change held only in the
 * grid is not taken for a stored one. Each test sets up its own course, recorder and program,
 * opens the editor with the name of the button that picks the category, and acts through Drive.
 * Answers to message boxes are queued before the click or key that raises them. BitBtn3 passed to
 * openTopicsEditor picks category 3, while BitBtn3 clicked on FRMModifi deletes.
 */
#include "admin/IE.h"
#include "admin/admin.h"
#include "admin/flags.h"
#include "admin/modifi.h"
#include "controls/browserpane.h"
#include "controls/dbgrid.h"
#include "controls/dbnavigator.h"
#include "controls/form.h"
#include "data/dataset.h"
#include "data/dm.h"
#include "data/pages.h"

#include "support/drive.h"
#include "support/fixture.h"

#include <QHeaderView>
#include <QLabel>
#include <QtTest>

namespace {

// Compared as the whole list of recorded texts in most tests, which also shows that no second box
// appeared.
const QString question = QStringLiteral("Вы действительно хотите удалить?");

// Ordering by id gives the order the grid is expected to show, so an index into this list doubles
// as a grid row number, counted from 0.
QStringList titles(const CourseDir &course, int type)
{
    return course.column(QStringLiteral("SELECT title FROM files WHERE type = ? ORDER BY id"), {type});
}

// Read afresh from the form at each call. The text is the bare prefix "Имя файла:" while no entry
// is shown, and the prefix, one space and the file's path once one is.
QString label()
{
    return Drive::child<QLabel>(FRMModifi, "Label1")->text();
}

} // namespace

// Qt Test runs the private slots: initTestCase once before the others, and a slot with a _data
// partner once for each row that partner adds.
class TestTopics : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void listsOnlyItsCategoryUnderItsLabel_data();
    void listsOnlyItsCategoryUnderItsLabel();
    void keepsItsBindingWhileOpen();
    void clickShowsFileNameAndPage();
    void deleteAsksAndOnlyYesDeletes_data();
    void deleteAsksAndOnlyYesDeletes();
    void deletingTheLastRowMakesThePreviousCurrent();
    void deleteFromEmptyListShowsTheError();
    void afterADeleteTheCurrentEntryIsShown_data();
    void afterADeleteTheCurrentEntryIsShown();
    void typingEditsTheTitlePostedOnLeavingTheRow();
    void startedRowIsPostedWithTheCategoryShown_data();
    void startedRowIsPostedWithTheCategoryShown();
    void startedRowLeftUnchangedIsDropped();
    void ctrlDeleteAsksDeleteRecord_data();
    void ctrlDeleteAsksDeleteRecord();
    void deleteOnAStartedRowDropsItOnly();
};

void TestTopics::initTestCase()
{
    // The web engine cannot run on the offscreen platform; the pane records
    // the path it is sent to.
    BrowserPane::setEngineEnabled(false);
}

void TestTopics::listsOnlyItsCategoryUnderItsLabel_data()
{
    QTest::addColumn<QByteArray>("button");
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("heading");
    QTest::newRow("lectures") << QByteArray("BitBtn1") << 1 << "Тема лекции";
    QTest::newRow("labs") << QByteArray("BitBtn2") << 2 << "Тема лабораторной работы";
    QTest::newRow("miscellaneous") << QByteArray("BitBtn3") << 3 << "Название";
}

// The category is checked from several sides, because the global mtype, the grid's rows, its
// heading and the navigator's source could each be set without the others.
void TestTopics::listsOnlyItsCategoryUnderItsLabel()
{
    QFETCH(QByteArray, button);
    QFETCH(int, type);
    QFETCH(QString, heading);
    Run run;

    Drive::openTopicsEditor(button.constData());

    QVERIFY(FRMModifi->isVisible());
    QCOMPARE(int(mtype), type);
    QCOMPARE(Drive::rows(Drive::topicsList()), titles(run.course, type));
    QCOMPARE(Drive::topicsList()->model()->columnCount(), 1);
    QCOMPARE(Drive::topicsList()->model()->headerData(0, Qt::Horizontal).toString(), heading);
    // The navigator must move the same source as the category shown, or its buttons would act on a
    // list the user does not see.
    QCOMPARE(Drive::child<DBNavigator>(FRMModifi, "DBNavigator1")->dataSource(), DMDB->categorySource(type));
    QCOMPARE(FRMModifi->windowTitle(), QStringLiteral("FRMModifi"));
}

// The list is bound when the window becomes visible and every action works
// on the category it shows, also after the administration window chose
// another meanwhile.
void TestTopics::keepsItsBindingWhileOpen()
{
    Run run;
    Drive::openTopicsEditor("BitBtn2");
    const QStringList labs = titles(run.course, 2);

    // Clicked while the editor is still open, this moves mtype to 1 but must leave the labs in the
    // grid. From here on the two disagree, which the delete below relies on.
    Drive::click(FRMAdmin, "BitBtn1");
    QCOMPARE(int(mtype), 1);
    QCOMPARE(Drive::rows(Drive::topicsList()), labs);

    Drive::clickRow(Drive::topicsList(), 1);
    QCOMPARE(label(), QStringLiteral("Имя файла: labs/lab2.html"));
    run.dialogs.answer(MessageDlg::Yes);
    Drive::click(FRMModifi, "BitBtn3");
    // Row 1 of three labs is gone, leaving the old entries 0 and 2. The five lectures left whole
    // show that the delete did not follow mtype.
    QCOMPARE(titles(run.course, 2), (QStringList{labs.at(0), labs.at(2)}));
    QCOMPARE(titles(run.course, 1).size(), 5);

    FRMModifi->close();
    // Opening the window again is what binds it anew, now to the lectures.
    Drive::openTopicsEditor("BitBtn1");
    QCOMPARE(Drive::rows(Drive::topicsList()), titles(run.course, 1));
}

void TestTopics::clickShowsFileNameAndPage()
{
    Run run;
    Drive::openTopicsEditor("BitBtn1");
    QCOMPARE(label(), QStringLiteral("Имя файла:"));
    auto *preview = Drive::child<BrowserPane>(FRMModifi, "WebBrowser1");

    Drive::clickRow(Drive::topicsList(), 2);

    QCOMPARE(label(), QStringLiteral("Имя файла: lectures/lecture3.html"));
    QCOMPARE(preview->lastPath(), pagePath(QStringLiteral("lectures/lecture3.html")));
    // recNo counts from 0 here: a click on row 2 shows lecture3.html and gives 2, so the click
    // moves the dataset itself and not just the grid's selection.
    QCOMPARE(DMDB->ADOQLek->recNo(), 2);

    // Shown for another category, the label keeps the last clicked file.
    FRMModifi->close();
    Drive::openTopicsEditor("BitBtn3");
    QCOMPARE(label(), QStringLiteral("Имя файла: lectures/lecture3.html"));
    Drive::clickRow(Drive::topicsList(), 1);
    QCOMPARE(label(), QStringLiteral("Имя файла: misc/literature.html"));
    QCOMPARE(preview->lastPath(), pagePath(QStringLiteral("misc/literature.html")));
    QVERIFY(run.dialogs.shown().isEmpty());
}

// Closing the box without choosing must count as No, hence the third row.
void TestTopics::deleteAsksAndOnlyYesDeletes_data()
{
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("deletes");
    QTest::newRow("yes") << int(MessageDlg::Yes) << true;
    QTest::newRow("no") << int(MessageDlg::No) << false;
    QTest::newRow("closed") << int(MessageDlg::Close) << false;
}

void TestTopics::deleteAsksAndOnlyYesDeletes()
{
    QFETCH(int, answer);
    QFETCH(bool, deletes);
    Run run;
    Drive::openTopicsEditor("BitBtn1");
    QStringList lectures = titles(run.course, 1);
    // The rows of the other categories serve as a control that catches a delete reaching too far.
    const QStringList others = run.course.column(QStringLiteral("SELECT title FROM files WHERE type <> 1 ORDER BY id"));
    Drive::clickRow(Drive::topicsList(), 1);

    run.dialogs.answer(MessageDlg::Button(answer));
    Drive::click(FRMModifi, "BitBtn3");

    QCOMPARE(run.dialogs.texts(), QStringList{question});
    QCOMPARE(run.dialogs.shown().constFirst().kind, MessageDlg::Confirmation);
    // After Yes, index 1 holds what was the third lecture; after the other answers it still holds
    // the clicked one. The current position is 1 in both cases, so the checks below need no
    // branch.
    if (deletes)
        lectures.removeAt(1);
    QCOMPARE(titles(run.course, 1), lectures);
    QCOMPARE(run.course.column(QStringLiteral("SELECT title FROM files WHERE type <> 1 ORDER BY id")), others);
    QCOMPARE(Drive::rows(Drive::topicsList()), lectures);
    // The next row (or the same one) is current, in this list and in the main window's.
    QCOMPARE(DMDB->ADOQLek->recNo(), 1);
    QCOMPARE(DMDB->ADOQLek->fieldByName(QStringLiteral("title")).asString(), lectures.at(1));
    QCOMPARE(Drive::topicsList()->currentIndex().row(), 1);
}

// With three labs, row 2 is the last. Once it is deleted no row follows, so the current one falls
// back to row 1.
void TestTopics::deletingTheLastRowMakesThePreviousCurrent()
{
    Run run;
    Drive::openTopicsEditor("BitBtn2");
    const QStringList labs = titles(run.course, 2);
    Drive::clickRow(Drive::topicsList(), 2);

    run.dialogs.answer(MessageDlg::Yes);
    Drive::click(FRMModifi, "BitBtn3");

    QCOMPARE(titles(run.course, 2), labs.mid(0, 2));
    QCOMPARE(DMDB->ADOQLab->fieldByName(QStringLiteral("title")).asString(), labs.at(1));
    QCOMPARE(Drive::topicsList()->currentIndex().row(), 1);
}

// Set up from separate parts because the rows must be gone before the textbook starts. The
// recorder comes before the textbook so that it is there during the start, and clear() drops
// anything recorded by then.
void TestTopics::deleteFromEmptyListShowsTheError()
{
    CourseDir course;
    course.exec(QStringLiteral("DELETE FROM files WHERE type = 3"));
    const QStringList before = course.allFiles();
    DialogRecorder dialogs;
    Textbook textbook;
    dialogs.clear();
    Drive::openTopicsEditor("BitBtn3");
    // An empty category still shows one blank row, so the expected list holds one empty string.
    QCOMPARE(Drive::rows(Drive::topicsList()), QStringList{QString()});

    dialogs.answer(MessageDlg::Yes);
    Drive::click(FRMModifi, "BitBtn3");

    // The question comes first even with nothing to delete; the error follows only after Yes, as
    // the second recorded box.
    QCOMPARE(dialogs.texts(), (QStringList{question, QStringLiteral("ADOQNext: Cannot perform this operation on an empty dataset.")}));
    QCOMPARE(dialogs.shown().at(1).kind, MessageDlg::Error);
    QCOMPARE(course.allFiles(), before);
}

void TestTopics::afterADeleteTheCurrentEntryIsShown_data()
{
    QTest::addColumn<QByteArray>("category");
    QTest::addColumn<int>("row");
    QTest::addColumn<bool>("byKey"); // Ctrl+Delete in the list, else the button
    QTest::addColumn<int>("deletes");
    QTest::addColumn<QString>("shown"); // the page then shown; empty for none
    // Deleting row 1, lecture2.html, moves lecture3.html up into its place, and that is the page
    // expected.
    QTest::newRow("the next entry") << QByteArray("BitBtn1") << 1 << false << 1 << "lectures/lecture3.html";
    QTest::newRow("the one before, after the last") << QByteArray("BitBtn2") << 2 << false << 1 << "labs/lab2.html";
    QTest::newRow("the next entry, after Ctrl+Delete") << QByteArray("BitBtn1") << 0 << true << 1 << "lectures/lecture2.html";
    QTest::newRow("nothing, after every entry") << QByteArray("BitBtn3") << 0 << false << 4 << "";
}

void TestTopics::afterADeleteTheCurrentEntryIsShown()
{
    QFETCH(QByteArray, category);
    QFETCH(int, row);
    QFETCH(bool, byKey);
    QFETCH(int, deletes);
    QFETCH(QString, shown);
    Run run;
    Drive::openTopicsEditor(category.constData());
    auto *preview = Drive::child<BrowserPane>(FRMModifi, "WebBrowser1");
    Drive::clickRow(Drive::topicsList(), row);
    // Makes sure a file was shown first; otherwise the bare prefix expected after the last delete
    // could pass without the label ever changing.
    QVERIFY(label() != QStringLiteral("Имя файла:"));

    // The row is clicked only once, before the loop, so each later delete acts on the entry that
    // became current after the one before. Four rounds from row 0 empty the miscellaneous list.
    for (int i = 0; i < deletes; ++i) {
        // Every delete asks anew and needs its own answer: the grid's box takes Ok, the button's
        // box takes Yes.
        run.dialogs.answer(byKey ? MessageDlg::Ok : MessageDlg::Yes);
        if (byKey)
            QTest::keyClick(Drive::topicsList(), Qt::Key_Delete, Qt::ControlModifier);
        else
            Drive::click(FRMModifi, "BitBtn3");
    }

    QCOMPARE(run.dialogs.shown().size(), deletes);
    QCOMPARE(label(), shown.isEmpty() ? QStringLiteral("Имя файла:") : QStringLiteral("Имя файла: ") + shown);
    QCOMPARE(preview->lastPath(), shown.isEmpty() ? QString() : pagePath(shown));
    // Nothing is an empty pane, not the pane's page for an entry without one.
    if (shown.isEmpty())
        QCOMPARE(preview->lastRefusal(), QString());
}

void TestTopics::typingEditsTheTitlePostedOnLeavingTheRow()
{
    Run run;
    Drive::openTopicsEditor("BitBtn1");
    // The id is kept to find the row again after its title has changed.
    const QString id = run.course.scalar(QStringLiteral("SELECT id FROM files WHERE filename = 'lectures/lecture2.html'"));
    const QStringList before = run.course.allFiles();
    Drive::clickRow(Drive::topicsList(), 1);

    Drive::typeIntoCell(Drive::topicsList(), QStringLiteral("Лекция 2. Типы"));
    QCOMPARE(run.course.allFiles(), before); // not yet posted
    QTest::keyClick(Drive::topicsList(), Qt::Key_Down);

    // Joining the three columns shows in one comparison that the title changed while the file name
    // and category stayed; the count below shows that no row was added.
    QCOMPARE(run.course.scalar(QStringLiteral("SELECT title || '|' || filename || '|' || type FROM files WHERE id = ?"), {id}),
             QStringLiteral("Лекция 2. Типы|lectures/lecture2.html|1"));
    QCOMPARE(run.course.scalar(QStringLiteral("SELECT COUNT(*) FROM files")), QString::number(before.size()));
    QVERIFY(run.dialogs.shown().isEmpty());
}

void TestTopics::startedRowIsPostedWithTheCategoryShown_data()
{
    QTest::addColumn<QByteArray>("button");
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("key");
    QTest::newRow("Insert in lectures") << QByteArray("BitBtn1") << 1 << int(Qt::Key_Insert);
    QTest::newRow("Down past the end of labs") << QByteArray("BitBtn2") << 2 << int(Qt::Key_Down);
    QTest::newRow("Insert in miscellaneous") << QByteArray("BitBtn3") << 3 << int(Qt::Key_Insert);
}

void TestTopics::startedRowIsPostedWithTheCategoryShown()
{
    QFETCH(QByteArray, button);
    QFETCH(int, type);
    QFETCH(int, key);
    Run run;
    Drive::openTopicsEditor(button.constData());
    const int rows = Drive::topicsList()->model()->rowCount();
    // Down starts a new row only from the last one, so the last row is clicked first.
    Drive::clickRow(Drive::topicsList(), rows - 1);

    QTest::keyClick(Drive::topicsList(), Qt::Key(key));
    QCOMPARE(Drive::topicsList()->model()->rowCount(), rows + 1);
    Drive::typeIntoCell(Drive::topicsList(), QStringLiteral("Новая тема"));
    // A row started by Down lies at the end, so it is left upwards; one started by Insert is left
    // downwards. Leaving it is what posts it.
    QTest::keyClick(Drive::topicsList(), key == Qt::Key_Down ? Qt::Key_Up : Qt::Key_Down);

    // The test types only a title, so the category stored must have come from the list shown.
    QCOMPARE(run.course.scalar(QStringLiteral("SELECT type FROM files WHERE title = 'Новая тема'")), QString::number(type));
    QCOMPARE(titles(run.course, type).size(), rows + 1);
    QVERIFY(run.dialogs.shown().isEmpty());
}

void TestTopics::startedRowLeftUnchangedIsDropped()
{
    Run run;
    Drive::openTopicsEditor("BitBtn1");
    const QStringList before = run.course.allFiles();
    // Row 4 is the last of five lectures. Down makes a sixth row, and Up without typing takes it
    // away again.
    Drive::clickRow(Drive::topicsList(), 4);

    QTest::keyClick(Drive::topicsList(), Qt::Key_Down);
    QCOMPARE(Drive::topicsList()->model()->rowCount(), 6);
    QTest::keyClick(Drive::topicsList(), Qt::Key_Up);

    QCOMPARE(Drive::topicsList()->model()->rowCount(), 5);
    QCOMPARE(run.course.allFiles(), before);
}

void TestTopics::ctrlDeleteAsksDeleteRecord_data()
{
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("deletes");
    QTest::newRow("OK") << int(MessageDlg::Ok) << true;
    QTest::newRow("Cancel") << int(MessageDlg::Cancel) << false;
}

void TestTopics::ctrlDeleteAsksDeleteRecord()
{
    QFETCH(int, answer);
    QFETCH(bool, deletes);
    Run run;
    Drive::openTopicsEditor("BitBtn3");
    QStringList misc = titles(run.course, 3);
    Drive::clickRow(Drive::topicsList(), 0);

    run.dialogs.answer(MessageDlg::Button(answer));
    QTest::keyClick(Drive::topicsList(), Qt::Key_Delete, Qt::ControlModifier);

    QCOMPARE(run.dialogs.texts(), QStringList{QStringLiteral("Delete record?")});
    // The grid's own box offers Ok and Cancel, unlike the button's question, and the order of the
    // buttons is compared too.
    QCOMPARE(run.dialogs.shown().constFirst().buttons, (QList<MessageDlg::Button>{MessageDlg::Ok, MessageDlg::Cancel}));
    if (deletes)
        misc.removeFirst();
    QCOMPARE(titles(run.course, 3), misc);
}

// "Удалить" on a row started in the grid and not yet posted drops that row
// and deletes nothing from the database.
void TestTopics::deleteOnAStartedRowDropsItOnly()
{
    Run run;
    Drive::openTopicsEditor("BitBtn2");
    const QStringList before = run.course.allFiles();
    Drive::clickRow(Drive::topicsList(), 0);
    QTest::keyClick(Drive::topicsList(), Qt::Key_Insert);
    // Three labs and the started row make four; after the delete the count is back to three with
    // the table unchanged.
    QCOMPARE(Drive::topicsList()->model()->rowCount(), 4);

    run.dialogs.answer(MessageDlg::Yes);
    Drive::click(FRMModifi, "BitBtn3");

    QCOMPARE(Drive::topicsList()->model()->rowCount(), 3);
    QCOMPARE(run.course.allFiles(), before);
    QCOMPARE(run.dialogs.texts(), QStringList{question});
}

// Supplies main() with the application object. The moc include after it is needed because the
// Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestTopics)
#include "tst_topics.moc"
