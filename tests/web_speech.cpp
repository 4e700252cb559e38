// Reading a page aloud on a real display: the page's sentences handed to the
// synthesizer in reading order, the one read marked in the page, the page
// bar's button through pause, resume, stop and speed. A stand-in takes the
// synthesizer's place: it ends each sentence when the case says so, where a
// real one would speak for seconds, or not at all on a machine without
// sound.

#include "app/application.h"
#include "app/startup.h"
#include "controls/browserpane.h"
#include "controls/dbgrid.h"
#include "controls/pagebar.h"
#include "controls/readaloud.h"
#include "reader/main.h"

#include "support/files.h"
#include "support/fixture.h"
#include "support/standinspeaker.h"
#include "support/webpage.h"

#include <QMenu>
#include <QTest>
#include <QToolButton>
#include <memory>

namespace {

constexpr int loadTimeout = 120000; // a first engine start on a busy machine

void writePage(const QString &name, const QString &body)
{
    writeFile(QCoreApplication::applicationDirPath() + QStringLiteral("/html/speech/") + name,
              QStringLiteral("<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>%1</title></head><body>%2</body></html>")
                  .arg(name, body)
                  .toUtf8());
}

// Headings, a list, inline markup, parts no one sees, a script, a style, a
// formula's layer hidden from reading, abbreviations and initials.
const char orderPage[] = R"(<h1>Заголовок страницы</h1>
<p>Первое предложение. Второе, т. е. с сокращением, и т. д. до конца! Третье ли?</p>
<ul><li>Пункт списка один</li><li>Пункт <b>два</b> с   выделением.</li></ul>
<div hidden>Скрытый блок.</div><p style="display:none">Тоже скрытый.</p>
<script>var skipped = "Текст скрипта.";</script><style>p { margin: 1em }</style>
<p>Формула <span aria-hidden="true">x² слой</span>рядом. Автор А. С. Пушкин писал… Конец.</p>
<h2>Второй раздел</h2><p id="last">Последний абзац</p>)";

// Where the mark is: "ok" when its boxes cover the text `sentence` of the
// page (found in one text node) and lie in view, else what is wrong.
const char markScript[] = R"((function (sentence) {
    var layer = document.getElementById('textbook-read-mark');
    if (!layer || !layer.children.length)
        return 'no mark';
    var boxes = Array.prototype.map.call(layer.children, function (b) { return b.getBoundingClientRect(); });
    var mark = { left: Math.min.apply(null, boxes.map(function (b) { return b.left; })),
                 top: Math.min.apply(null, boxes.map(function (b) { return b.top; })),
                 right: Math.max.apply(null, boxes.map(function (b) { return b.right; })),
                 bottom: Math.max.apply(null, boxes.map(function (b) { return b.bottom; })) };
    var walker = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
    for (var node = walker.nextNode(); node; node = walker.nextNode()) {
        var at = node.data.indexOf(sentence);
        if (at < 0)
            continue;
        var range = document.createRange();
        range.setStart(node, at);
        range.setEnd(node, at + sentence.length);
        var text = range.getBoundingClientRect();
        var near = ['left', 'top', 'right', 'bottom'].every(function (side) { return Math.abs(text[side] - mark[side]) < 2; });
        if (!near)
            return 'mark at ' + JSON.stringify(mark) + ', text at ' + JSON.stringify(text);
        if (text.top < 0 || text.bottom > innerHeight)
            return 'out of view: ' + text.top + '..' + text.bottom + ' of ' + innerHeight;
        return 'ok';
    }
    return 'no text ' + sentence;
}))";

} // namespace

class TestWebSpeech : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void readsSentencesInReadingOrder_data();
    void readsSentencesInReadingOrder();
    void marksTheSentenceReadInView();
    void pauseResumeStopAndSpeed();
    void keysReadPauseAndStop();
    void anotherPageStopsReading();
    void noSynthesizerSaysWhy();

private:
    void open(const QString &page);
    QString mark(const QString &sentence);
    QVariant evaluate(const QString &script) { return WebPage::evaluate(m_pane, script, loadTimeout); }
    QToolButton *button() const { return m_bar->readAloudButton(); }
    QAction *menuItem(const QString &text) const;
    void clickButton() { QTest::mouseClick(button(), Qt::LeftButton, {}, QPoint(8, button()->height() / 2)); }

    std::unique_ptr<CourseDir> m_course;
    std::unique_ptr<DialogRecorder> m_dialogs;
    std::unique_ptr<Textbook> m_textbook;
    BrowserPane *m_pane = nullptr;
    PageBar *m_bar = nullptr;
    // The stand-in the reading made last; the reading owns it.
    StandInSpeaker *m_speaker = nullptr;
    QString m_unavailable;
};

void TestWebSpeech::initTestCase()
{
    putSamplePagesBesideProgram();
    writePage(QStringLiteral("order.html"), QString::fromUtf8(orderPage));
    QString paragraphs;
    for (int i = 1; i <= 120; ++i)
        paragraphs += QStringLiteral("<p>Абзац номер %1 длинной страницы.</p>").arg(i);
    writePage(QStringLiteral("long.html"), QStringLiteral("<h1>Длинная страница</h1>") + paragraphs);
    ReadAloud::setSpeakerFactory([this] {
        auto made = std::make_unique<StandInSpeaker>(m_unavailable);
        m_speaker = made.get();
        return made;
    });
}

void TestWebSpeech::init()
{
    m_course = std::make_unique<CourseDir>();
    m_dialogs = std::make_unique<DialogRecorder>();
    m_speaker = nullptr;
    m_unavailable.clear();
}

void TestWebSpeech::cleanup()
{
    m_textbook.reset();
    m_speaker = nullptr;
    m_dialogs.reset();
    m_course.reset();
}

// The program on the course, the first lecture showing `page` (the second
// the sample's own), shown by a click in the list.
void TestWebSpeech::open(const QString &page)
{
    m_course->exec(QStringLiteral("UPDATE files SET filename = ? WHERE title LIKE 'Лекция 1.%'"), {QStringLiteral("speech/") + page});
    m_textbook = std::make_unique<Textbook>();
    FRMMain->show();
    QVERIFY(QTest::qWaitForWindowExposed(FRMMain));
    m_pane = FRMMain->findChild<BrowserPane *>(QStringLiteral("WebBrowser1"));
    m_bar = FRMMain->findChild<PageBar *>(QStringLiteral("PageBar1"));
    QVERIFY(m_pane && m_bar);
    QTRY_VERIFY_WITH_TIMEOUT(m_pane->view(), loadTimeout);
    auto *grid = FRMMain->findChild<DBGrid *>(QStringLiteral("DBGrid1"));
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(grid->model()->index(0, 0)).center());
    QTRY_COMPARE_WITH_TIMEOUT(m_pane->shownPage(), QStringLiteral("speech/") + page, loadTimeout);
    QTRY_VERIFY_WITH_TIMEOUT(!m_pane->isLoading(), loadTimeout);
    QTRY_VERIFY_WITH_TIMEOUT(evaluate(QStringLiteral("document.readyState")).toString() == QStringLiteral("complete"), loadTimeout);
}

QString TestWebSpeech::mark(const QString &sentence)
{
    return evaluate(QString::fromUtf8(markScript) + QStringLiteral("(%1)").arg(WebPage::jsString(sentence))).toString();
}

QAction *TestWebSpeech::menuItem(const QString &text) const
{
    QList<QAction *> items = button()->menu()->actions();
    for (int i = 0; i < items.size(); ++i) {
        if (items[i]->text() == text)
            return items[i];
        if (items[i]->menu())
            items += items[i]->menu()->actions();
    }
    return nullptr;
}

void TestWebSpeech::readsSentencesInReadingOrder_data()
{
    QTest::addColumn<QString>("selected");
    QTest::addColumn<QStringList>("expected");
    const QStringList all{QStringLiteral("Заголовок страницы"),
                          QStringLiteral("Первое предложение."),
                          QStringLiteral("Второе, т. е. с сокращением, и т. д. до конца!"),
                          QStringLiteral("Третье ли?"),
                          QStringLiteral("Пункт списка один"),
                          QStringLiteral("Пункт два с выделением."),
                          QStringLiteral("Формула рядом."),
                          QStringLiteral("Автор А. С. Пушкин писал…"),
                          QStringLiteral("Конец."),
                          QStringLiteral("Второй раздел"),
                          QStringLiteral("Последний абзац")};
    QTest::newRow("from the start") << QString() << all;
    // The selection starts inside a sentence: that whole sentence first.
    QTest::newRow("from the selection") << QStringLiteral("сокращением") << all.mid(2);
    QTest::newRow("selection in the last block") << QStringLiteral("абзац") << all.mid(10);
}

void TestWebSpeech::readsSentencesInReadingOrder()
{
    QFETCH(QString, selected);
    QFETCH(QStringList, expected);
    open(QStringLiteral("order.html"));
    const QString before = evaluate(QStringLiteral("document.body.innerText")).toString();
    if (!selected.isEmpty()) {
        // Selected as a person drags over the word.
        QVERIFY(evaluate(QStringLiteral("window.find(%1)").arg(WebPage::jsString(selected))).toBool());
    }
    QCOMPARE(button()->text(), QStringLiteral("Читать вслух"));
    clickButton();
    QTRY_VERIFY_WITH_TIMEOUT(m_speaker && m_speaker->said.size() == 1, loadTimeout);
    QCOMPARE(button()->text(), QStringLiteral("Пауза"));
    while (m_speaker->said.size() < expected.size()) {
        const qsizetype count = m_speaker->said.size();
        m_speaker->finish();
        QTRY_COMPARE_WITH_TIMEOUT(m_speaker->said.size(), count + 1, 10000);
    }
    m_speaker->finish();
    QCOMPARE(m_speaker->said, expected);
    // Read to the end: the button is back, the mark gone, the text as it was.
    QTRY_COMPARE(button()->text(), QStringLiteral("Читать вслух"));
    QTRY_VERIFY(evaluate(QStringLiteral("!document.getElementById('textbook-read-mark')")).toBool());
    QCOMPARE(evaluate(QStringLiteral("document.body.innerText")).toString(), before);
    QVERIFY(m_dialogs->shown().isEmpty());
}

void TestWebSpeech::marksTheSentenceReadInView()
{
    open(QStringLiteral("long.html"));
    clickButton();
    QTRY_VERIFY_WITH_TIMEOUT(m_speaker && m_speaker->said.size() == 1, loadTimeout);
    QCOMPARE(m_speaker->said.first(), QStringLiteral("Длинная страница"));
    QTRY_COMPARE_WITH_TIMEOUT(mark(QStringLiteral("Длинная страница")), QStringLiteral("ok"), 10000);
    m_speaker->finish();
    QTRY_COMPARE_WITH_TIMEOUT(mark(QStringLiteral("Абзац номер 1 длинной страницы.")), QStringLiteral("ok"), 10000);
    QCOMPARE(evaluate(QStringLiteral("window.scrollY")).toDouble(), 0.0);
    menuItem(QStringLiteral("Остановить чтение"))->trigger();
    QTRY_VERIFY(evaluate(QStringLiteral("!document.getElementById('textbook-read-mark')")).toBool());

    // From a sentence far below the fold: the page scrolls to it.
    QVERIFY(evaluate(QStringLiteral("window.find('номер 90 ')")).toBool());
    evaluate(QStringLiteral("window.scrollTo(0, 0)"));
    clickButton();
    QTRY_VERIFY_WITH_TIMEOUT(m_speaker->said.size() == 3, 10000);
    QCOMPARE(m_speaker->said.last(), QStringLiteral("Абзац номер 90 длинной страницы."));
    QTRY_COMPARE_WITH_TIMEOUT(mark(QStringLiteral("Абзац номер 90 длинной страницы.")), QStringLiteral("ok"), 10000);
    QVERIFY(evaluate(QStringLiteral("window.scrollY")).toDouble() > 0);
    QVERIFY(m_dialogs->shown().isEmpty());
}

void TestWebSpeech::pauseResumeStopAndSpeed()
{
    open(QStringLiteral("order.html"));
    QAction *stop = menuItem(QStringLiteral("Остановить чтение"));
    QAction *fast = menuItem(QStringLiteral("Быстро"));
    QVERIFY(stop && fast);
    QVERIFY(!stop->isEnabled());
    QCOMPARE(button()->accessibleName(), QStringLiteral("Читать вслух"));
    QVERIFY2(button()->toolTip().contains(QStringLiteral("F8")), qPrintable(button()->toolTip()));

    clickButton();
    QTRY_VERIFY_WITH_TIMEOUT(m_speaker && m_speaker->said.size() == 1, loadTimeout);
    QCOMPARE(m_speaker->calls, (QStringList{QStringLiteral("rate 0"), QStringLiteral("say")}));
    QCOMPARE(button()->accessibleName(), QStringLiteral("Пауза"));
    QVERIFY(stop->isEnabled());

    // F8 pauses and goes on, the button saying what it does next.
    clickButton();
    QCOMPARE(m_speaker->calls.last(), QStringLiteral("pause"));
    QCOMPARE(button()->text(), QStringLiteral("Продолжить"));
    QCOMPARE(button()->accessibleName(), QStringLiteral("Продолжить"));
    clickButton();
    QCOMPARE(m_speaker->calls.last(), QStringLiteral("resume"));
    QCOMPARE(button()->text(), QStringLiteral("Пауза"));

    // A speed chosen in the menu reaches the synthesizer at once.
    fast->trigger();
    QVERIFY(fast->isChecked());
    QCOMPARE(m_speaker->calls.last(), QStringLiteral("rate 0.3"));
    m_speaker->finish();
    QCOMPARE(m_speaker->said.size(), 2);

    // Stop: the mark goes, nothing more is said.
    stop->trigger();
    QCOMPARE(m_speaker->calls.last(), QStringLiteral("stop"));
    QCOMPARE(button()->text(), QStringLiteral("Читать вслух"));
    QVERIFY(!stop->isEnabled());
    QTRY_VERIFY(evaluate(QStringLiteral("!document.getElementById('textbook-read-mark')")).toBool());
    m_speaker->finish();
    QTest::qWait(200);
    QCOMPARE(m_speaker->said.size(), 2);

    // Started again, at the speed chosen, from the start.
    clickButton();
    QTRY_COMPARE_WITH_TIMEOUT(m_speaker->said.size(), 3, 10000);
    QCOMPARE(m_speaker->said.last(), QStringLiteral("Заголовок страницы"));
    QVERIFY(m_speaker->calls.contains(QStringLiteral("rate 0.3")));
    QVERIFY(m_dialogs->shown().isEmpty());
}

// F8 reads, pauses and goes on; Shift+F8 stops; pressed wherever the focus
// is in the window (here the list).
void TestWebSpeech::keysReadPauseAndStop()
{
    open(QStringLiteral("order.html"));
    FRMMain->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(FRMMain));
    auto *grid = FRMMain->findChild<DBGrid *>(QStringLiteral("DBGrid1"));
    grid->setFocus();
    QTest::keyClick(grid, Qt::Key_F8);
    QTRY_VERIFY_WITH_TIMEOUT(m_speaker && m_speaker->said.size() == 1, loadTimeout);
    QCOMPARE(button()->text(), QStringLiteral("Пауза"));
    QTest::keyClick(grid, Qt::Key_F8);
    QCOMPARE(m_speaker->calls.last(), QStringLiteral("pause"));
    QCOMPARE(button()->text(), QStringLiteral("Продолжить"));
    QTest::keyClick(grid, Qt::Key_F8);
    QCOMPARE(m_speaker->calls.last(), QStringLiteral("resume"));
    QTest::keyClick(grid, Qt::Key_F8, Qt::ShiftModifier);
    QCOMPARE(m_speaker->calls.last(), QStringLiteral("stop"));
    QCOMPARE(button()->text(), QStringLiteral("Читать вслух"));
}

void TestWebSpeech::anotherPageStopsReading()
{
    open(QStringLiteral("order.html"));
    clickButton();
    QTRY_VERIFY_WITH_TIMEOUT(m_speaker && m_speaker->said.size() == 1, loadTimeout);
    auto *grid = FRMMain->findChild<DBGrid *>(QStringLiteral("DBGrid1"));
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(grid->model()->index(1, 0)).center());
    QTRY_COMPARE_WITH_TIMEOUT(m_pane->shownPage(), QStringLiteral("lectures/lecture2.html"), loadTimeout);
    QTRY_COMPARE(m_speaker->calls.last(), QStringLiteral("stop"));
    QCOMPARE(button()->text(), QStringLiteral("Читать вслух"));
    m_speaker->finish();
    QTest::qWait(200);
    QCOMPARE(m_speaker->said.size(), 1);
    QVERIFY(m_dialogs->shown().isEmpty());
}

void TestWebSpeech::noSynthesizerSaysWhy()
{
    m_unavailable = QStringLiteral("Чтение вслух недоступно: не установлен синтезатор речи.");
    open(QStringLiteral("order.html"));
    clickButton();
    QTRY_COMPARE(m_dialogs->texts(), QStringList{m_unavailable});
    QCOMPARE(button()->text(), QStringLiteral("Читать вслух"));
    QVERIFY(evaluate(QStringLiteral("!document.getElementById('textbook-read-mark')")).toBool());
    // Asked again at the next click: the synthesizer may be there by then.
    clickButton();
    QCOMPARE(m_dialogs->texts(), (QStringList{m_unavailable, m_unavailable}));
    QCOMPARE(button()->text(), QStringLiteral("Читать вслух"));
}

int main(int argc, char *argv[])
{
    // What the web engine needs before the application object exists.
    Startup::prepareApplication();
    Application app(argc, argv);
    TestWebSpeech test;
    return QTest::qExec(&test, argc, argv);
}

#include "web_speech.moc"
