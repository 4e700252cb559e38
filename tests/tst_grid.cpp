// The data grid: what it shows, how it follows its dataset, which clicks it
// reports, and what its read-only and editing modes let a person change.

#include "controls/dbgrid.h"
#include "controls/dbnavigator.h"
#include "data/dataset.h"
#include "data/datasource.h"
#include "data/dm.h"
#include "data/errors.h"

#include "support/fixture.h"

#include <QHeaderView>
#include <QLineEdit>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <memory>

namespace {

// The point is in the coordinates of the viewport, so clicks using it must go to grid.viewport(),
// not to the grid. The row counts from 0 and has to be scrolled into view.
QPoint cellCentre(DBGrid &grid, int row)
{
    return grid.visualRect(grid.model()->index(row, 0)).center();
}

// Key presses carrying any text, Cyrillic included.
void typeText(QWidget *widget, const QString &text)
{
    // Cyrillic letters have no key code that QTest could press, so the code is left unknown and
    // the text of the event carries the letter.
    for (const QChar ch : text)
        QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(ch), Qt::NoModifier);
}

// The cell editor the grid has open (closed ones linger until deleted).
QLineEdit *openEditor(DBGrid &grid)
{
    // Item views create their editors as children of the viewport. A closed editor is hidden at
    // once but deleted later, so the visibility check is what tells the open one from leftovers.
    for (QLineEdit *editor : grid.viewport()->findChildren<QLineEdit *>()) {
        if (editor->isVisible())
            return editor;
    }
    // Null means that no cell is being edited. The read-only test relies on it, and the typing
    // tests check for it before using the editor.
    return nullptr;
}

// Types into the grid as a person does: the first key opens the cell's
// editor, the rest go to the editor, Enter closes it.
void typeIntoGrid(DBGrid &grid, const QString &text)
{
    typeText(&grid, text.left(1));
    QLineEdit *editor = openEditor(grid);
    // Stops here if the first key opened no editor, before the pointer is used below.
    QVERIFY(editor);
    typeText(editor, text.mid(1));
    // Covers the first letter too: it went to the grid and has to arrive in the editor, in front
    // of the rest.
    QCOMPARE(editor->text(), text);
    QTest::keyClick(editor, Qt::Key_Return);
    QCoreApplication::processEvents(); // the editor hands its text over through the event queue
}

} // namespace

// Each test starts with a database, a data module opened on it and a grid showing the lectures,
// all made in init() and taken down in cleanup(). Tests act on the grid with keys and clicks, then
// look at three places: the grid's model, the dataset's state and the table itself, read through
// m_dir. The last tells what was really posted from what is only being edited.
class TestGrid : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls init() before and cleanup() after each test function and each row of a data
    // table, so no change to the database carries over.
    void init();
    void cleanup();

    void showsVisibleFieldsUnderTheirLabels();
    void emptyDatasetShowsOneBlankRow();
    void gridAndDatasetShareTheCurrentRow();
    void dataSourceCanChangeAtAnyTime();
    void cellClickedOnlyForLeftClickOnDataCell_data();
    void cellClickedOnlyForLeftClickOnDataCell();
    void readOnlyGridChangesNothing();
    void typingEditsTitlePostedOnLeavingRow();
    void escapeDropsTheChange();
    void insertStartsRowAtCurrentPosition();
    void downOnLastRowAppendsAndUntouchedRowIsDropped();
    void typingOnEmptyListAddsRow();
    void ctrlDeleteAsksBeforeDeleting_data();
    void ctrlDeleteAsksBeforeDeleting();
    void failedPostIsShownAndRowStays();
    void longListGrowsWhenScrolledToItsEnd();

private:
    // The condition is pasted into the SQL as it is; "1" is true for each row and so counts the
    // whole table.
    int count(const QString &where) const { return m_dir->scalar(QStringLiteral("SELECT COUNT(*) FROM files WHERE ") + where).toInt(); }

    // Members are destroyed in reverse order, so even without cleanup() the grid would go before
    // the data module it shows, and the directory last.
    std::unique_ptr<CourseDir> m_dir;
    std::unique_ptr<DialogRecorder> m_dialogs;
    std::unique_ptr<TDMDB> m_dm;
    std::unique_ptr<DBGrid> m_grid;
};

void TestGrid::init()
{
    // The directory comes first because the data module opens its database straight away, and the
    // recorder comes before anything that could show a message box.
    m_dir = std::make_unique<CourseDir>();
    m_dialogs = std::make_unique<DialogRecorder>();
    // An error reported by the data module fails the test with its message, so a missing or broken
    // database is not mistaken for a fault in the grid.
    m_dm = std::make_unique<TDMDB>(QString::fromLatin1(TDMDB::databaseFile), [](const Error &error) { QFAIL(qPrintable(error.message())); });
    m_grid = std::make_unique<DBGrid>();
    // Tall enough to leave bare space below the five lectures, which the click "below the rows"
    // needs.
    m_grid->resize(400, 300);
    m_grid->setDataSource(m_dm->DSLek);
    m_grid->show();
    // Clicks are placed by the geometry of rows, which is settled only once the window is on
    // screen.
    QVERIFY(QTest::qWaitForWindowExposed(m_grid.get()));
}

void TestGrid::cleanup()
{
    // The reverse of init(): the grid lets go of its source before the data module that owns the
    // source is destroyed, and the module closes before its directory goes.
    m_grid.reset();
    m_dm.reset();
    m_dialogs.reset();
    m_dir.reset();
}

void TestGrid::showsVisibleFieldsUnderTheirLabels()
{
    QAbstractItemModel *model = m_grid->model();
    QCOMPARE(model->columnCount(), 1);
    QCOMPARE(model->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Тема лекции"));
    QCOMPARE(model->rowCount(), 5);
    QCOMPARE(model->index(1, 0).data().toString(), QStringLiteral("Лекция 2. Переменные и типы данных"));
    // The indicator column marks the current row only.
    QCOMPARE(model->headerData(0, Qt::Vertical).toString(), QStringLiteral("\u25B6"));
    // Rows that are not current have an empty mark, so the arrow cannot have been drawn for all of
    // them.
    QCOMPARE(model->headerData(1, Qt::Vertical).toString(), QString());
}

void TestGrid::emptyDatasetShowsOneBlankRow()
{
    // The grid and the data module are dropped before the table is emptied, and a new module then
    // reads it afresh. The rows of type 3 are the ones DSNext shows.
    m_grid.reset();
    m_dm.reset();
    m_dir->exec(QStringLiteral("DELETE FROM files WHERE type = 3"));
    m_dm = std::make_unique<TDMDB>(QString::fromLatin1(TDMDB::databaseFile), [](const Error &) {});
    DBGrid grid;
    grid.setDataSource(m_dm->DSNext);
    // The one row belongs to the view and not to the data: it gives a place to stand and, in
    // editing mode, to type. The column title is still there, as it comes from the field.
    QCOMPARE(grid.model()->rowCount(), 1);
    QCOMPARE(grid.model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Название"));
    QCOMPARE(grid.model()->index(0, 0).data().toString(), QString());
    // Bound to nothing: nothing to show.
    grid.setDataSource(nullptr);
    QCOMPARE(grid.model()->rowCount(), 0);
}

void TestGrid::gridAndDatasetShareTheCurrentRow()
{
    Dataset *lek = m_dm->ADOQLek;
    // Rows and recNo() both count from 0, so a click on row 3 gives record 3.
    QTest::mouseClick(m_grid->viewport(), Qt::LeftButton, {}, cellCentre(*m_grid, 3));
    QCOMPARE(lek->recNo(), 3);
    QTest::keyClick(m_grid.get(), Qt::Key_Up);
    QCOMPARE(lek->recNo(), 2);

    // Now the other way round: the dataset moves by itself and the grid has to follow, with its
    // selection as well as its current cell.
    lek->last();
    QCOMPARE(m_grid->currentIndex().row(), 4);
    QCOMPARE(m_grid->selectionModel()->selectedRows().value(0).row(), 4);
    // Two grids on one source stand on the same row.
    DBGrid other;
    other.setDataSource(m_dm->DSLek);
    QCOMPARE(other.currentIndex().row(), 4);
    lek->first();
    QCOMPARE(other.currentIndex().row(), 0);
    QCOMPARE(m_grid->currentIndex().row(), 0);
}

void TestGrid::dataSourceCanChangeAtAnyTime()
{
    // The record is set before the grid is attached, so the check for row 2 below shows that the
    // grid takes over the dataset's position instead of moving it to the first row.
    m_dm->ADOQLab->setRecNo(2);
    m_grid->setDataSource(m_dm->DSLab);
    QCOMPARE(m_grid->model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Тема лабораторной работы"));
    QCOMPARE(m_grid->model()->rowCount(), 3);
    QCOMPARE(m_grid->currentIndex().row(), 2);
    // The source itself may be given another dataset.
    m_dm->DSLab->setDataset(m_dm->ADOQNext);
    // The grid was not told anything itself. Title and row count change because the source passes
    // on that its dataset was replaced.
    QCOMPARE(m_grid->model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Название"));
    QCOMPARE(m_grid->model()->rowCount(), 4);
    // Gives the source its own dataset back before the grid returns to the lectures.
    m_dm->DSLab->setDataset(m_dm->ADOQLab);
    m_grid->setDataSource(m_dm->DSLek);
    QCOMPARE(m_grid->model()->rowCount(), 5);
}

void TestGrid::cellClickedOnlyForLeftClickOnDataCell_data()
{
    QTest::addColumn<QString>("where");
    // The button is kept as a plain int, a type Qt Test can store in a table as it is, and turned
    // back into Qt::MouseButton in the test.
    QTest::addColumn<int>("button");
    QTest::addColumn<int>("clicks");
    QTest::newRow("left on a cell") << QStringLiteral("cell") << int(Qt::LeftButton) << 1;
    QTest::newRow("right on a cell") << QStringLiteral("cell") << int(Qt::RightButton) << 0;
    QTest::newRow("left below the rows") << QStringLiteral("empty") << int(Qt::LeftButton) << 0;
    QTest::newRow("title row") << QStringLiteral("header") << int(Qt::LeftButton) << 0;
    QTest::newRow("indicator column") << QStringLiteral("indicator") << int(Qt::LeftButton) << 0;
}

void TestGrid::cellClickedOnlyForLeftClickOnDataCell()
{
    QFETCH(QString, where);
    QFETCH(int, button);
    QFETCH(int, clicks);
    QSignalSpy spy(m_grid.get(), &DBGrid::cellClicked);
    int rowAtSignal = -1;
    // Notes the record at the moment of the signal, not after the click. A handler that opens the
    // clicked lecture reads the dataset right then, so the row must already have changed.
    connect(m_grid.get(), &DBGrid::cellClicked, this, [&] { rowAtSignal = m_dm->ADOQLek->recNo(); });
    const auto mouseButton = Qt::MouseButton(button);
    if (where == QLatin1String("cell"))
        QTest::mouseClick(m_grid->viewport(), mouseButton, {}, cellCentre(*m_grid, 2));
    else if (where == QLatin1String("empty"))
        QTest::mouseClick(m_grid->viewport(), mouseButton, {}, QPoint(5, m_grid->viewport()->height() - 5));
    else if (where == QLatin1String("header"))
        QTest::mouseClick(m_grid->horizontalHeader()->viewport(), mouseButton, {}, QPoint(20, 5));
    else
        QTest::mouseClick(m_grid->verticalHeader()->viewport(), mouseButton, {},
                          QPoint(4, m_grid->verticalHeader()->sectionViewportPosition(2) + 4));
    QCOMPARE(spy.count(), clicks);
    // Without a signal rowAtSignal stays at -1, so the row is compared only where a click was
    // expected.
    if (clicks)
        QCOMPARE(rowAtSignal, 2);
}

void TestGrid::readOnlyGridChangesNothing()
{
    Dataset *lek = m_dm->ADOQLek;
    const QStringList before = m_dir->column(QStringLiteral("SELECT title FROM files ORDER BY id"));
    // The text is the start of a real title, so a grid that searched as one types would jump to
    // that row. Record 0 below shows that it does not.
    typeText(m_grid.get(), QStringLiteral("Лекция 3"));
    QCOMPARE(lek->recNo(), 0);
    QTest::keyClick(m_grid.get(), Qt::Key_F2);
    QTest::keyClick(m_grid.get(), Qt::Key_Insert);
    // From the last row Down would start a new row in editing mode, so the dataset is moved there
    // first to make the key press mean something.
    lek->last();
    QTest::keyClick(m_grid.get(), Qt::Key_Down);
    QTest::keyClick(m_grid.get(), Qt::Key_Delete, Qt::ControlModifier);
    QTest::mouseDClick(m_grid->viewport(), Qt::LeftButton, {}, cellCentre(*m_grid, 1));
    QVERIFY(!openEditor(*m_grid));
    QCOMPARE(lek->state(), Dataset::State::Browse);
    QCOMPARE(lek->recordCount(), 5);
    // An empty list means that Ctrl+Delete did not even ask, not merely that nothing was deleted.
    QVERIFY(m_dialogs->shown().isEmpty());
    QCOMPARE(m_dir->column(QStringLiteral("SELECT title FROM files ORDER BY id")), before);
}

void TestGrid::typingEditsTitlePostedOnLeavingRow()
{
    m_grid->setEditingMode(true);
    Dataset *lek = m_dm->ADOQLek;
    lek->setRecNo(1);
    typeIntoGrid(*m_grid, QStringLiteral("Лекция 2. Новое название"));
    // Enter only closes the editor. The text is now in the dataset's row, the mark changes to I,
    // and the table still holds the old title, as the next checks show.
    QCOMPARE(lek->state(), Dataset::State::Edit);
    QCOMPARE(m_grid->model()->headerData(1, Qt::Vertical).toString(), QStringLiteral("I"));
    QCOMPARE(m_dir->scalar(QStringLiteral("SELECT title FROM files WHERE filename = 'lectures/lecture2.html'")),
             QStringLiteral("Лекция 2. Переменные и типы данных"));
    // Leaving the row is what posts it: Down moves to record 2 and the new title reaches the
    // table.
    QTest::keyClick(m_grid.get(), Qt::Key_Down);
    QCOMPARE(lek->recNo(), 2);
    QCOMPARE(lek->state(), Dataset::State::Browse);
    QCOMPARE(m_dir->scalar(QStringLiteral("SELECT title FROM files WHERE filename = 'lectures/lecture2.html'")),
             QStringLiteral("Лекция 2. Новое название"));
    // Still five lectures, so the edit changed the row and did not add one.
    QCOMPARE(count(QStringLiteral("type = 1")), 5);
}

void TestGrid::escapeDropsTheChange()
{
    m_grid->setEditingMode(true);
    typeIntoGrid(*m_grid, QStringLiteral("Другое"));
    QCOMPARE(m_dm->ADOQLek->state(), Dataset::State::Edit);
    // The editor is closed by now, so this Escape goes to the grid and cancels the dataset's edit,
    // not just the typing in a cell.
    QTest::keyClick(m_grid.get(), Qt::Key_Escape);
    QCOMPARE(m_dm->ADOQLek->state(), Dataset::State::Browse);
    QCOMPARE(m_grid->model()->index(0, 0).data().toString(), QStringLiteral("Лекция 1. Введение в C++"));
    // Leaving the row would post a change that was still pending. Finding no such title afterwards
    // shows that Escape really dropped it.
    QTest::keyClick(m_grid.get(), Qt::Key_Down);
    QCOMPARE(count(QStringLiteral("title = 'Другое'")), 0);
}

void TestGrid::insertStartsRowAtCurrentPosition()
{
    m_grid->setEditingMode(true);
    int fills = 0;
    // Counts its calls, so the test can tell when the fill runs as well as what it sets.
    m_grid->setNewRowFill([&](Dataset &ds) {
        ++fills;
        ds.fieldByName(QStringLiteral("type")).setAsInteger(1);
    });
    Dataset *lek = m_dm->ADOQLek;
    lek->setRecNo(2);
    m_grid->horizontalHeader()->resizeSection(0, 123); // as a person drags it
    QTest::keyClick(m_grid.get(), Qt::Key_Insert);
    QCOMPARE(lek->state(), Dataset::State::Insert);
    // The model gains a row when the insert starts; a rebuild of the columns at that moment would
    // lose the width set above.
    QCOMPARE(m_grid->horizontalHeader()->sectionSize(0), 123);
    // The new row takes position 2 and the record that was there moves down to 3, so the count
    // rises to 6 before anything is written.
    QCOMPARE(lek->recNo(), 2);
    QCOMPARE(m_grid->model()->rowCount(), 6);
    QCOMPARE(m_grid->currentIndex().row(), 2);
    QCOMPARE(m_grid->model()->index(2, 0).data().toString(), QString());

    // Left untouched, the row is dropped; the row clicked is still the one reached.
    QTest::mouseClick(m_grid->viewport(), Qt::LeftButton, {}, cellCentre(*m_grid, 4));
    QCOMPARE(lek->state(), Dataset::State::Browse);
    QCOMPARE(lek->recordCount(), 5);
    // The click landed on row 4 while the blank row still stood at 2. Dropping that row moves the
    // rest up, so the record meant is now number 3; going by the old number would reach the wrong
    // lecture.
    QCOMPARE(lek->fieldByName(QStringLiteral("title")).asString(), QStringLiteral("Лекция 4. Функции"));
    // The fill has not run for a row nobody typed into. Had it run at the start, its value would
    // have made the row look changed.
    QCOMPARE(fills, 0);
    QCOMPARE(count(QStringLiteral("1")), 14);

    // Given a title, it is posted with the values the window fills in.
    QTest::keyClick(m_grid.get(), Qt::Key_Insert);
    typeIntoGrid(*m_grid, QStringLiteral("Лекция 3½. Ссылки"));
    // By now the typing has caused one call, before the row is posted, so the filled value is
    // written together with the title.
    QCOMPARE(fills, 1);
    QTest::keyClick(m_grid.get(), Qt::Key_Up);
    QCOMPARE(lek->state(), Dataset::State::Browse);
    QCOMPARE(m_dir->scalar(QStringLiteral("SELECT type FROM files WHERE title = 'Лекция 3½. Ссылки'")), QStringLiteral("1"));
    // The insert began on record 3, and the posted row keeps that place in the list.
    QCOMPARE(m_grid->model()->index(3, 0).data().toString(), QStringLiteral("Лекция 3½. Ссылки"));
}

void TestGrid::downOnLastRowAppendsAndUntouchedRowIsDropped()
{
    m_grid->setEditingMode(true);
    Dataset *lek = m_dm->ADOQLek;
    lek->last();
    QTest::keyClick(m_grid.get(), Qt::Key_Down);
    QCOMPARE(lek->state(), Dataset::State::Insert);
    QCOMPARE(lek->recNo(), 5);
    // Down again on the fresh row starts no second one.
    QTest::keyClick(m_grid.get(), Qt::Key_Down);
    // Six and not seven: a second Down on an untouched new row neither posts it nor adds another.
    QCOMPARE(lek->recordCount(), 6);
    QTest::keyClick(m_grid.get(), Qt::Key_Up);
    QCOMPARE(lek->recordCount(), 5);
    QCOMPARE(lek->recNo(), 4);

    // Tab past the last column of the last row starts one too; this one is
    // posted with only its title (no fill given).
    QTest::keyClick(m_grid.get(), Qt::Key_Tab);
    QCOMPARE(lek->state(), Dataset::State::Insert);
    typeIntoGrid(*m_grid, QStringLiteral("Приложение"));
    QTest::keyClick(m_grid.get(), Qt::Key_Up);
    // With no fill set the type stays NULL. COALESCE turns that into the word null, so the
    // comparison can tell it from an empty value.
    QCOMPARE(m_dir->column(QStringLiteral("SELECT COALESCE(type, 'null') FROM files WHERE title = 'Приложение'")),
             QStringList{QStringLiteral("null")});

    // Tab out of the editor on the last row: the change is posted and a row started.
    lek->last();
    // One letter is enough to open the editor. The rest is typed by hand here, because
    // typeIntoGrid() would close it with Enter and this part needs Tab.
    typeText(m_grid.get(), QStringLiteral("Э"));
    QLineEdit *editor = openEditor(*m_grid);
    QVERIFY(editor);
    typeText(editor, QStringLiteral("пилог"));
    QTest::keyClick(editor, Qt::Key_Tab);
    QCoreApplication::processEvents();
    QCOMPARE(lek->state(), Dataset::State::Insert);
    // The new row is the last one, so Tab moved past the posted record and did not insert in front
    // of it.
    QCOMPARE(lek->recNo(), lek->recordCount() - 1);
    QCOMPARE(count(QStringLiteral("title = 'Эпилог'")), 1);
}

void TestGrid::typingOnEmptyListAddsRow()
{
    m_grid.reset();
    m_dm.reset();
    m_dir->exec(QStringLiteral("DELETE FROM files WHERE type = 3"));
    m_dm = std::make_unique<TDMDB>(QString::fromLatin1(TDMDB::databaseFile), [](const Error &) {});
    m_grid = std::make_unique<DBGrid>();
    m_grid->setEditingMode(true);
    m_grid->setDataSource(m_dm->DSNext);
    m_grid->setNewRowFill([](Dataset &ds) { ds.fieldByName(QStringLiteral("type")).setAsInteger(3); });
    m_grid->show();
    // There is no record to edit here, so typing into the blank row has to begin an insert; the
    // state checked next is Insert and not Edit.
    typeIntoGrid(*m_grid, QStringLiteral("Глоссарий"));
    QCOMPARE(m_dm->ADOQNext->state(), Dataset::State::Insert);
    QTest::keyClick(m_grid.get(), Qt::Key_Down); // posts, then starts a row at the end
    QTest::keyClick(m_grid.get(), Qt::Key_Up);   // which, untouched, is dropped
    QCOMPARE(m_dm->ADOQNext->recordCount(), 1);
    // The query filters by type, so finding the title also shows that the fill's value 3 was saved
    // with it.
    QCOMPARE(m_dir->column(QStringLiteral("SELECT title FROM files WHERE type = 3")), QStringList{QStringLiteral("Глоссарий")});
}

void TestGrid::ctrlDeleteAsksBeforeDeleting_data()
{
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("deleted");
    QTest::newRow("OK") << int(MessageDlg::Ok) << true;
    QTest::newRow("Cancel") << int(MessageDlg::Cancel) << false;
}

void TestGrid::ctrlDeleteAsksBeforeDeleting()
{
    QFETCH(int, answer);
    QFETCH(bool, deleted);
    m_grid->setEditingMode(true);
    m_dm->ADOQLek->setRecNo(1);
    // The answer is set before the key press, as the question is asked while the key is being
    // handled and needs its reply there and then.
    m_dialogs->answer(MessageDlg::Button(answer));
    QTest::keyClick(m_grid.get(), Qt::Key_Delete, Qt::ControlModifier);
    QCOMPARE(m_dialogs->shown().size(), 1);
    const MessageDlg::Shown box = m_dialogs->shown().first();
    QCOMPARE(box.caption, QStringLiteral("Confirm"));
    QCOMPARE(box.text, QStringLiteral("Delete record?"));
    QCOMPARE(box.buttons, (QList<MessageDlg::Button>{MessageDlg::Ok, MessageDlg::Cancel}));
    QCOMPARE(count(QStringLiteral("filename = 'lectures/lecture2.html'")), deleted ? 0 : 1);
    // The whole table is counted, so a delete that took more than the one row would show: 14
    // becomes 13.
    QCOMPARE(count(QStringLiteral("1")), deleted ? 13 : 14);
    QCOMPARE(m_grid->model()->rowCount(), deleted ? 4 : 5);
    // The row number is 1 either way, but after OK it is the next lecture that has moved up into
    // it, which the filename below confirms.
    QCOMPARE(m_grid->currentIndex().row(), 1);
    QCOMPARE(m_dm->ADOQLek->fieldByName(QStringLiteral("filename")).asString(),
             deleted ? QStringLiteral("lectures/lecture3.html") : QStringLiteral("lectures/lecture2.html"));

    // On a started row, OK only drops that row.
    QTest::keyClick(m_grid.get(), Qt::Key_Insert);
    // The started row exists only in the dataset, so confirming cancels the insert, and the count
    // of the table stays as it was.
    m_dialogs->answer(MessageDlg::Ok);
    QTest::keyClick(m_grid.get(), Qt::Key_Delete, Qt::ControlModifier);
    QCOMPARE(m_dm->ADOQLek->state(), Dataset::State::Browse);
    QCOMPARE(count(QStringLiteral("1")), deleted ? 13 : 14);
}

void TestGrid::failedPostIsShownAndRowStays()
{
    // Makes SQLite refuse any UPDATE on the table while reads still work, so the edit begins
    // normally and fails only when it is posted.
    m_dir->exec(QStringLiteral("CREATE TRIGGER frozen BEFORE UPDATE ON files BEGIN SELECT RAISE(ABORT, 'files are frozen'); END"));
    m_grid->setEditingMode(true);
    typeIntoGrid(*m_grid, QStringLiteral("Новое"));
    QTest::keyClick(m_grid.get(), Qt::Key_Down);
    QCOMPARE(m_dialogs->shown().size(), 1);
    QVERIFY2(m_dialogs->shown().first().text.startsWith(QStringLiteral("ADOQLek: ")), qPrintable(m_dialogs->texts().join(u'|')));
    // After the failure the dataset stays on its record and in Edit, so the typed text is still
    // there to be corrected or cancelled.
    QCOMPARE(m_dm->ADOQLek->recNo(), 0);
    QCOMPARE(m_dm->ADOQLek->state(), Dataset::State::Edit);
    // Waits for the row instead of checking once, so the grid may return to it through the event
    // loop after the key press.
    QTRY_COMPARE(m_grid->currentIndex().row(), 0);
    QCOMPARE(m_dir->scalar(QStringLiteral("SELECT title FROM files WHERE id = 1")), QStringLiteral("Лекция 1. Введение в C++"));
}

// Widgets need a QApplication, which this main creates; the GUI-less variant would not do here.
QTEST_MAIN(TestGrid)
void TestGrid::longListGrowsWhenScrolledToItsEnd()
{
    // The grid object is kept in this test, so it is detached from its source before the data
    // module owning that source is destroyed.
    m_grid->setDataSource(nullptr);
    m_dm.reset();
    // Twice as many as the dataset reads at first, so a good part of the list is still unread when
    // the grid opens.
    m_dir->addLectures(2 * Dataset::firstRows);
    m_dm = std::make_unique<TDMDB>(QString::fromLatin1(TDMDB::databaseFile), [](const Error &error) { QFAIL(qPrintable(error.message())); });
    m_grid->setDataSource(m_dm->DSLek);
    DBNavigator navigator;
    navigator.setDataSource(m_dm->DSLek);
    Dataset *lek = m_dm->ADOQLek;
    const int total = count(QStringLiteral("type = 1"));
    // Makes sure the test is worth running: if all rows were there from the start, the growth
    // checked below would prove nothing.
    QVERIFY(m_grid->model()->rowCount() < total);

    // On the last row known the navigator still offers the rows after it.
    lek->setRecNo(lek->recordCount() - 1);
    QVERIFY(navigator.button(DBNavigator::Next)->isEnabled());
    QVERIFY(navigator.button(DBNavigator::Last)->isEnabled());
    lek->first();

    // Dragging the scroll bar to the bottom brings in the rest, and the grid
    // stays where it was dragged.
    QScrollBar *bar = m_grid->verticalScrollBar();
    bar->setValue(bar->maximum());
    QCOMPARE(m_grid->model()->rowCount(), total);
    // Scrolling brings in rows but does not move the current record, which is still the first, far
    // above the visible part.
    QCOMPARE(lek->recNo(), 0);
    // The top visible row is past half of the first batch, so the view did not jump back to the
    // start when the rows arrived.
    QVERIFY(m_grid->rowAt(0) > Dataset::firstRows / 2);

    // The maximum grew with the rows, so the earlier value no longer reaches the end. The events
    // are then handled, so that the last row has its place before it is clicked.
    bar->setValue(bar->maximum());
    QCoreApplication::processEvents();
    QTest::mouseClick(m_grid->viewport(), Qt::LeftButton, {}, cellCentre(*m_grid, total - 1));
    QCOMPARE(lek->recNo(), total - 1);
    QCOMPARE(lek->fieldByName(QStringLiteral("title")).asString(), QStringLiteral("Тема %1").arg(2 * Dataset::firstRows));
    // The same position check as before, now with the whole list read: on the true last record
    // there is nothing to go to, so both buttons are off.
    QVERIFY(!navigator.button(DBNavigator::Next)->isEnabled());
    QVERIFY(!navigator.button(DBNavigator::Last)->isEnabled());
}

#include "tst_grid.moc"
