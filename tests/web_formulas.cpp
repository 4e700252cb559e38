// Formulas through the real engine: TeX in course pages and in a test's
// steps drawn by KaTeX, MathML of an EPUB chapter by MathJax, both from the
// program's own installed files; what a reader sees, what a screen reader
// is told, what find in page and a PDF make of them.

#include "app/application.h"
#include "app/startup.h"
#include "controls/browserpane.h"
#include "controls/dbgrid.h"
#include "controls/stylemanager.h"
#include "data/pages.h"
#include "reader/main.h"

#include "support/drive.h"
#include "support/fixture.h"
#include "support/webpage.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

constexpr int loadTimeout = 120000; // a first engine start on a busy machine

QVariant evaluate(BrowserPane *pane, const QString &script)
{
    return WebPage::evaluate(pane, script, loadTimeout);
}

int count(BrowserPane *pane, const QString &selector)
{
    return evaluate(pane, u"document.querySelectorAll('%1').length"_s.arg(selector)).toInt();
}

QString visibleText(BrowserPane *pane)
{
    return evaluate(pane, u"document.body ? document.body.innerText : ''"_s).toString();
}

QString page(const QString &body)
{
    return u"<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>Формулы</title></head><body>%1</body></html>"_s.arg(body);
}

} // namespace

class TestWebFormulas : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void texIsDrawn_data();
    void texIsDrawn();
    void formulaIsReadFoundAndPrinted();
    void formulaFollowsADarkLook();
    void longPageIsDrawnThroughout();
    void longPageIsPrintedWhole();
    void testStepShowsFormulas();
    void mathmlChapterIsDrawn();
    void mathmlFormulasAreNamed();
    void onlyTheEnginesFilesAreServed();

private:
    void open(const QString &name, const QByteArray &content);
    void click(const QString &title, const QString &name, const QByteArray &content);
    void writeFile(const QString &name, const QByteArray &content);

    std::unique_ptr<CourseDir> m_dir;
    std::unique_ptr<DialogRecorder> m_dialogs;
    std::unique_ptr<Textbook> m_textbook;
    BrowserPane *m_pane = nullptr;
};

void TestWebFormulas::init()
{
    m_dir = std::make_unique<CourseDir>();
    m_dialogs = std::make_unique<DialogRecorder>();
    QDir().mkpath(m_dir->path() + u"/html"_s);
    setHtmlFolder(m_dir->path() + u"/html/"_s);
    m_dir->exec(u"DELETE FROM files"_s);
}

void TestWebFormulas::cleanup()
{
    QVERIFY(StyleManager::trySetStyle(u"Windows10"_s, false));
    m_textbook.reset();
    QVERIFY(m_dialogs->shown().isEmpty());
    m_dialogs.reset();
    setHtmlFolder(QString());
    m_dir.reset();
}

void TestWebFormulas::writeFile(const QString &name, const QByteArray &content)
{
    const QString path = m_dir->path() + u"/html/"_s + name;
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
}

// The file `name` clicked in the lectures (see click), and shown.
void TestWebFormulas::open(const QString &name, const QByteArray &content)
{
    click(u"Формулы"_s, name, content);
    QTRY_COMPARE_WITH_TIMEOUT(m_pane->shownPage(), name, loadTimeout);
}

// The course lists the file `name` alone, as `title`; the reader opens the
// program and clicks it in the lectures.
void TestWebFormulas::click(const QString &title, const QString &name, const QByteArray &content)
{
    writeFile(name, content);
    m_dir->exec(u"INSERT INTO files (title, filename, type) VALUES (?, ?, 1)"_s, {title, name});
    m_textbook = std::make_unique<Textbook>();
    FRMMain->show();
    QVERIFY(QTest::qWaitForWindowExposed(FRMMain));
    m_pane = Drive::child<BrowserPane>(FRMMain, "WebBrowser1");
    QTRY_VERIFY_WITH_TIMEOUT(m_pane->view(), loadTimeout);
    Drive::click(FRMMain, "BitBtn1");
    Drive::clickRow(Drive::child<DBGrid>(FRMMain, "DBGrid1"), 0);
}

void TestWebFormulas::texIsDrawn_data()
{
    QTest::addColumn<QString>("body");
    QTest::addColumn<int>("formulas");
    QTest::addColumn<int>("displayed");
    QTest::addColumn<int>("broken");
    QTest::addColumn<QStringList>("shown");
    QTest::addColumn<QStringList>("gone");

    QTest::newRow("в строке") << u"<p>Доля \\(\\frac{a}{b}\\) целого.</p>"_s << 1 << 0 << 0 << QStringList{u"Доля"_s, u"целого."_s}
                              << QStringList{u"\\frac"_s, u"\\("_s};
    QTest::newRow("выключная \\[ \\]") << u"<p>Квадрат:</p>\\[x^2 + y^2 = z^2\\]<p>Конец.</p>"_s << 1 << 1 << 0
                                       << QStringList{u"Квадрат:"_s, u"Конец."_s} << QStringList{u"\\["_s, u"x^2"_s};
    QTest::newRow("выключная $$") << u"<p>Корень $$\\sqrt{2}$$ иррационален.</p>"_s << 1 << 1 << 0 << QStringList{u"иррационален."_s}
                                  << QStringList{u"$$"_s, u"\\sqrt"_s};
    QTest::newRow("химия") << u"<p>Вода: \\(\\ce{H2O}\\), реакция \\(\\ce{2H2 + O2 -> 2H2O}\\).</p>"_s << 2 << 0 << 0
                           << QStringList{u"Вода:"_s} << QStringList{u"\\ce"_s};
    // The broken one shows its source; the rest of the page is drawn.
    QTest::newRow("ошибка") << u"<p>Сломана: \\(\\frac{1}\\)</p><p>Цела: \\(\\alpha\\)</p><p>После.</p>"_s << 1 << 0 << 1
                            << QStringList{u"\\frac{1}"_s, u"После."_s} << QStringList{u"\\alpha"_s};
    QTest::newRow("в коде") << u"<pre>\\(\\frac{1}{2}\\)</pre><p><code>$$x$$</code> и \\(y\\)</p>"
                               "<textarea>\\[z\\]</textarea>"_s
                            << 1 << 0 << 0 << QStringList{u"\\(\\frac{1}{2}\\)"_s, u"$$x$$"_s} << QStringList{};
    QTest::newRow("один доллар") << u"<p>echo $HOME стоит $5, а \\(k\\) нет.</p>"_s << 1 << 0 << 0
                                 << QStringList{u"echo $HOME стоит $5, а"_s} << QStringList{u"\\(k"_s};
    QString many;
    for (int i = 0; i < 500; ++i)
        many += u"<p>Формула %1: \\(\\sum_{k=1}^{%1} k^2 = \\frac{%1(%1+1)(2\\cdot %1+1)}{6}\\)</p>"_s.arg(i);
    QTest::newRow("500 формул") << many << 500 << 0 << 0 << QStringList{u"Формула 499:"_s} << QStringList{u"\\sum"_s, u"\\frac"_s};
}

void TestWebFormulas::texIsDrawn()
{
    QFETCH(QString, body);
    QFETCH(int, formulas);
    QFETCH(int, displayed);
    QFETCH(int, broken);
    QFETCH(QStringList, shown);
    QFETCH(QStringList, gone);
    open(u"tex.html"_s, page(body).toUtf8());
    QTRY_COMPARE_WITH_TIMEOUT(count(m_pane, u".katex"_s), formulas, loadTimeout);
    QCOMPARE(count(m_pane, u".katex-display"_s), displayed);
    QCOMPARE(count(m_pane, u".katex-error"_s), broken);
    if (broken)
        QCOMPARE(evaluate(m_pane, u"getComputedStyle(document.querySelector('.katex-error')).color"_s).toString(), u"rgb(204, 0, 0)"_s);
    const QString text = visibleText(m_pane);
    for (const QString &part : shown)
        QVERIFY2(text.contains(part), qPrintable(part + u" not in: "_s + text.left(300)));
    for (const QString &part : gone)
        QVERIFY2(!text.contains(part), qPrintable(part + u" in: "_s + text.left(300)));
    // Code stays as written.
    QCOMPARE(count(m_pane, u"pre .katex, code .katex, textarea .katex"_s), 0);
    // The page's own world has no trace of the engine.
    QCOMPARE(evaluate(m_pane, u"typeof katex + typeof renderMathInElement"_s).toString(), u"undefinedundefined"_s);
}

// A screen reader gets the formula's source as its name; find in page
// finds the words around it, not its hidden parts; a PDF keeps it.
void TestWebFormulas::formulaIsReadFoundAndPrinted()
{
    open(u"read.html"_s, page(u"<p>Половина: \\(\\frac{1}{2}\\) яблока.</p>"_s).toUtf8());
    QTRY_COMPARE_WITH_TIMEOUT(count(m_pane, u".katex"_s), 1, loadTimeout);
    QCOMPARE(evaluate(m_pane, u"document.querySelector('.katex').getAttribute('role')"_s).toString(), u"img"_s);
    QCOMPARE(evaluate(m_pane, u"document.querySelector('.katex').getAttribute('aria-label')"_s).toString(), u"\\frac{1}{2}"_s);
    QCOMPARE(count(m_pane, u".katex-mathml, annotation"_s), 0);

    QSignalSpy found(m_pane, &BrowserPane::found);
    for (const auto &[words, matches] : {std::pair{u"яблока"_s, 1}, std::pair{u"frac"_s, 0}}) {
        found.clear();
        m_pane->find(words);
        QTRY_VERIFY_WITH_TIMEOUT(!found.isEmpty(), loadTimeout);
        QVERIFY2(found.last().at(1).toInt() == matches, qPrintable(words));
        m_pane->find(QString());
    }

    const QString pdfPath = m_dir->path() + u"/формула.pdf"_s;
    QSignalSpy saved(m_pane, &BrowserPane::pdfSaved);
    m_pane->printToPdf(pdfPath);
    QTRY_COMPARE_WITH_TIMEOUT(saved.size(), 1, loadTimeout);
    QVERIFY(saved.first().at(1).toBool());
    QFile pdf(pdfPath);
    QVERIFY(pdf.open(QIODevice::ReadOnly));
    // The formula is drawn in KaTeX's fonts, which the PDF embeds.
    QVERIFY(pdf.readAll().contains("KaTeX_Main"));
}

namespace {

// A page of `formulas` numbered paragraphs, each with its formula.
QString longPage(int formulas)
{
    QString body;
    for (int i = 0; i < formulas; ++i)
        body += u"<p id=\"f%1\">Формула %1: \\(\\sum_{k=1}^{%1} k = \\frac{%1(%1+1)}{2}\\)</p>"_s.arg(i);
    return page(body);
}

} // namespace

// A long page shows the formulas in the window first, the rest after: the
// reader who scrolls to its end finds the last one drawn.
void TestWebFormulas::longPageIsDrawnThroughout()
{
    open(u"long.html"_s, longPage(500).toUtf8());
    QTRY_COMPARE_WITH_TIMEOUT(count(m_pane, u"#f0 .katex"_s), 1, loadTimeout);
    evaluate(m_pane, u"window.scrollTo(0, document.body.scrollHeight)"_s);
    QTRY_COMPARE_WITH_TIMEOUT(count(m_pane, u"#f499 .katex[role=img]"_s), 1, loadTimeout);
    QCOMPARE(count(m_pane, u".katex"_s), 500);
    QVERIFY(!visibleText(m_pane).contains(u"\\sum"_s));
}

// Saved as PDF at once, the long page goes to paper with every formula
// drawn: the page counts them as printing starts.
void TestWebFormulas::longPageIsPrintedWhole()
{
    QString html = longPage(500);
    html.replace(u"</head>"_s, u"<script>addEventListener('beforeprint', function () {"
                               " document.body.dataset.printed = document.querySelectorAll('.katex').length; });</script></head>"_s);
    open(u"print.html"_s, html.toUtf8());
    QTRY_COMPARE_WITH_TIMEOUT(count(m_pane, u"#f0 .katex"_s), 1, loadTimeout);
    const QString pdfPath = m_dir->path() + u"/длинная.pdf"_s;
    QSignalSpy saved(m_pane, &BrowserPane::pdfSaved);
    m_pane->printToPdf(pdfPath);
    QTRY_COMPARE_WITH_TIMEOUT(saved.size(), 1, loadTimeout);
    QVERIFY(saved.first().at(1).toBool());
    QCOMPARE(evaluate(m_pane, u"document.body.dataset.printed"_s).toString(), u"500"_s);
}

// In a dark look the formula is drawn in the page's light text colour.
void TestWebFormulas::formulaFollowsADarkLook()
{
    open(u"dark.html"_s, page(u"<p>Сумма \\(a+b\\).</p>"_s).toUtf8());
    QTRY_COMPARE_WITH_TIMEOUT(count(m_pane, u".katex"_s), 1, loadTimeout);
    QVERIFY(StyleManager::trySetStyle(u"Windows10 Dark"_s, false));
    // Light text on the dark base.
    QTRY_VERIFY_WITH_TIMEOUT(
        evaluate(m_pane, u"getComputedStyle(document.body).color.match(/\\d+/g).slice(0, 3).every(v => v > 150)"_s).toBool(), loadTimeout);
    QCOMPARE(evaluate(m_pane, u"getComputedStyle(document.querySelector('.katex .mord')).color"_s).toString(),
             evaluate(m_pane, u"getComputedStyle(document.body).color"_s).toString());
}

// A GIFT test writes TeX the GIFT way (braces escaped): its question,
// options and feedback show formulas, in KaTeX's fonts despite the step's
// strict content policy.
void TestWebFormulas::testStepShowsFormulas()
{
    click(u"Дроби"_s, u"fractions.gift"_s,
          u"::Дроби::Чему равно \\(\\frac\\{1\\}\\{2\\} + \\frac\\{1\\}\\{2\\}\\)? {\n"
          "=\\(1\\)#Верно: \\(\\frac\\{2\\}\\{2\\} \\= 1\\).\n"
          "~\\(\\frac\\{1\\}\\{4\\}\\)#Дроби складывают: \\(\\frac\\{1\\}\\{2\\} + \\frac\\{1\\}\\{2\\} \\= 1\\).\n"
          "}\n"_s.toUtf8());
    // The question and its two options.
    QTRY_COMPARE_WITH_TIMEOUT(count(m_pane, u".katex"_s), 3, loadTimeout);
    QCOMPARE(count(m_pane, u".katex-error"_s), 0);
    QVERIFY(!visibleText(m_pane).contains(u"\\frac"_s));
    QTRY_VERIFY_WITH_TIMEOUT(
        evaluate(m_pane, u"Array.from(document.fonts).some(f => f.family == 'KaTeX_Main' && f.status == 'loaded')"_s).toBool(),
        loadTimeout);
    // The wrong option, and its feedback.
    evaluate(m_pane, u"document.querySelectorAll('input[name=a]')[1].click(); document.getElementById('answer').click()"_s);
    QTRY_VERIFY_WITH_TIMEOUT(count(m_pane, u".feedback .katex"_s) == 1, loadTimeout);
    QVERIFY(!visibleText(m_pane).contains(u"\\frac"_s));
}

// The chapter's MathML drawn by MathJax: no formula left as a run of
// plain text, nothing of MathJax's in a page without MathML.
void TestWebFormulas::mathmlChapterIsDrawn()
{
    QProcess unzip;
    unzip.start(u"unzip"_s, {u"-p"_s, QStringLiteral(PACKAGE_FIXTURES "/linear-algebra.epub"), u"EPUB/xhtml/fcla-xml-2.30li9.xhtml"_s});
    QVERIFY(unzip.waitForFinished(60000));
    const QByteArray chapter = unzip.readAllStandardOutput();
    QCOMPARE(chapter.count("<math "), 77);
    open(u"notation.xhtml"_s, chapter);
    QTRY_COMPARE_WITH_TIMEOUT(count(m_pane, u".mjx-chtml.MJXc-processed, .mjx-chtml"_s), 77, loadTimeout);
    QTRY_COMPARE_WITH_TIMEOUT(count(m_pane, u"math"_s), 0, loadTimeout);
    // The first formula, A, drawn as MathJax draws it: its place is made
    // before its contents, which a busy machine shows.
    QTRY_COMPARE_WITH_TIMEOUT(evaluate(m_pane, u"document.querySelector('.mjx-chtml .mjx-mi')?.textContent ?? ''"_s).toString(), u"A"_s,
                              loadTimeout);
    // No hidden copies of the MathML for find in page to match.
    QCOMPARE(count(m_pane, u".MJX_Assistive_MathML"_s), 0);
    // A screen reader gets each one as a named picture.
    QTRY_COMPARE_WITH_TIMEOUT(count(m_pane, u".MathJax_CHTML[role=img][aria-label]:not([aria-label=\"\"])"_s), 77, loadTimeout);
    QCOMPARE(evaluate(m_pane, u"document.querySelector('.MathJax_CHTML').getAttribute('aria-label')"_s).toString(), u"A"_s);
}

// The name a screen reader reads for a MathML formula: its alttext when it
// says something, else a line of text made from it.
void TestWebFormulas::mathmlFormulasAreNamed()
{
    const QList<std::pair<QString, QString>> formulas{
        {u"<math alttext=\"икс в квадрате\"><msup><mi>x</mi><mn>2</mn></msup></math>"_s, u"икс в квадрате"_s},
        {u"<math alttext=\" \"><msup><mi>x</mi><mn>2</mn></msup></math>"_s, u"x^2"_s},
        {u"<math alttext=\"Alternative text not available\"><msup><mi>y</mi><mn>3</mn></msup></math>"_s, u"y^3"_s},
        {u"<math><msup><mi>e</mi><mrow><mi>i</mi><mi>π</mi></mrow></msup></math>"_s, u"e^(iπ)"_s},
        {u"<math><mfrac><mrow><mi>a</mi><mo>+</mo><mn>1</mn></mrow><mi>b</mi></mfrac></math>"_s, u"(a+1)/(b)"_s},
        {u"<math><msqrt><mi>x</mi><mo>-</mo><mn>1</mn></msqrt></math>"_s, u"√(x-1)"_s},
        {u"<math><msub><mi>a</mi><mi>n</mi></msub><mo>=</mo><mn>0</mn></math>"_s, u"a_n=0"_s},
    };
    QString body;
    for (const auto &[formula, name] : formulas)
        body += u"<p>"_s + formula + u"</p>"_s;
    open(u"named.html"_s, page(body).toUtf8());
    QTRY_COMPARE_WITH_TIMEOUT(count(m_pane, u".MathJax_CHTML[role=img]"_s), formulas.size(), loadTimeout);
    const QStringList names = evaluate(m_pane, u"Array.from(document.querySelectorAll('.MathJax_CHTML'), f => f.getAttribute('aria-label'))"_s)
                                  .toStringList();
    QCOMPARE(names.size(), formulas.size());
    for (int i = 0; i < formulas.size(); ++i)
        QCOMPARE(names.at(i), formulas.at(i).second);
}

// The reserved path serves the engines' files and nothing else, to course
// pages; a course's own file there is never reached.
void TestWebFormulas::onlyTheEnginesFilesAreServed()
{
    writeFile(u".textbook/katex/katex.min.js"_s, "window.shadowed = true;");
    open(u"plain.html"_s, page(u"<h1>Без формул</h1>"_s).toUtf8());
    QCOMPARE(count(m_pane, u".katex"_s), 0);
    const auto get = [this](const QString &path, const QString &answer) {
        return evaluate(m_pane, u"(function (x) { try { x.open('GET', '%1', false); x.send(); return x.status == 200 ? %2 : 'нет'; }"
                                " catch (e) { return 'нет'; } })(new XMLHttpRequest())"_s.arg(path, answer));
    };
    const auto status = [&](const QString &path) { return get(path, u"'ok:' + x.getResponseHeader('content-type')"_s).toString(); };
    // Promises come back once settled.
    QTRY_VERIFY_WITH_TIMEOUT(!status(u"/.textbook/katex/katex.min.css"_s).isEmpty(), loadTimeout);
    QCOMPARE(status(u"/.textbook/katex/katex.min.css"_s), u"ok:text/css"_s);
    QCOMPARE(status(u"/.textbook/katex/fonts/KaTeX_Main-Regular.ttf"_s).left(3), u"ok:"_s);
    QCOMPARE(status(u"/.textbook/mathjax/MathJax.js"_s).left(3), u"ok:"_s);
    for (const QString &refused : {u"/.textbook/katex/%2e%2e/%2e%2e/%2e%2e/%2e%2e/etc/passwd"_s, u"/.textbook/katex/..%2f..%2fmathjax/MathJax.js"_s,
                                   u"/.textbook/other/x.js"_s, u"/.textbook/katex/"_s})
        QVERIFY2(status(refused) == u"нет"_s, qPrintable(refused));
    QVERIFY(get(u"/.textbook/katex/katex.min.js"_s, u"x.responseText.includes('renderToString') && !x.responseText.includes('shadowed')"_s).toBool());
}

int main(int argc, char *argv[])
{
    // What the web engine needs before the application object exists.
    Startup::prepareApplication();
    Application app(argc, argv);
    TestWebFormulas test;
    return QTest::qExec(&test, argc, argv);
}

#include "web_formulas.moc"
