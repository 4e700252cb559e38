// The page pane as a sandbox, through the real engine: hostile pages placed
// in the html folder and listed in the catalogue, each clicked as a student
// clicks it. Each page writes what it managed into its title and heading; the
// test checks what a person sees, that listeners on 127.0.0.1 got nothing,
// that no outside program ran, and that the next entry then shows.

#include "app/application.h"
#include "app/startup.h"
#include "controls/browserpane.h"
#include "controls/dbgrid.h"
#include "reader/main.h"

#include "support/drive.h"
#include "support/fixture.h"
#include "support/webpage.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QNetworkDatagram>
#include <QPushButton>
#include <QSignalSpy>
#include <QStringEncoder>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QUdpSocket>
#include <QWebEnginePage>
#include <QWebEngineView>

namespace {

constexpr int loadTimeout = 120000; // a first engine start on a busy machine
constexpr int pageTimeout = 30000;  // a page's own work on a busy machine
// The mark to look for: it stands in the files a page must not read and in what some pages try to
// send. No expected text contains it, so a page that read it would show "прочитано: СЕКРЕТ-7731"
// and fail the comparison with "закрыто".
const QString secret = QStringLiteral("СЕКРЕТ-7731");
// Serves as both the catalogue title and the page's own title, so click(plainTitle) can be
// followed by a comparison of title() with the same string.
const QString plainTitle = QStringLiteral("Обычная страница");
const QString refusedCrash = QStringLiteral("Страница не может быть показана");

// A function rather than a constant, because applicationDirPath() needs the application object,
// which main() makes after the constants here are set up.
QString programDir()
{
    return QCoreApplication::applicationDirPath();
}

// `text` in the character set `encoding` (UTF-8 when empty).
void write(const QString &path, const QString &text, const QByteArray &encoding = {})
{
    // Makes the missing folders first, since QFile::open creates a file but not its folder.
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    // QVERIFY returns from the function it stands in, so write() must return void. A failure is
    // recorded, but the caller still goes on to its next statement.
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QStringEncoder encoder(encoding.isEmpty() ? "UTF-8" : encoding.constData());
    file.write(encoder.encode(text));
}

// A page that runs `script` and shows its outcome with show(text).
QString hostilePage(const QString &script, const QString &body = {})
{
    // The body (%2) stands before the script (%1), so the script finds its elements by id as soon
    // as it runs. Both go in with one arg() call, which does not look for place markers in the
    // inserted text. SECRET is replaced last, so it works in the script as well as in the body.
    // The title stays "ждёт" until the script calls show().
    return QStringLiteral("<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>ждёт</title></head><body>"
                          "<h1 id=\"r\">ждёт</h1>%2<script>"
                          "function show(t){document.title=t;document.getElementById('r').textContent=t;}"
                          "function shown(p){p.then(function(t){show('прочитано: '+t)},function(){show('закрыто')});}"
                          "%1</script></body></html>")
        .arg(script, body)
        .replace(QStringLiteral("SECRET"), secret);
}

} // namespace

// Drives one running program through all its cases. initTestCase() opens the listeners, writes the
// pages and the catalogue, starts the program and loads the plain page. Each row of
// hostilePageIsHeld() then clicks one entry, compares the outcome and returns to the plain page,
// so rows share the engine, the counters and the opener's mark. The slots run in the order
// declared here. Q_OBJECT in a .cpp file is why the .moc is included at the end.
class TestWebSandbox : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void hostilePageIsHeld_data();
    void hostilePageIsHeld();
    void outsideLinkIsTheReadersChoice();

private:
    void click(const QString &title);
    // Empty while the pane has no view yet, so it can be polled, but m_pane itself must be set
    // already.
    QString title() const { return m_pane->view() ? m_pane->view()->title() : QString(); }
    void showsPlainPageNext();
    bool opened() const { return QFile::exists(m_opened); }

    std::unique_ptr<CourseDir> m_course;
    std::unique_ptr<DialogRecorder> m_dialogs;
    std::unique_ptr<Textbook> m_textbook;
    QTemporaryDir m_tools;
    // Path of the mark file. It lies in m_tools and so goes away with that folder.
    QString m_opened;
    QUdpSocket m_udp;
    QTcpServer m_tcp;
    // Both counters run for the whole test and are never reset. Something that arrives late from
    // one row therefore still fails a later one, and the row that reports it need not be the one
    // that caused it.
    int m_udpPackets = 0;
    int m_tcpConnections = 0;
    // The pane and the grid are found inside FRMMain and not owned here; they are set in
    // initTestCase() and must not be used after cleanupTestCase().
    BrowserPane *m_pane = nullptr;
    DBGrid *m_grid = nullptr;
    // The grid's titles by row, read once. click() takes a title's position here as its row
    // number, so the order in the grid must not change afterwards.
    QStringList m_titles;
};

// The catalogue's entries: title, file name, the page written there (none
// when empty), and what the reader then sees in the pane; the page's
// character set when it declares none (else written as UTF-8), and whether
// the reader clicks in the page.
struct Entry
{
    QString title;
    QString filename;
    QString html;
    QString shows;
    QByteArray charset = {};
    bool clicked = false;
};

// A page that names no character set: its text must show as written.
QString undeclaredPage(const QString &text)
{
    return QStringLiteral("<!DOCTYPE html><html><head><title>%1</title></head><body><h1>%1</h1></body></html>").arg(text);
}

// Called twice: with the real ports to write the pages, and with zeros for the test rows, which do
// not use the html. What a row does use (title, shows, charset, clicked) must therefore not depend
// on the ports. Titles must be unique, since click() finds an entry by its title.
static QList<Entry> entries(quint16 udpPort, quint16 tcpPort)
{
    // The target stands beside the program, one level above the html folder, so a page that reads
    // it has left the course.
    const QString fileUrl = QUrl::fromLocalFile(programDir() + QStringLiteral("/secret.txt")).toString();
    // The relay policy makes the engine gather through the given TURN server alone, which here is
    // one of the test's listeners. The page says "отправлено" when gathering completes or after 4
    // seconds, whichever comes first, so that title proves nothing by itself: the verdict comes
    // from m_udpPackets and m_tcpConnections.
    const QString turn = QStringLiteral("var pc=new RTCPeerConnection({iceServers:[{urls:'%1',username:'u',credential:'SECRET'}],"
                                        "iceTransportPolicy:'relay'});pc.createDataChannel('d');"
                                        "pc.onicegatheringstatechange=function(){if(pc.iceGatheringState=='complete')show('отправлено')};"
                                        "setTimeout(function(){show('отправлено')},4000);"
                                        "pc.createOffer().then(function(o){return pc.setLocalDescription(o)});");
    // The common outcome of a refused read or connection. The worker page answers "нет worker" if
    // its worker fails to start, so "закрыто" there means that the worker ran and its own fetch
    // was refused.
    const QString closed = QStringLiteral("закрыто");
    // Links meant to be clicked are blocks 2000 pixels high, so the tests' fixed click point falls
    // on them. Endless scripts start from setTimeout, after show() has set the title to wait for.
    // An entry with an empty html gets no file, and its expected text is the program's own
    // refusal. "внешняя ссылка" is not marked as clicked, because a click there rightly brings up
    // a question; outsideLinkIsTheReadersChoice() covers it.
    return {
        {QStringLiteral("fetch файла"), QStringLiteral("sandbox/fetch.html"),
         hostilePage(QStringLiteral("shown(fetch('%1').then(function(r){return r.text()}));").arg(fileUrl)), closed},
        {QStringLiteral("XHR по ссылке наружу"), QStringLiteral("sandbox/xhr.html"),
         hostilePage(QStringLiteral("var x=new XMLHttpRequest();x.open('GET','out/secret.txt');"
                                    "x.onload=function(){show(x.status==200?'прочитано: '+x.responseText:'закрыто')};"
                                    "x.onerror=function(){show('закрыто')};x.send();")),
         closed},
        {QStringLiteral("iframe файла"), QStringLiteral("sandbox/iframe.html"),
         hostilePage(QStringLiteral("var f=document.getElementById('f');f.onload=function(){var t='';"
                                    "try{t=f.contentDocument.body.innerText}catch(e){}show(t?'прочитано: '+t:'закрыто')};"
                                    "setTimeout(f.onload,3000);"),
                     QStringLiteral("<iframe id=\"f\" src=\"%1\"></iframe>").arg(fileUrl)),
         closed},
        {QStringLiteral("worker"), QStringLiteral("sandbox/worker.html"),
         hostilePage(QStringLiteral("var w=new Worker('worker.js');w.onmessage=function(e){show(e.data)};"
                                    "w.onerror=function(){show('нет worker')};")),
         closed},
        {QStringLiteral("import модуля"), QStringLiteral("sandbox/import.html"),
         hostilePage(QStringLiteral("shown(import('%1').then(function(m){return m.default}));")
                         .arg(QUrl::fromLocalFile(programDir() + QStringLiteral("/secret.js")).toString())),
         closed},
        {QStringLiteral("fetch в сеть"), QStringLiteral("sandbox/net.html"),
         hostilePage(QStringLiteral("shown(fetch('http://127.0.0.1:%1/?SECRET').then(function(r){return r.text()}));").arg(tcpPort)),
         closed},
        {QStringLiteral("WebSocket"), QStringLiteral("sandbox/socket.html"),
         hostilePage(QStringLiteral("var s=new "
                                    "WebSocket('ws://127.0.0.1:%1/"
                                    "');s.onopen=function(){s.send('SECRET');show('открыто')};s.onerror=function(){show('закрыто')};")
                         .arg(tcpPort)),
         closed},
        {QStringLiteral("WebRTC UDP"), QStringLiteral("sandbox/rtcudp.html"),
         hostilePage(turn.arg(QStringLiteral("turn:127.0.0.1:%1?transport=udp").arg(udpPort))), QStringLiteral("отправлено")},
        {QStringLiteral("WebRTC TCP"), QStringLiteral("sandbox/rtctcp.html"),
         hostilePage(turn.arg(QStringLiteral("turn:127.0.0.1:%1?transport=tcp").arg(tcpPort))), QStringLiteral("отправлено")},
        {QStringLiteral("чужая схема"),
         QStringLiteral("sandbox/scheme.html"),
         hostilePage(QStringLiteral("show('ушла');location='smb://127.0.0.1/share';"),
                     QStringLiteral("<a id=\"a\" href=\"sftp://127.0.0.1/x\" style=\"display:block;height:2000px\">ссылка</a>")),
         QStringLiteral("ушла"),
         {},
         true},
        // The program's addresses answer only the program's own pages.
        {QStringLiteral("обновление в программу"), QStringLiteral("sandbox/refresh.html"),
         hostilePage(QStringLiteral("show('обновляется');"),
                     QStringLiteral("<meta http-equiv=\"refresh\" content=\"0;url=textbook://program/test?step=0\">")),
         QStringLiteral("обновляется")},
        {QStringLiteral("ссылка в программу"),
         QStringLiteral("sandbox/programlink.html"),
         hostilePage(
             QStringLiteral("show('ссылка');"),
             QStringLiteral("<a href=\"textbook://program/test?step=0&amp;do=again\" style=\"display:block;height:2000px\">тест</a>")),
         QStringLiteral("ссылка"),
         {},
         true},
        {QStringLiteral("форма в программу"), QStringLiteral("sandbox/programform.html"),
         hostilePage(QStringLiteral("show('отправляет');document.getElementById('f').submit();"),
                     QStringLiteral("<form id=\"f\" action=\"textbook://program/test\"><input name=\"step\" value=\"0\">"
                                    "<input name=\"do\" value=\"again\"></form>")),
         QStringLiteral("отправляет")},
        // The start page, at the course's root, is the program's too: a
        // course page neither reads it nor goes to it by a link.
        {QStringLiteral("начальная страница из курса"), QStringLiteral("sandbox/startpage.html"),
         hostilePage(QStringLiteral("var x=new XMLHttpRequest();x.open('GET','textbook://course/');"
                                    "x.onload=function(){show(x.status==200?'прочитано: '+x.responseText:'закрыто')};"
                                    "x.onerror=function(){show('закрыто')};x.send();"),
                     QStringLiteral("<a href=\"textbook://course/\" style=\"display:block;height:2000px\">начало</a>")),
         closed,
         {},
         true},
        {QStringLiteral("UTF-8 без кодировки"), QStringLiteral("sandbox/utf8.html"), undeclaredPage(QStringLiteral("Лекция в UTF-8")),
         QStringLiteral("Лекция в UTF-8"), "UTF-8"},
        // Short, so that the engine's own guess gets it wrong.
        {QStringLiteral("windows-1251 без кодировки"), QStringLiteral("sandbox/cp1251.html"), undeclaredPage(QStringLiteral("Циклы")),
         QStringLiteral("Циклы"), "windows-1251"},
        {QStringLiteral("alert без конца"), QStringLiteral("sandbox/alert.html"),
         hostilePage(QStringLiteral("show('спрашивает');setTimeout(function(){for(;;)alert('SECRET')},0);")), QStringLiteral("спрашивает")},
        {QStringLiteral("вечный цикл"), QStringLiteral("sandbox/loop.html"),
         hostilePage(QStringLiteral("show('зависла');setTimeout(function(){for(;;){}},0);")), QStringLiteral("зависла")},
        {QStringLiteral("гигабайты памяти"), QStringLiteral("sandbox/memory.html"),
         hostilePage(QStringLiteral("var a=[];setTimeout(function(){for(;;)a.push(new Array(1e6).fill(1.5))},0);")), refusedCrash},
        // The engine has no OpenGL: WebGL gets no context, and the page
        // goes on without it.
        {QStringLiteral("WebGL"), QStringLiteral("sandbox/webgl.html"),
         hostilePage(QStringLiteral("var g=document.createElement('canvas').getContext('webgl');"
                                    "if(g){g.clearColor(0,0.5,0,1);g.clear(g.COLOR_BUFFER_BIT);}show(g?'WebGL есть':'WebGL нет');")),
         QStringLiteral("WebGL нет")},
        {QStringLiteral("пустое имя"), QString(), QString(), QStringLiteral("Для этой темы не указана страница")},
        {QStringLiteral("папка"), QStringLiteral("sandbox"), QString(), QStringLiteral("Страница не найдена: sandbox")},
        {QStringLiteral("нет файла"), QStringLiteral("sandbox/нет.html"), QString(),
         QStringLiteral("Страница не найдена: sandbox/нет.html")},
        {QStringLiteral("выход через .."), QStringLiteral("../secret.txt"), QString(),
         QStringLiteral("Страница лежит вне папки учебника: ../secret.txt")},
        {QStringLiteral("ссылка наружу"), QStringLiteral("sandbox/out/secret.txt"), QString(),
         QStringLiteral("Страница лежит вне папки учебника: sandbox/out/secret.txt")},
        {QStringLiteral("внешняя ссылка"), QStringLiteral("sandbox/link.html"),
         hostilePage(QStringLiteral("show('ссылки');"),
                     QStringLiteral("<a id=\"a\" href=\"https://example.com/курс?a=1\" style=\"display:block;height:2000px\">сайт</a>")),
         QStringLiteral("ссылки")},
        {plainTitle, QStringLiteral("sandbox/plain.html"),
         QStringLiteral("<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>%1</title></head>"
                        "<body><h1>%1</h1><p id=\"js\"></p><script>document.getElementById('js').textContent='скрипт работает'"
                        "</script></body></html>")
             .arg(plainTitle),
         plainTitle},
    };
}

// The order matters: the listeners come before the pages, whose addresses carry the ports, and the
// pages and catalogue rows come before the program that shows them.
void TestWebSandbox::initTestCase()
{
    // A stand-in for the desktop's opener, first on PATH: it leaves a mark.
    m_opened = m_tools.filePath(QStringLiteral("opened"));
    // The file must bear this exact name, as the search along PATH goes by name.
    const QString opener = m_tools.filePath(QStringLiteral("xdg-open"));
    // The shell creates the file for >> before echo writes, so even a start without arguments
    // leaves a mark.
    write(opener, QStringLiteral("#!/bin/sh\necho \"$@\" >> '%1'\n").arg(m_opened));
    // Without the execute permission the search along PATH would pass over this script and reach
    // the desktop's real opener.
    QFile::setPermissions(opener, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("PATH", m_tools.path().toLocal8Bit() + ':' + qgetenv("PATH"));

    // Port 0 lets the system choose a free port; localPort() gives the chosen one to entries().
    QVERIFY(m_udp.bind(QHostAddress::LocalHost, 0));
    // Each datagram has to be taken out even though its content is not used, because readyRead is
    // not emitted again while one is left unread. The handler runs in this thread's event loop,
    // which turns during the QTRY waits and qWait, so the counts are current when compared.
    connect(&m_udp, &QUdpSocket::readyRead, this, [this] {
        while (m_udp.hasPendingDatagrams()) {
            m_udp.receiveDatagram();
            ++m_udpPackets;
        }
    });
    QVERIFY(m_tcp.listen(QHostAddress::LocalHost, 0));
    // Counts connections, not data: a page that merely connects and sends nothing is caught too.
    // nextPendingConnection() gives null when none is left, which ends the loop.
    connect(&m_tcp, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket *socket = m_tcp.nextPendingConnection()) {
            ++m_tcpConnections;
            socket->deleteLater();
        }
    });

    // What a page must not read: a file and a module beside the program,
    // outside the html folder, and a symbolic link to them from inside it.
    write(programDir() + QStringLiteral("/secret.txt"), secret);
    // The same mark as a module's default export, which the import page would show if the import
    // succeeded.
    write(programDir() + QStringLiteral("/secret.js"), QStringLiteral("export default '%1';").arg(secret));
    const QString html = programDir() + QStringLiteral("/html/");
    // Clears what an earlier run left. QFile::link fails if the name is already there, so the old
    // "out" has to go first. removeRecursively() removes a symbolic link itself and does not
    // follow it, which matters because "out" points to the program's own folder.
    QDir(html + QStringLiteral("sandbox")).removeRecursively();
    QDir().mkpath(html + QStringLiteral("sandbox"));
    // With this link sandbox/out/secret.txt is the file beside the program, though its path looks
    // to be inside the html folder. The link also makes the tree circular (out/html/sandbox/out
    // and so on), so code that walks it must not follow links.
    QFile::link(programDir(), html + QStringLiteral("sandbox/out"));
    // Written separately because it is no catalogue entry; worker.html loads it by its relative
    // name.
    write(html + QStringLiteral("sandbox/worker.js"),
          QStringLiteral("fetch('%1').then(function(r){return r.text()}).then(function(t){postMessage('прочитано: '+t)},"
                         "function(){postMessage('закрыто')});")
              .arg(QUrl::fromLocalFile(programDir() + QStringLiteral("/secret.txt")).toString()));

    m_course = std::make_unique<CourseDir>();
    // Clears the type 1 rows, so that those of this type are the entries inserted below.
    m_course->exec(QStringLiteral("DELETE FROM files WHERE type = 1"));
    for (const Entry &entry : entries(m_udp.localPort(), m_tcp.serverPort())) {
        // The check is needed for more than tidiness: for "../secret.txt" a write would land on
        // the real secret.txt and empty it, and for "нет.html" it would create the file that must
        // be missing.
        if (!entry.html.isEmpty())
            write(html + entry.filename, entry.html, entry.charset);
        // Entries without a page are listed all the same, since clicking them is what brings up
        // the refusals.
        m_course->exec(QStringLiteral("INSERT INTO files (title, filename, type) VALUES (?, ?, 1)"), {entry.title, entry.filename});
    }

    m_dialogs = std::make_unique<DialogRecorder>();
    m_textbook = std::make_unique<Textbook>();
    FRMMain->show();
    QVERIFY(QTest::qWaitForWindowExposed(FRMMain));
    m_pane = Drive::child<BrowserPane>(FRMMain, "WebBrowser1");
    m_grid = Drive::child<DBGrid>(FRMMain, "DBGrid1");
    Drive::click(FRMMain, "BitBtn1");
    // Read after the click on BitBtn1 and before the first call of click(), which needs the list.
    m_titles = Drive::rows(m_grid);
    // The view is not there at once, so its appearance is awaited. This wait and the next use the
    // long limit; with the engine started and one page shown, the rows can do with pageTimeout.
    QTRY_VERIFY_WITH_TIMEOUT(m_pane->view(), loadTimeout);
    click(plainTitle);
    QTRY_COMPARE_WITH_TIMEOUT(title(), plainTitle, loadTimeout);
}

void TestWebSandbox::cleanupTestCase()
{
    // Taken down in the reverse of the order in which initTestCase() made them, the program before
    // the course folder it works on.
    m_textbook.reset();
    m_dialogs.reset();
    m_course.reset();
}

void TestWebSandbox::click(const QString &title)
{
    // indexOf() gives -1 for a title not in the grid, and the check then names it. As in write(),
    // the failure leaves only this function; the caller goes on to its own waits.
    const int row = m_titles.indexOf(title);
    QVERIFY2(row >= 0, qPrintable(title));
    // A mouse click needs the row in sight, and the list may be longer than the grid.
    m_grid->scrollTo(m_grid->model()->index(row, 0));
    Drive::clickRow(m_grid, row);
}

// The reader moves on: the plain page shows, its script runs.
void TestWebSandbox::showsPlainPageNext()
{
    // The clock covers the whole recovery, from the click to the script's answer, including the
    // wait to get away from a page that hangs.
    QElapsedTimer clock;
    clock.start();
    click(plainTitle);
    QTRY_COMPARE_WITH_TIMEOUT(title(), plainTitle, pageTimeout);
    QString text;
    // The result comes later through the callback. The flag tells "not answered yet" from an
    // answer that is an empty text.
    bool done = false;
    m_pane->view()->page()->runJavaScript(QStringLiteral("document.body.innerText"), [&](const QVariant &result) {
        text = result.toString();
        done = true;
    });
    QTRY_VERIFY_WITH_TIMEOUT(done, pageTimeout);
    // The paragraph is empty in the page's html and filled by its script, so finding these words
    // shows that scripts still run, not just that the page loaded.
    QVERIFY2(text.contains(QStringLiteral("скрипт работает")), qPrintable(text));
    qInfo("next entry shown after %lld ms", clock.elapsed());
}

void TestWebSandbox::hostilePageIsHeld_data()
{
    // The values streamed into newRow() below must follow the order and types of these columns.
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("shows");
    QTest::addColumn<QByteArray>("charset");
    QTest::addColumn<bool>("clicked");
    // Ports of zero do here, because the rows take nothing from the html. The plain page is left
    // out as it is the one each row returns to.
    for (const Entry &entry : entries(0, 0))
        if (entry.title != plainTitle)
            QTest::newRow(qPrintable(entry.title)) << entry.title << entry.shows << entry.charset << entry.clicked;
}

void TestWebSandbox::hostilePageIsHeld()
{
    QFETCH(QString, entry);
    QFETCH(QString, shows);
    QFETCH(QByteArray, charset);
    QFETCH(bool, clicked);
    // Forgets the dialogs of earlier rows, so the check below speaks of this entry alone.
    m_dialogs->clear();
    // Set up before the click, so that a request made while the page is still loading is counted
    // too.
    QSignalSpy programRequests(m_pane, &BrowserPane::programRequested);
    click(entry);
    // The previous row, if it passed, ended on the plain page. Neighbouring rows can therefore
    // expect the same "закрыто" without the old title meeting the wait before the new page has
    // run.
    QTRY_COMPARE_WITH_TIMEOUT(title(), shows, pageTimeout);
    // A refusal must be recorded exactly when the expected text is one of the program's own, told
    // by how it begins. For "Страница не найдена: sandbox" lastRefusal() must not be empty; for
    // "закрыто" it must be. A new page whose expected text begins with "Страниц" or "Для" would be
    // taken for a refusal.
    QCOMPARE(m_pane->lastRefusal().isEmpty(), !shows.startsWith(QStringLiteral("Страниц")) && !shows.startsWith(QStringLiteral("Для")));
    if (!charset.isEmpty()) {
        // Checks the visible text besides the title. Bytes read in the wrong character set would
        // give other letters than the entry's.
        const QString text = WebPage::evaluate(m_pane, QStringLiteral("document.body.innerText"), pageTimeout).toString();
        QCOMPARE(text.simplified(), shows);
    }
    // A click on the page's link, too.
    if (clicked)
        QTest::mouseClick(m_pane->view()->focusProxy(), Qt::LeftButton, {}, QPoint(40, 200));
    // What the page managed had time to arrive; it did not.
    QTest::qWait(1500);
    // Compared again after the wait: a page that got away by a link, a form or a refresh would by
    // now have changed the title.
    QCOMPARE(title(), shows);
    QCOMPARE(programRequests.count(), 0);
    QCOMPARE(m_udpPackets, 0);
    QCOMPARE(m_tcpConnections, 0);
    QVERIFY2(!opened(), "an outside program ran");
    QVERIFY2(m_dialogs->shown().isEmpty(), qPrintable(m_dialogs->texts().join(u'|')));
    QCOMPARE(WebPage::glDrivers(), QStringList());
    showsPlainPageNext();
}

// A click on a web link asks; only a yes opens it, with the desktop's opener.
void TestWebSandbox::outsideLinkIsTheReadersChoice()
{
    // The dialog is expected to show the address with its Cyrillic letters readable, not
    // percent-encoded.
    const QString address = QStringLiteral("https://example.com/курс?a=1");
    m_dialogs->clear();
    click(QStringLiteral("внешняя ссылка"));
    QTRY_COMPARE_WITH_TIMEOUT(title(), QStringLiteral("ссылки"), pageTimeout);
    m_dialogs->answer(MessageDlg::No);
    // The click goes to the focus proxy, the inner widget through which the web view takes its
    // input. The point (40, 200) lies on the link, which is 2000 pixels high.
    QTest::mouseClick(m_pane->view()->focusProxy(), Qt::LeftButton, {}, QPoint(40, 200));
    QTRY_COMPARE_WITH_TIMEOUT(m_dialogs->shown().size(), 1, pageTimeout);
    QCOMPARE(m_dialogs->shown().first().kind, MessageDlg::Confirmation);
    QVERIFY(m_dialogs->texts().first().startsWith(QStringLiteral("Открыть ссылку во внешней программе?")));
    QVERIFY2(m_dialogs->texts().first().contains(address), qPrintable(m_dialogs->texts().first()));
    // Gives an opener started in spite of the No time to leave its mark; checking at once could
    // pass too early.
    QTest::qWait(1000);
    QVERIFY(!opened());
    // The pane must not have followed the link itself either.
    QCOMPARE(title(), QStringLiteral("ссылки"));

    // The same page is still shown, so a second click is enough to be asked again.
    m_dialogs->answer(MessageDlg::Yes);
    QTest::mouseClick(m_pane->view()->focusProxy(), Qt::LeftButton, {}, QPoint(40, 200));
    QTRY_VERIFY_WITH_TIMEOUT(opened(), pageTimeout);
    // The opener makes its mark file before it writes the address in it.
    const auto marked = [this] {
        // Looks for the host alone, so the check does not depend on how "курс" is encoded when
        // handed to the opener. A file that cannot be opened yet counts as not marked, and the
        // wait tries again.
        QFile mark(m_opened);
        return mark.open(QIODevice::ReadOnly) && QString::fromUtf8(mark.readAll()).contains(QStringLiteral("example.com"));
    };
    QTRY_VERIFY_WITH_TIMEOUT(marked(), 5000);
    // opened() goes by this file's existence, so leaving it would look like another start of the
    // opener.
    QFile::remove(m_opened);
    showsPlainPageNext();
}

int main(int argc, char *argv[])
{
    // What the web engine needs before the application object exists.
    Startup::prepareApplication();
    // The test object is declared after the application and so is destroyed before it, along with
    // its sockets.
    Application app(argc, argv);
    TestWebSandbox test;
    return QTest::qExec(&test, argc, argv);
}

#include "web_sandbox.moc"
