// The student's own layer through the main window on a real display:
// highlights, notes and bookmarks made by keys and kept across a restart,
// found by the course search, the pages read, the page's outline and the
// next and previous entries.

#include "admin/opendialog.h"
#include "app/application.h"
#include "app/startup.h"
#include "controls/browserpane.h"
#include "controls/dbgrid.h"
#include "data/dm.h"
#include "data/studentnotes.h"
#include "reader/bookmarks.h"
#include "reader/main.h"
#include "reader/note.h"
#include "reader/notes.h"

#include "support/drive.h"
#include "support/fixture.h"
#include "support/webpage.h"

#include <QDialogButtonBox>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>
#include <memory>

namespace {

constexpr int loadTimeout = 120000; // a first engine start on a busy machine
// A course path as the pane, the notes and the read pages all give it: no scheme, no leading
// slash.
const QString lecture2 = QStringLiteral("lectures/lecture2.html");

// Selects `phrase` (inside one text node) in the page shown, as a drag of
// the mouse would; false when the page has no such text.
bool select(BrowserPane *pane, const QString &phrase)
{
    // Text nodes are walked in document order and the first match wins, so a phrase broken up by
    // an element is not found. The old selection is removed first, because the engine ignores a
    // range added to a selection that already has one.
    const QString script = QStringLiteral(R"((function (phrase) {
        var walker = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
        for (var node = walker.nextNode(); node; node = walker.nextNode()) {
            var at = node.data.indexOf(phrase);
            if (at < 0)
                continue;
            var range = document.createRange();
            range.setStart(node, at);
            range.setEnd(node, at + phrase.length);
            var selection = getSelection();
            selection.removeAllRanges();
            selection.addRange(range);
            return true;
        }
        return false;
    })(%1))")
                               .arg(WebPage::jsString(phrase));
    return WebPage::evaluate(pane, script, 10000).toBool();
}

// The texts of the student's marks drawn in the page, joined per mark.
QStringList marked(BrowserPane *pane)
{
    // One note can be drawn as several mark elements, so their texts are joined under the note's
    // id. Ids that are whole numbers come out in ascending order whatever their place in the page;
    // other ids come in the order first met.
    return WebPage::evaluate(pane, QStringLiteral(R"((function () {
        var texts = {};
        document.querySelectorAll('mark.textbook-highlight').forEach(function (m) {
            var id = m.getAttribute('data-textbook-note');
            texts[id] = (texts[id] || '') + m.textContent;
        });
        return Object.keys(texts).map(function (k) { return texts[k]; });
    })())"),
                             10000)
        .toStringList();
}

QString heading(BrowserPane *pane)
{
    // A page without an h1 gives an empty string, so a caller that polls during a load just sees
    // no match yet.
    return WebPage::evaluate(pane, QStringLiteral("document.querySelector('h1') ? document.querySelector('h1').textContent : ''"), 10000)
        .toString();
}

double scrollTop(BrowserPane *pane)
{
    return WebPage::evaluate(pane, QStringLiteral("window.scrollY"), 10000).toDouble();
}

} // namespace

// QTest runs the slots in the order declared, with init() before and cleanup() after each test, so
// no test sees another's notes. The course folder belongs to the test and the running program to
// start(): calling start() twice in one test is a restart over the same stored data.
class TestWebStudent : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void highlightsAndNotesKeptAcrossRestart();
    void bookmarkOpensAtItsPlace();
    void notesFoundByTheCourseSearch();
    void notesListOpensAndExports();
    void pageReadAtItsEnd();
    void outlineFollowsThePage();
    void nextAndPreviousEntry();

private:
    void start();
    void openLecture2();
    template <typename T> T *child(const char *name) const { return Drive::child<T>(FRMMain, name); }
    void keys(QKeyCombination combination);

    // Members are destroyed in reverse order, so the program goes before the dialog recorder and
    // the course folder, the same order that cleanup() keeps.
    std::unique_ptr<CourseDir> m_course;
    std::unique_ptr<DialogRecorder> m_dialogs;
    std::unique_ptr<Textbook> m_textbook;
    // Not owned: it belongs to the main window, and start() looks it up again for each run.
    BrowserPane *m_pane = nullptr;
};

void TestWebStudent::initTestCase()
{
    putSamplePagesBesideProgram();
}

void TestWebStudent::init()
{
    m_course = std::make_unique<CourseDir>();
    m_dialogs = std::make_unique<DialogRecorder>();
}

// The save responder of notesListOpensAndExports() refers to a local of that test, which is gone
// by now, so the responders are replaced first. The program is then closed while its course folder
// still exists.
void TestWebStudent::cleanup()
{
    OpenDialog::setSaveResponder({});
    OpenDialog::setResponder({});
    m_textbook.reset();
    m_dialogs.reset();
    m_course.reset();
}

void TestWebStudent::start()
{
    // The old program has to be gone before the new one is built; assigning alone would construct
    // the second while the first still lives.
    m_textbook.reset();
    m_textbook = std::make_unique<Textbook>();
    FRMMain->show();
    QVERIFY(QTest::qWaitForWindowExposed(FRMMain));
    m_pane = child<BrowserPane>("WebBrowser1");
    // The pane can be there before its web view is, so the view is waited for, with the long limit
    // for the engine's start.
    QTRY_VERIFY_WITH_TIMEOUT(m_pane->view(), loadTimeout);
    FRMMain->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(FRMMain));
}

// Rows count from 0, so row 1 is the second entry. The heading comes from the document and
// shownPage() from the pane, which may learn of the move at another moment; both are awaited
// because marks and bookmarks are stored by the pane's page.
void TestWebStudent::openLecture2()
{
    Drive::clickRow(child<DBGrid>("DBGrid1"), 1);
    QTRY_COMPARE_WITH_TIMEOUT(heading(m_pane), QStringLiteral("Лекция 2. Переменные и типы данных"), loadTimeout);
    QTRY_COMPARE_WITH_TIMEOUT(m_pane->shownPage(), lecture2, 10000);
}

// Keys pressed where the focus is, in the page as a reader has it, with the
// window active. On the suites' display no window manager gives the window
// back its focus when a box closes, as a reader's desktop does; a shortcut
// pressed then went nowhere.
void TestWebStudent::keys(QKeyCombination combination)
{
    FRMMain->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(FRMMain));
    // With no widget focused the key goes to the main window, where its shortcuts can still take
    // it.
    QWidget *focus = QApplication::focusWidget() ? QApplication::focusWidget() : FRMMain;
    QTest::keyClick(focus, combination.key(), combination.keyboardModifiers());
}

// Makes one plain highlight with Ctrl+H and one with a note through Ctrl+M, checks both in the
// page and in the store, then restarts over the same course folder.
void TestWebStudent::highlightsAndNotesKeptAcrossRestart()
{
    start();
    openLecture2();
    m_pane->setFocus(Qt::OtherFocusReason);

    QVERIFY(select(m_pane, QStringLiteral("именованная область памяти")));
    keys(Qt::CTRL | Qt::Key_H);
    QTRY_COMPARE_WITH_TIMEOUT(marked(m_pane), QStringList{QStringLiteral("именованная область памяти")}, 10000);

    // A note: typed into its box and saved.
    QString quoteShown;
    // The watcher has to exist before the key that brings up the box. The quote is copied out and
    // compared later, since a failed QCOMPARE inside the lambda would leave only the lambda.
    Drive::DialogWatcher<TFRMNote> answer([&](TFRMNote *dialog) {
        quoteShown = Drive::child<QLabel>(dialog, "LabelQuote")->text();
        Drive::typeText(Drive::child<QPlainTextEdit>(dialog, "EditNote"), QStringLiteral("Повторить к зачёту"));
        QTest::mouseClick(Drive::child<QDialogButtonBox>(dialog, "ButtonBox")->button(QDialogButtonBox::Save), Qt::LeftButton);
    });
    QVERIFY(select(m_pane, QStringLiteral("объявить до первого использования")));
    keys(Qt::CTRL | Qt::Key_M);
    QTRY_COMPARE_WITH_TIMEOUT(answer.seen(), 1, 10000);
    QCOMPARE(quoteShown, QStringLiteral("«объявить до первого использования»"));
    QTRY_COMPARE_WITH_TIMEOUT(marked(m_pane).size(), 2, 10000);
    // A mark without a note has an empty title, which the filter drops: of the two marks here only
    // the second leaves its text, so the joined string is exactly that note.
    QCOMPARE(WebPage::evaluate(m_pane,
                               QStringLiteral("[...document.querySelectorAll('mark.textbook-highlight')].map(m => m.title).filter(t => t).join()"),
                               10000)
                 .toString(),
             QStringLiteral("Повторить к зачёту"));

    // Nothing selected: said so, nothing stored.
    WebPage::evaluate(m_pane, QStringLiteral("getSelection().removeAllRanges()"), 10000);
    // Emptied so that the comparison below, which is for the whole list, sees this key's message
    // alone.
    m_dialogs->clear();
    keys(Qt::CTRL | Qt::Key_H);
    QTRY_COMPARE_WITH_TIMEOUT(m_dialogs->texts(), QStringList{QStringLiteral("Выделите текст на странице.")}, 10000);

    // Read from the store and not from the page: the highlight made first is at 0, the one with
    // the note at 1.
    const QList<Annotation> kept = DMDB->notes()->annotations(lecture2);
    QCOMPARE(kept.size(), 2);
    QCOMPARE(kept.at(0).quote.exact, QStringLiteral("именованная область памяти"));
    QCOMPARE(kept.at(0).title, QStringLiteral("Лекция 2. Переменные и типы данных"));
    QCOMPARE(kept.at(1).note, QStringLiteral("Повторить к зачёту"));

    // The next run opens the page it stopped at, its marks drawn again.
    start();
    // No row is clicked after the restart, so the page can only come from what the last run kept.
    // The marks get a wait of their own, as they are drawn into the page once it is there.
    QTRY_COMPARE_WITH_TIMEOUT(m_pane->shownPage(), lecture2, loadTimeout);
    QTRY_COMPARE_WITH_TIMEOUT(marked(m_pane).size(), 2, loadTimeout);
    QVERIFY(marked(m_pane).contains(QStringLiteral("объявить до первого использования")));
}

void TestWebStudent::bookmarkOpensAtItsPlace()
{
    start();
    FRMMain->resize(900, 500); // lecture 2 longer than the window
    openLecture2();
    // Headings count from 0 with the page's h1 as number 0, so 3 is the section "3. Объявление и
    // инициализация" that the bookmark must name below.
    m_pane->scrollToHeading(3);
    QTRY_VERIFY_WITH_TIMEOUT(scrollTop(m_pane) > 100, 10000);
    const double place = scrollTop(m_pane);
    m_pane->setFocus(Qt::OtherFocusReason);
    keys(Qt::CTRL | Qt::Key_D);
    QTRY_COMPARE_WITH_TIMEOUT(DMDB->notes()->bookmarks().size(), 1, 10000);
    QCOMPARE(DMDB->notes()->bookmarks().at(0).heading, QStringLiteral("3. Объявление и инициализация"));

    // After a restart, on another page: "Закладки" opens it at its place.
    start();
    // The same size as before: another width would wrap the text differently and move the place,
    // and the two scroll positions could not be compared.
    FRMMain->resize(900, 500);
    // Lecture 2 has to be left first, or its heading would already match before the bookmark is
    // opened.
    Drive::clickRow(child<DBGrid>("DBGrid1"), 0);
    QTRY_COMPARE_WITH_TIMEOUT(heading(m_pane), QStringLiteral("Лекция 1. Введение в C++"), loadTimeout);
    QStringList listed;
    // The row is read before the click that opens it. Column 0 holds the page's title and column 1
    // the heading; the comparison below takes just these two with mid(0, 2).
    Drive::DialogWatcher<TFRMBookmarks> open([&](TFRMBookmarks *dialog) {
        auto *table = Drive::child<QTableWidget>(dialog, "TableBookmarks");
        for (int column = 0; column < table->columnCount(); ++column)
            listed << table->item(0, column)->text();
        Drive::click(dialog, "ButtonOpen");
    });
    child<QAction>("N19")->trigger();
    QTRY_COMPARE_WITH_TIMEOUT(open.seen(), 1, 10000);
    QCOMPARE(listed.mid(0, 2), (QStringList{QStringLiteral("Лекция 2. Переменные и типы данных"), QStringLiteral("3. Объявление и инициализация")}));
    QTRY_COMPARE_WITH_TIMEOUT(heading(m_pane), QStringLiteral("Лекция 2. Переменные и типы данных"), loadTimeout);
    // The scroll can come after the heading is there, so it is polled. A difference under 2 pixels
    // passes: 640 against 641.5 is the same place.
    QTRY_VERIFY_WITH_TIMEOUT(qAbs(scrollTop(m_pane) - place) < 2, 10000);
}

// A note's own words must lead back to its page: the note is made on lecture 2, searched for from
// lecture 1 and opened from the search field.
void TestWebStudent::notesFoundByTheCourseSearch()
{
    start();
    openLecture2();
    QVERIFY(select(m_pane, QStringLiteral("Точный размер типа")));
    m_pane->setFocus(Qt::OtherFocusReason);
    Drive::DialogWatcher<TFRMNote> answer([&](TFRMNote *dialog) {
        Drive::typeText(Drive::child<QPlainTextEdit>(dialog, "EditNote"), QStringLiteral("Спросить про выравнивание"));
        QTest::mouseClick(Drive::child<QDialogButtonBox>(dialog, "ButtonBox")->button(QDialogButtonBox::Save), Qt::LeftButton);
    });
    keys(Qt::CTRL | Qt::Key_M);
    // Without a page, annotations() gives those of the whole course; the new course folder had
    // none, so 1 is this note.
    QTRY_COMPARE_WITH_TIMEOUT(DMDB->notes()->annotations().size(), 1, 10000);

    // Another page, then the search: the note is found by a word of its own.
    Drive::clickRow(child<DBGrid>("DBGrid1"), 0);
    QTRY_COMPARE_WITH_TIMEOUT(heading(m_pane), QStringLiteral("Лекция 1. Введение в C++"), loadTimeout);
    m_pane->scrollTo(QPointF(0, 0));
    auto *field = child<QLineEdit>("SearchEdit1");
    field->setFocus(Qt::ShortcutFocusReason);
    Drive::typeText(field, QStringLiteral("выравнивание"));
    auto *found = child<QListView>("SearchList1");
    QTRY_VERIFY_WITH_TIMEOUT(found->isVisible() && found->model()->rowCount() > 0, 60000);
    const QModelIndex first = found->model()->index(0, 0);
    // The ending ", в заметках" tells a hit in the student's notes from one in the page's text.
    QCOMPARE(first.data(Qt::AccessibleTextRole).toString(), QStringLiteral("Лекция 2. Переменные и типы данных, в заметках"));
    QVERIFY(first.data(Qt::AccessibleDescriptionRole).toString().contains(QStringLiteral("Спросить про выравнивание")));
    // Return is pressed in the field with no row chosen by the test, so it is the first hit that
    // opens.
    QTest::keyClick(field, Qt::Key_Return);
    QTRY_COMPARE_WITH_TIMEOUT(heading(m_pane), QStringLiteral("Лекция 2. Переменные и типы данных"), loadTimeout);
    QTRY_COMPARE_WITH_TIMEOUT(marked(m_pane), QStringList{QStringLiteral("Точный размер типа")}, 10000);
}

void TestWebStudent::notesListOpensAndExports()
{
    start();
    openLecture2();
    m_pane->setFocus(Qt::OtherFocusReason);
    QVERIFY(select(m_pane, QStringLiteral("именованная область памяти")));
    keys(Qt::CTRL | Qt::Key_H);
    QTRY_COMPARE_WITH_TIMEOUT(DMDB->notes()->annotations().size(), 1, 10000);
    // The page loses the quoted words: the list says so.
    Annotation gone;
    // Put straight into the store, since select() could not pick words the page does not have.
    // Opening lecture 4, row 3, makes the program look for them and mark the annotation lost.
    gone.page = QStringLiteral("lectures/lecture4.html");
    gone.title = QStringLiteral("Лекция 4");
    gone.quote.exact = QStringLiteral("слова, которых на странице нет");
    gone.created = gone.changed = QDateTime::currentDateTime();
    DMDB->notes()->addAnnotation(gone);
    Drive::clickRow(child<DBGrid>("DBGrid1"), 3);
    // value(0) gives a default Annotation for an empty list, where at(0) would stop the program.
    QTRY_VERIFY_WITH_TIMEOUT(DMDB->notes()->annotations(gone.page).value(0).lost, loadTimeout);

    QTemporaryDir folder;
    const QString markdown = folder.filePath(QStringLiteral("заметки.md"));
    // Answers the question for a file name with this path, so no file box waits for a user.
    OpenDialog::setSaveResponder([&] { return markdown; });
    QStringList rows;
    // Pages are the top items and their notes the children. Two spaces before a note keep that
    // nesting visible in the flat list compared below. Saving comes before opening, which takes
    // the main window to the note's page.
    Drive::DialogWatcher<TFRMNotes> list([&](TFRMNotes *dialog) {
        auto *tree = Drive::child<QTreeWidget>(dialog, "TreeNotes");
        for (int top = 0; top < tree->topLevelItemCount(); ++top) {
            rows << tree->topLevelItem(top)->text(0);
            for (int i = 0; i < tree->topLevelItem(top)->childCount(); ++i)
                rows << QStringLiteral("  ") + tree->topLevelItem(top)->child(i)->text(0);
        }
        Drive::click(dialog, "ButtonSave");
        // The first note, opened.
        tree->setCurrentItem(tree->topLevelItem(0)->child(0));
        Drive::click(dialog, "ButtonOpen");
    });
    child<QAction>("N22")->trigger();
    QTRY_COMPARE_WITH_TIMEOUT(list.seen(), 1, 10000);
    QCOMPARE(rows, (QStringList{QStringLiteral("Лекция 2. Переменные и типы данных"), QStringLiteral("  «именованная область памяти»"),
                                QStringLiteral("Лекция 4"),
                                QStringLiteral("  не найдено на странице: «слова, которых на странице нет»")}));
    QFile saved(markdown);
    QVERIFY(saved.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(saved.readAll());
    QVERIFY2(text.contains(QStringLiteral("именованная область памяти")) && text.contains(QStringLiteral("Лекция 4")), qPrintable(text));
    // The window was at lecture 4 before the list came up, so this heading shows that the note was
    // opened.
    QTRY_COMPARE_WITH_TIMEOUT(heading(m_pane), QStringLiteral("Лекция 2. Переменные и типы данных"), loadTimeout);
    QTRY_COMPARE_WITH_TIMEOUT(marked(m_pane), QStringList{QStringLiteral("именованная область памяти")}, 10000);
}

void TestWebStudent::pageReadAtItsEnd()
{
    start();
    // A small window keeps the page's end out of view at first; otherwise the two checks that it
    // is still unread could not hold.
    FRMMain->resize(900, 500);
    openLecture2();
    QVERIFY(!DMDB->notes()->readPages().contains(lecture2));
    QVERIFY(!child<QWidget>("PageEnd1")->isVisible());
    // The full height is more than the page can scroll, and the browser stops at the last
    // position, which is the end.
    WebPage::evaluate(m_pane, QStringLiteral("window.scrollTo(0, document.documentElement.scrollHeight)"), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(DMDB->notes()->readPages().contains(lecture2), 10000);
    // The entries before and after it, at its end.
    QTRY_VERIFY_WITH_TIMEOUT(child<QWidget>("PageEnd1")->isVisible(), 10000);
    auto *next = child<QPushButton>("ButtonNext1");
    QCOMPARE(next->text(), QStringLiteral("Лекция 3. Управляющие конструкции →"));
    QCOMPARE(child<QPushButton>("ButtonPrior1")->text(), QStringLiteral("← Лекция 1. Введение в C++"));
    QTest::mouseClick(next, Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(heading(m_pane), QStringLiteral("Лекция 3. Управляющие конструкции"), loadTimeout);
    QTRY_VERIFY(!child<QWidget>("PageEnd1")->isVisible());
    // The contents list must move along with the button: row 2 is lecture 3.
    QCOMPARE(child<DBGrid>("DBGrid1")->currentIndex().row(), 2);
}

// The outline is tried both ways, from the list to the page and from the page to the list, and
// then on a change of page.
void TestWebStudent::outlineFollowsThePage()
{
    start();
    FRMMain->resize(900, 500);
    openLecture2();
    m_pane->setFocus(Qt::OtherFocusReason);
    keys(Qt::CTRL | Qt::SHIFT | Qt::Key_O);
    auto *list = child<QListWidget>("ListHeadings");
    // Seven rows: the h1, five numbered sections and the closing questions.
    QTRY_COMPARE_WITH_TIMEOUT(list->count(), 7, 10000);
    QStringList headings;
    // The accessible text is the bare heading; the visible text has leading spaces for its level,
    // as checked below.
    for (int row = 0; row < list->count(); ++row)
        headings << list->item(row)->data(Qt::AccessibleTextRole).toString();
    QCOMPARE(headings, (QStringList{QStringLiteral("Лекция 2. Переменные и типы данных"), QStringLiteral("1. Понятие переменной"),
                                    QStringLiteral("2. Встроенные типы"), QStringLiteral("3. Объявление и инициализация"),
                                    QStringLiteral("4. Константы"), QStringLiteral("5. Преобразование типов"),
                                    QStringLiteral("Контрольные вопросы")}));
    QVERIFY(list->item(1)->text().startsWith(u' ')); // h2 under h1
    QCOMPARE(QApplication::focusWidget(), list);

    // Enter on a heading scrolls there; scrolling the page moves the current one.
    list->setCurrentRow(4);
    // Row 4 is "4. Константы", far enough down to pass 100 pixels. Going back to the top must then
    // make row 0 current without a key in the list.
    QTest::keyClick(list, Qt::Key_Return);
    QTRY_VERIFY_WITH_TIMEOUT(scrollTop(m_pane) > 100, 10000);
    WebPage::evaluate(m_pane, QStringLiteral("window.scrollTo(0, 0)"), 10000);
    QTRY_COMPARE_WITH_TIMEOUT(list->currentRow(), 0, 10000);

    // Another page: its own headings.
    Drive::clickRow(child<DBGrid>("DBGrid1"), 2);
    // The list may be empty while it is refilled, and item(0) is then null; the empty string keeps
    // the polling going.
    QTRY_COMPARE_WITH_TIMEOUT(list->item(0) ? list->item(0)->data(Qt::AccessibleTextRole).toString() : QString(),
                              QStringLiteral("Лекция 3. Управляющие конструкции"), loadTimeout);
}

// Walks from lecture 2 to 3, back to 2, then to 1, and tries one step more. Each heading is
// awaited before the next key, so every step starts from a page that has arrived.
void TestWebStudent::nextAndPreviousEntry()
{
    start();
    openLecture2();
    m_pane->setFocus(Qt::OtherFocusReason);
    keys(Qt::ALT | Qt::Key_PageDown);
    QTRY_COMPARE_WITH_TIMEOUT(heading(m_pane), QStringLiteral("Лекция 3. Управляющие конструкции"), loadTimeout);
    keys(Qt::ALT | Qt::Key_PageUp);
    QTRY_COMPARE_WITH_TIMEOUT(heading(m_pane), QStringLiteral("Лекция 2. Переменные и типы данных"), loadTimeout);
    keys(Qt::ALT | Qt::Key_PageUp);
    QTRY_COMPARE_WITH_TIMEOUT(heading(m_pane), QStringLiteral("Лекция 1. Введение в C++"), loadTimeout);
    // The first entry has none before it: the list stays (the key's work
    // is done by the time it returns).
    keys(Qt::ALT | Qt::Key_PageUp);
    QCOMPARE(child<DBGrid>("DBGrid1")->currentIndex().row(), 0);
}

int main(int argc, char *argv[])
{
    // What the web engine needs before the application object exists.
    Startup::prepareApplication();
    Application app(argc, argv);
    // Declared after the application, so it is destroyed before it, and with it whatever windows
    // it may still hold.
    TestWebStudent test;
    return QTest::qExec(&test, argc, argv);
}
#include "web_student.moc"
