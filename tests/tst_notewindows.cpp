// The windows of the student's own notes, driven as a student does:
// "Закладки" (rename in the list, delete after a question) and "Мои
// заметки" (a note changed, a highlight deleted, the notes saved to read
// without the program, and carried to another computer and back).
#include "admin/opendialog.h"
#include "data/dm.h"
#include "data/studentnotes.h"
#include "reader/bookmarks.h"
#include "reader/main.h"
#include "reader/note.h"
#include "reader/notes.h"

#include "support/drive.h"
#include "support/fixture.h"

#include <QAction>
#include <QDialogButtonBox>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QtTest>

namespace {

// The creation time is counted back from now, so a larger minutesAgo makes an older bookmark: 10
// sorts below 1 in a list that puts the newest first.
Bookmark bookmark(const QString &heading, int minutesAgo)
{
    Bookmark made;
    made.page = QStringLiteral("lectures/lecture2.html");
    made.title = QStringLiteral("Лекция 2. Переменные и типы данных");
    made.heading = heading;
    made.scroll = QPointF(0, 300);
    made.created = QDateTime::currentDateTime().addSecs(-60 * minutesAgo);
    return made;
}

// Each annotation made here has the same page and title, so several of them gather under one
// top-level item in the notes tree. Only the quote and the note tell them apart.
Annotation annotation(const QString &exact, const QString &note)
{
    Annotation made;
    made.page = QStringLiteral("lectures/lecture2.html");
    made.title = QStringLiteral("Лекция 2. Переменные и типы данных");
    made.quote.exact = exact;
    // The same offset for each quote; the export test compares it after the import, so a position
    // lost on the way shows.
    made.quote.start = 40;
    made.note = note;
    made.created = made.changed = QDateTime::currentDateTime();
    return made;
}

// Needs an item in each cell of the column, since QTableWidget::item() gives null for a cell that
// was never set.
QStringList columnOf(QTableWidget *table, int column)
{
    QStringList texts;
    for (int row = 0; row < table->rowCount(); ++row)
        texts << table->item(row, column)->text();
    return texts;
}

// The notes list's rows as the student reads them: a page, then its quotes
// with their notes, indented.
QStringList treeRows(QTreeWidget *tree)
{
    QStringList rows;
    for (int top = 0; top < tree->topLevelItemCount(); ++top) {
        QTreeWidgetItem *page = tree->topLevelItem(top);
        rows << page->text(0);
        // A highlight without a note still gets the separator, so its row ends in "| " with
        // nothing after it.
        for (int i = 0; i < page->childCount(); ++i)
            rows << QStringLiteral("  %1 | %2").arg(page->child(i)->text(0), page->child(i)->text(1));
    }
    return rows;
}

} // namespace

class TestNoteWindows : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();
    void bookmarksRenamedAndDeleted();
    void noteChangedAndHighlightDeleted();
    void notesSavedAndCarriedToAnotherComputer();
};

// QtTest runs this after each test, also after one that failed half-way. The responders hold
// references to the test's local lists, so they must not outlive it.
void TestNoteWindows::cleanup()
{
    OpenDialog::setResponder({});
    OpenDialog::setSaveResponder({});
}

// The steps run inside the watcher's lambda while the window is open, and what they saw is kept in
// locals. A QCOMPARE in the lambda would leave only the lambda, with the window not yet closed, so
// the comparisons wait until trigger() has returned.
void TestNoteWindows::bookmarksRenamedAndDeleted()
{
    Run run;
    StudentNotes *notes = DMDB->notes();
    notes->addBookmark(bookmark(QStringLiteral("1. Понятие переменной"), 10));
    notes->addBookmark(bookmark(QStringLiteral("4. Константы"), 1));

    QStringList places;
    Drive::DialogWatcher<TFRMBookmarks> rename([&](TFRMBookmarks *window) {
        auto *table = Drive::child<QTableWidget>(window, "TableBookmarks");
        places = columnOf(table, 1);
        // Row 0 is the newest bookmark, "4. Константы", made 1 minute ago; the one made 10 minutes
        // ago is row 1.
        table->setCurrentCell(0, 0);
        Drive::click(window, "ButtonRename");
        // The cell's editor is a child of the table's viewport while the cell is being edited.
        // Selecting all first makes the typed text replace the old heading, and Return commits it.
        // If no editor appears, nothing is typed and the comparison of the headings below fails.
        QLineEdit *editor = table->viewport()->findChild<QLineEdit *>();
        if (editor) {
            editor->selectAll();
            Drive::typeText(editor, QStringLiteral("Константы — к зачёту"));
            QTest::keyClick(editor, Qt::Key_Return);
        }
        // Deleting the other one: asked first, "No" keeps it, "Yes" deletes it.
        table->setCurrentCell(1, 0);
        // The answer is queued before the click, because the question is asked while the click is
        // still being handled.
        run.dialogs.answer(MessageDlg::No);
        Drive::click(window, "ButtonDelete");
        run.dialogs.answer(MessageDlg::Yes);
        Drive::click(window, "ButtonDelete");
        // Appended to the two headings read before, so one list holds both states: two entries
        // from the start, then one survivor.
        places << columnOf(table, 1);
        Drive::click(window, "ButtonClose");
    });
    Drive::child<QAction>(FRMMain, "N19")->trigger();
    QCOMPARE(rename.seen(), 1);
    // Newest first; then what is left.
    QCOMPARE(places, (QStringList{QStringLiteral("4. Константы"), QStringLiteral("1. Понятие переменной"),
                                  QStringLiteral("Константы — к зачёту")}));
    QCOMPARE(run.dialogs.texts(), (QStringList{QStringLiteral("Удалить закладку?"), QStringLiteral("Удалить закладку?")}));
    // Read from the store and not from the table, so the rename and the deletion are known to have
    // been kept. The scroll position shows that renaming touched the heading alone.
    const QList<Bookmark> kept = notes->bookmarks();
    QCOMPARE(kept.size(), 1);
    QCOMPARE(kept.at(0).heading, QStringLiteral("Константы — к зачёту"));
    QCOMPARE(kept.at(0).scroll, QPointF(0, 300));
}

// Two watchers work nested: the list's lambda clicks "ButtonEdit", which opens the note box, and
// the other lambda fills and saves that box before the list's lambda goes on to delete.
void TestNoteWindows::noteChangedAndHighlightDeleted()
{
    Run run;
    StudentNotes *notes = DMDB->notes();
    notes->addAnnotation(annotation(QStringLiteral("именованная область памяти"), QString()));
    notes->addAnnotation(annotation(QStringLiteral("до первого использования"), QStringLiteral("Проверить")));

    QStringList before;
    QStringList after;
    QString quoteInBox;
    Drive::DialogWatcher<TFRMNote> note([&](TFRMNote *box) {
        quoteInBox = Drive::child<QLabel>(box, "LabelQuote")->text();
        auto *edit = Drive::child<QPlainTextEdit>(box, "EditNote");
        edit->selectAll();
        Drive::typeText(edit, QStringLiteral("Выучить определение"));
        // The button is found by its standard role, so its caption or language does not matter.
        QTest::mouseClick(Drive::child<QDialogButtonBox>(box, "ButtonBox")->button(QDialogButtonBox::Save), Qt::LeftButton);
    });
    Drive::DialogWatcher<TFRMNotes> list([&](TFRMNotes *window) {
        auto *tree = Drive::child<QTreeWidget>(window, "TreeNotes");
        before = treeRows(tree);
        tree->setCurrentItem(tree->topLevelItem(0)->child(0));
        Drive::click(window, "ButtonEdit");
        // The item is looked up again after the edit instead of through a pointer kept from
        // before, which would dangle if the tree had been filled anew.
        tree->setCurrentItem(tree->topLevelItem(0)->child(1));
        run.dialogs.answer(MessageDlg::Yes);
        Drive::click(window, "ButtonDelete");
        after = treeRows(tree);
        Drive::click(window, "ButtonClose");
    });
    Drive::child<QAction>(FRMMain, "N22")->trigger();
    QCOMPARE(list.seen(), 1);
    QCOMPARE(before, (QStringList{QStringLiteral("Лекция 2. Переменные и типы данных"),
                                  QStringLiteral("  «именованная область памяти» | "),
                                  QStringLiteral("  «до первого использования» | Проверить")}));
    QCOMPARE(quoteInBox, QStringLiteral("«именованная область памяти»"));
    QCOMPARE(after, (QStringList{QStringLiteral("Лекция 2. Переменные и типы данных"),
                                 QStringLiteral("  «именованная область памяти» | Выучить определение")}));
    QCOMPARE(run.dialogs.texts(), QStringList{QStringLiteral("Удалить выделение и заметку к нему?")});
    const QList<Annotation> kept = notes->annotations();
    QCOMPARE(kept.size(), 1);
    QCOMPARE(kept.at(0).note, QStringLiteral("Выучить определение"));
}

// The first Run writes the page and the export, and its block ends before the second Run starts.
// Only the files on disk and the copy in `written` pass from one to the other.
void TestNoteWindows::notesSavedAndCarriedToAnotherComputer()
{
    QTemporaryDir folder;
    const QString html = folder.filePath(QStringLiteral("заметки.html"));
    const QString json = folder.filePath(QStringLiteral("заметки.json"));
    const QString broken = folder.filePath(QStringLiteral("не то.json"));
    {
        // Well-formed JSON with a foreign format name, so the refusal has to come from what the
        // file says and not from a parsing error. The block closes the file before it is imported.
        QFile file(broken);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("{\"format\": \"something else\"}");
    }
    QList<Annotation> written;
    {
        Run run;
        // The quote holds the characters HTML must escape, and the note has a line break that the
        // export has to carry.
        DMDB->notes()->addAnnotation(annotation(QStringLiteral("тег <b> и & в цитате"), QStringLiteral("Заметка\nв две строки")));
        DMDB->notes()->addBookmark(bookmark(QStringLiteral("4. Константы"), 1));
        written = DMDB->notes()->annotations();
        // Handed out in order: the page for "ButtonSave", then the export for "ButtonExport". The
        // list must end empty, which shows that each button asked for one name.
        QStringList files{html, json};
        OpenDialog::setSaveResponder([&] { return files.takeFirst(); });
        Drive::DialogWatcher<TFRMNotes> list([&](TFRMNotes *window) {
            Drive::click(window, "ButtonSave");
            Drive::click(window, "ButtonExport");
            Drive::click(window, "ButtonClose");
        });
        Drive::child<QAction>(FRMMain, "N22")->trigger();
        QCOMPARE(list.seen(), 1);
        QVERIFY(files.isEmpty());
    }
    QFile page(html);
    QVERIFY(page.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(page.readAll());
    // Both halves are needed: the escaped quote is there, and its raw form is nowhere else in the
    // page.
    QVERIFY2(text.contains(QStringLiteral("тег &lt;b&gt; и &amp; в цитате")) && !text.contains(QStringLiteral("<b> и")), qPrintable(text));
    QVERIFY(text.contains(QStringLiteral("Лекция 2. Переменные и типы данных")));

    // Another computer: another course folder, nothing of its own yet.
    Run other;
    // One file for each click: the foreign one is refused, the export adds 2 records (one
    // annotation and one bookmark), and the same export again adds none.
    QStringList chosen{broken, json, json};
    OpenDialog::setResponder([&] { return chosen.takeFirst(); });
    Drive::DialogWatcher<TFRMNotes> list([&](TFRMNotes *window) {
        for (int i = 0; i < 3; ++i)
            Drive::click(window, "ButtonImport");
        Drive::click(window, "ButtonClose");
    });
    Drive::child<QAction>(FRMMain, "N22")->trigger();
    QCOMPARE(list.seen(), 1);
    QCOMPARE(other.dialogs.texts(), (QStringList{QStringLiteral("Файл не является экспортом заметок."), QStringLiteral("Добавлено записей: 2"),
                                                 QStringLiteral("Новых записей в файле нет")}));
    const QList<Annotation> read = DMDB->notes()->annotations();
    QCOMPARE(read.size(), 1);
    // `written` was itself read back from the first store, so stored values are compared with
    // stored values, down to the creation time.
    QCOMPARE(read.at(0).quote.exact, written.at(0).quote.exact);
    QCOMPARE(read.at(0).quote.start, written.at(0).quote.start);
    QCOMPARE(read.at(0).note, written.at(0).note);
    QCOMPARE(read.at(0).created, written.at(0).created);
    QCOMPARE(DMDB->notes()->bookmarks().size(), 1);
}

QTEST_MAIN(TestNoteWindows)
#include "tst_notewindows.moc"
