// The student's progress as he sees it: entries read marked in the lists,
// a test's best result beside it, their tool tips and what a screen reader
// hears, and the "Прогресс" window with its "Сбросить".

#include "controls/browserpane.h"
#include "controls/dbgrid.h"
#include "controls/stylemanager.h"
#include "data/dm.h"
#include "data/pages.h"
#include "data/studentnotes.h"
#include "reader/main.h"
#include "reader/progress.h"
#include "reader/readingprogress.h"

#include "support/colours.h"
#include "support/drive.h"
#include "support/files.h"
#include "support/fixture.h"
#include "support/programpage.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QHelpEvent>
#include <QImage>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QToolTip>
#include <cmath>
#include <memory>

using namespace Qt::StringLiterals;
using namespace ProgramPage;

namespace {

// Two questions: the first answered right, the second wrong, makes 50 %.
const QString quiz = uR"(::Указатели::Указатель хранит адрес другой переменной. {T}

::Размер::Тип char занимает 4 байта. {F}
)"_s;

DBGrid *grid(const char *name)
{
    return Drive::child<DBGrid>(FRMMain, name);
}

ReadingProgress *progress()
{
    return FRMMain->findChild<ReadingProgress *>();
}

// What the list's row says: its text, the mark drawn beside it, what a
// screen reader hears and the tool tip over it.
struct Row
{
    QString text;
    QString mark;
    QString spoken;
    QString tip;
};

Row row(DBGrid *list, int number)
{
    const QModelIndex cell = list->model()->index(number, 0);
    Row seen{cell.data().toString(), list->rowMark(number).text, cell.data(Qt::AccessibleTextRole).toString(), {}};
    QToolTip::hideText();
    (void)QTest::qWaitFor([] { return !QToolTip::isVisible(); }, 2000);
    const QPoint at = list->visualRect(cell).center();
    QHelpEvent help(QEvent::ToolTip, at, list->viewport()->mapToGlobal(at));
    QApplication::sendEvent(list->viewport(), &help);
    seen.tip = QToolTip::isVisible() ? QToolTip::text() : QString();
    return seen;
}

QString today(const QString &format)
{
    return QLocale(QLocale::Russian, QLocale::Russia).toString(QDateTime::currentDateTime(), format);
}

// The "Прогресс" window's figures as a person reads them.
struct Figures
{
    QStringList titles;
    QStringList bars;
    QStringList tests; // "category: title — result"
};

Figures figures(TFRMProgress *window)
{
    Figures seen;
    for (int i = 1; i <= 3; ++i) {
        const QByteArray suffix = QByteArray::number(i);
        seen.titles << Drive::child<QGroupBox>(window, "GroupBox" + suffix)->title();
        seen.bars << Drive::child<QProgressBar>(window, "ProgressBar" + suffix)->text();
        auto *list = Drive::child<QTableWidget>(window, "TestList" + suffix);
        for (int row = 0; row < list->rowCount() && list->isVisible(); ++row)
            seen.tests << seen.titles.last() + u": "_s + list->item(row, 0)->text() + u" — "_s + list->item(row, 1)->text();
    }
    return seen;
}

// How what is drawn between `from` and `to` of a row stands out from the
// row's background (at its right end): the strongest contrast among its
// pixels.
double drawnContrast(const QImage &grid, const QRect &row, int from, int to)
{
    const QColor background = grid.pixelColor(row.right() - 1, row.top() + 1);
    double best = 1;
    for (int x = from; x < to; ++x)
        for (int y = row.top(); y <= row.bottom(); ++y)
            best = std::max(best, contrast(grid.pixelColor(x, y), background));
    return best;
}

} // namespace

class TestProgress : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void pageReadIsMarkedWithItsDateAndKept();
    void marksWaitForTheFirstPaint();
    void markReadsInEveryLook();
    void testShowsItsBestResultOnceTaken();
    void progressWindowCountsWhatIsRead();
    void resetAnsweredNoKeepsTheMarks();
    void resetAnsweredYesStartsANewTerm();
    void damagedStoreIsSaidOnceAndLeftAlone();

private:
    void start();
    // Opens "Прогресс…" from the menu; `act` runs in the open window, which
    // is closed with "Закрыть" after it.
    void inProgressWindow(const std::function<void(TFRMProgress *)> &act);

    std::unique_ptr<CourseDir> m_dir;
    std::unique_ptr<DialogRecorder> m_dialogs;
    std::unique_ptr<Textbook> m_textbook;
};

void TestProgress::initTestCase()
{
    BrowserPane::setEngineEnabled(false);
}

void TestProgress::init()
{
    m_dir = std::make_unique<CourseDir>();
    m_dialogs = std::make_unique<DialogRecorder>();
    // The sample's entries, its tests replaced by a short one.
    QDir().mkpath(m_dir->path() + u"/html"_s);
    setHtmlFolder(m_dir->path() + u"/html/"_s);
    QFile file(m_dir->path() + u"/html/quiz.gift"_s);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(quiz.toUtf8());
    m_dir->exec(u"DELETE FROM files WHERE filename LIKE 'tests/%'"_s);
    m_dir->exec(u"INSERT INTO files (title, filename, type) VALUES ('Тест по указателям', 'quiz.gift', 3)"_s);
}

void TestProgress::cleanup()
{
    m_textbook.reset();
    m_dialogs.reset();
    setHtmlFolder(QString());
    m_dir.reset();
}

void TestProgress::start()
{
    m_textbook = std::make_unique<Textbook>();
    m_dialogs->clear();
    FRMMain->show();
    QVERIFY(QTest::qWaitForWindowExposed(FRMMain));
    QVERIFY(progress());
}

void TestProgress::inProgressWindow(const std::function<void(TFRMProgress *)> &act)
{
    Drive::DialogWatcher<TFRMProgress> watcher([&](TFRMProgress *window) {
        act(window);
        Drive::click(window, "BitBtn2");
    });
    Drive::child<QAction>(FRMMain, "N26")->trigger();
    QCOMPARE(watcher.seen(), 1);
}

void TestProgress::pageReadIsMarkedWithItsDateAndKept()
{
    start();
    DBGrid *lectures = grid("DBGrid1");
    const QString title = u"Лекция 2. Переменные и типы данных"_s;
    QTRY_COMPARE(row(lectures, 1).text, title);
    QCOMPARE(row(lectures, 1).mark, QString());

    progress()->pageRead(u"lectures/lecture2.html"_s);
    QTRY_COMPARE(row(lectures, 1).mark, u"✓"_s);
    Row read = row(lectures, 1);
    QCOMPARE(read.text, title); // the title as it was
    QCOMPARE(read.spoken, title + u", прочитано"_s);
    // After the title when the list cuts it.
    QVERIFY2(read.tip.section(u'\n', -1).startsWith(u"Прочитано "_s + today(u"dd.MM.yyyy "_s)), qPrintable(read.tip));
    // The others are not.
    QCOMPARE(row(lectures, 0).mark, QString());
    QCOMPARE(row(lectures, 0).tip, QString());
    QCOMPARE(row(lectures, 0).spoken, QString());

    // The next run shows it again.
    m_textbook.reset();
    start();
    QTRY_COMPARE(row(grid("DBGrid1"), 1).mark, u"✓"_s);
    const Row again = row(grid("DBGrid1"), 1);
    QVERIFY2(again.tip.section(u'\n', -1).startsWith(u"Прочитано "_s), qPrintable(again.tip));
}

void TestProgress::marksWaitForTheFirstPaint()
{
    {
        StudentNotes notes(m_dir->databasePath());
        notes.markRead(u"lectures/lecture1.html"_s);
    }
    m_textbook = std::make_unique<Textbook>();
    FRMMain->hide();
    QCoreApplication::processEvents();
    // Not drawn yet: nothing read.
    QCOMPARE(grid("DBGrid1")->rowMark(0).text, QString());
    FRMMain->show();
    QVERIFY(QTest::qWaitForWindowExposed(FRMMain));
    QTRY_COMPARE(grid("DBGrid1")->rowMark(0).text, u"✓"_s);
}

void TestProgress::markReadsInEveryLook()
{
    start();
    DBGrid *lectures = grid("DBGrid1");
    progress()->pageRead(u"lectures/lecture1.html"_s);
    progress()->pageRead(u"lectures/lecture2.html"_s);
    QTRY_COMPARE(lectures->rowMark(1).text, u"✓"_s);
    const auto cell = [lectures](int number) { return lectures->visualRect(lectures->model()->index(number, 0)); };
    const auto title = [&cell](const QImage &drawn, int number) {
        return drawnContrast(drawn, cell(number), cell(number).left(), cell(number).left() + 60);
    };
    const auto mark = [&cell](const QImage &drawn, int number) {
        return drawnContrast(drawn, cell(number), cell(number).right() - 24, cell(number).right());
    };
    QStringList faint;
    for (const QString &look : StyleManager::styleNames()) {
        QVERIFY(StyleManager::trySetStyle(look, false));
        // A title as the look draws it without a mark, selected (row 2)
        // and not (row 3); then the marked rows, selected (row 0) and not
        // (row 1).
        Drive::clickRow(lectures, 2);
        QCoreApplication::processEvents();
        QImage drawn = lectures->viewport()->grab().toImage();
        const double selected = title(drawn, 2);
        const double plain = title(drawn, 3);
        Drive::clickRow(lectures, 0);
        QCoreApplication::processEvents();
        drawn = lectures->viewport()->grab().toImage();
        // The mark as readable as a title (4.5:1 where the title reaches it;
        // the selection as the style draws it is a shade off the look's own
        // colour), and the title beside it as readable as without it.
        const QList<std::pair<QString, double>> seen{{u"selected mark"_s, mark(drawn, 0) - std::min(4.5, selected)},
                                                      {u"mark"_s, mark(drawn, 1) - std::min(4.5, plain)},
                                                      {u"selected title"_s, title(drawn, 0) - selected},
                                                      {u"title"_s, title(drawn, 1) - plain}};
        for (const auto &[what, margin] : seen) {
            if (margin < -0.05)
                faint << u"%1: %2 %3 below"_s.arg(look, what).arg(-margin, 0, 'f', 2);
        }
    }
    QVERIFY2(faint.isEmpty(), qPrintable(faint.join(u"; "_s)));
}

void TestProgress::testShowsItsBestResultOnceTaken()
{
    start();
    Drive::click(FRMMain, "BitBtn3");
    DBGrid *misc = grid("DBGrid3");
    QCOMPARE(row(misc, 2).text, u"Тест по указателям"_s);
    QTRY_COMPARE(row(misc, 2).mark, QString());

    const auto take = [misc](const QString &second) {
        Drive::clickRow(misc, 2);
        QVERIFY(testShown());
        Form().choose(u"Верно"_s).press(u"Ответить"_s);
        Form().press(u"Далее"_s);
        Form().choose(second).press(u"Ответить"_s);
        Form().press(u"Результат"_s);
    };
    take(u"Верно"_s); // 50 %
    const Row once = row(misc, 2);
    QCOMPARE(once.mark, u"50 %"_s);
    QCOMPARE(once.spoken, u"Тест по указателям, лучший результат 50 %"_s);
    QCOMPARE(once.tip.section(u'\n', -1), u"Лучший результат: 50 % ("_s + today(u"dd.MM.yyyy"_s) + u")"_s);
    take(u"Неверно"_s); // 100 %
    QCOMPARE(row(misc, 2).mark, u"100 %"_s);
    take(u"Верно"_s); // 50 % again: the best stays
    QCOMPARE(row(misc, 2).mark, u"100 %"_s);
    // A test is taken, not read.
    QCOMPARE(row(misc, 0).mark, QString());
}

void TestProgress::progressWindowCountsWhatIsRead()
{
    start();
    QTRY_VERIFY(!row(grid("DBGrid1"), 0).text.isEmpty());
    for (const QString &page : {u"lectures/lecture1.html"_s, u"lectures/lecture3.html"_s, u"labs/lab2.html"_s})
        progress()->pageRead(page);
    // Read twice counts once.
    progress()->pageRead(u"lectures/lecture1.html"_s);
    Figures seen;
    QString title;
    inProgressWindow([&](TFRMProgress *window) {
        title = window->windowTitle();
        seen = figures(window);
    });
    QCOMPARE(title, u"Прогресс"_s);
    QCOMPARE(seen.titles, (QStringList{u"Лекции"_s, u"Лабораторные работы"_s, u"Разное"_s}));
    // A test is no page to read: "Разное" has two pages and the test.
    QCOMPARE(seen.bars, (QStringList{u"2 из 5 прочитано"_s, u"1 из 3 прочитано"_s, u"0 из 2 прочитано"_s}));
    QCOMPARE(seen.tests, (QStringList{u"Разное: Тест по указателям — не пройден"_s}));
}

void TestProgress::resetAnsweredNoKeepsTheMarks()
{
    start();
    QTRY_VERIFY(!row(grid("DBGrid1"), 0).text.isEmpty());
    progress()->pageRead(u"lectures/lecture1.html"_s);
    m_dialogs->answer(MessageDlg::No);
    Figures seen;
    inProgressWindow([&](TFRMProgress *window) {
        Drive::click(window, "BitBtn1");
        seen = figures(window);
    });
    QCOMPARE(m_dialogs->texts(), (QStringList{u"Начать новый семестр? Отметки о прочтении будут сняты, результаты тестов останутся в "
                                               "«Мои результаты», но не будут учитываться в прогрессе."_s}));
    QCOMPARE(m_dialogs->shown().value(0).buttons, (QList<MessageDlg::Button>{MessageDlg::Yes, MessageDlg::No}));
    QCOMPARE(seen.bars.value(0), u"1 из 5 прочитано"_s);
    QCOMPARE(row(grid("DBGrid1"), 0).mark, u"✓"_s);
}

void TestProgress::resetAnsweredYesStartsANewTerm()
{
    start();
    Drive::click(FRMMain, "BitBtn3");
    DBGrid *misc = grid("DBGrid3");
    QTRY_VERIFY(!row(misc, 0).text.isEmpty());
    Drive::clickRow(misc, 2);
    QVERIFY(testShown());
    Form().choose(u"Верно"_s).press(u"Ответить"_s);
    Form().press(u"Далее"_s);
    Form().choose(u"Неверно"_s).press(u"Ответить"_s);
    Form().press(u"Результат"_s);
    progress()->pageRead(u"misc/exam.html"_s);
    QCOMPARE(row(misc, 2).mark, u"100 %"_s);
    QCOMPARE(row(misc, 0).mark, u"✓"_s);

    m_dialogs->answer(MessageDlg::Yes);
    Figures before;
    Figures after;
    QString markInTheWindow;
    inProgressWindow([&](TFRMProgress *window) {
        before = figures(window);
        Drive::click(window, "BitBtn1");
        // The window and the list show it at once.
        after = figures(window);
        markInTheWindow = row(misc, 0).mark;
    });
    QCOMPARE(before.bars.value(2), u"1 из 2 прочитано"_s);
    QCOMPARE(before.tests, (QStringList{u"Разное: Тест по указателям — 100 % ("_s + today(u"dd.MM.yyyy"_s) + u")"_s}));
    QCOMPARE(after.bars.value(2), u"0 из 2 прочитано"_s);
    QCOMPARE(after.tests, (QStringList{u"Разное: Тест по указателям — не пройден"_s}));
    QCOMPARE(markInTheWindow, QString());
    QCOMPARE(row(misc, 2).mark, QString());
    // The result itself stays in "Мои результаты".
    Drive::child<QAction>(FRMMain, "N12")->trigger();
    QVERIFY2(shownText().contains(u"Тест по указателям 2 из 2 баллов 100 %"_s), qPrintable(shownText()));
}

void TestProgress::damagedStoreIsSaidOnceAndLeftAlone()
{
    const QString file = StudentNotes::fileFor(m_dir->databasePath());
    QDir().mkpath(QFileInfo(file).path());
    {
        QFile damaged(file);
        QVERIFY(damaged.open(QIODevice::WriteOnly));
        damaged.write("Это не заметки.\n");
    }
    start();
    // Said once the window is drawn; the lists read as ever.
    QTRY_COMPARE(m_dialogs->texts().size(), 1);
    QVERIFY2(m_dialogs->texts().value(0).startsWith(u"Заметки не прочитаны: "_s), qPrintable(m_dialogs->texts().value(0)));
    QVERIFY(m_dialogs->texts().value(0).contains(file));
    QCOMPARE(row(grid("DBGrid1"), 0).text, u"Лекция 1. Введение в C++"_s);
    // Pages read meanwhile add no box each.
    progress()->pageRead(u"lectures/lecture1.html"_s);
    progress()->pageRead(u"lectures/lecture2.html"_s);
    QCOMPARE(m_dialogs->texts().size(), 1);
    QCOMPARE(row(grid("DBGrid1"), 0).mark, QString());
    // "Прогресс…" says so instead of opening.
    Drive::DialogWatcher<TFRMProgress> watcher([](TFRMProgress *window) { window->reject(); });
    Drive::child<QAction>(FRMMain, "N26")->trigger();
    QCOMPARE(watcher.seen(), 0);
    QCOMPARE(m_dialogs->texts().size(), 2);
    QVERIFY(m_dialogs->texts().value(1).startsWith(u"Заметки не прочитаны: "_s));
    QCOMPARE(contentsOf(file), QByteArray("Это не заметки.\n"));
}

QTEST_MAIN(TestProgress)
#include "tst_progress.moc"
