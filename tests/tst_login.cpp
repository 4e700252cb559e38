/*
 * Drives the login window and the administration windows behind it inside the test process, on a
 * course database set up for each test. A test prepares the stored password, starts the program's
 * windows, types and clicks through Drive, and then reads the windows, the recorded message boxes
 * and the database. The global flag logout is the shared result: despite its name, it is true
 * while the administrator is logged in. Password checks run in the background, so a test that
 * presses OK itself must call Drive::waitForLoginCheck() before it reads the outcome.
 */
#include "admin/admin.h"
#include "admin/autoraize.h"
#include "admin/flags.h"
#include "admin/modifi.h"
#include "admin/setup.h"
#include "controls/browserpane.h"
#include "controls/dbgrid.h"
#include "controls/form.h"
#include "data/password.h"
#include "reader/main.h"

#include "support/drive.h"
#include "support/fixture.h"

#include <QAction>
#include <QLabel>
#include <QtTest>
#include <sodium.h>

namespace {

// The texts below are compared word for word, so a change of wording in the program has to be made
// here too.
const QString failed = QStringLiteral("Неверный логин или пароль");
const QString damaged = QStringLiteral("Сохранённый пароль повреждён; задайте новый в базе данных");
const QString loggedIn = QStringLiteral("Вход выполнен. Закройте окно и снова выберите «Администрирование» или «Настройки».");
const QString leaveEdit = QStringLiteral("Изменение в списке тем не сохранено и будет отменено. Выйти из режима администратора?");

// What the login window says about a login that passed, as far as it shows.
QString saidInWindow()
{
    // A hidden label counts as saying nothing, even if it still holds text. Text that does not fit
    // comes back with "cut: " in front, so a layout fault fails the same comparison as a wrong
    // text: a label 20 pixels high whose wrapped text needs 40 is cut.
    QLabel *said = Drive::child<QLabel>(FRMAutoraize, "Label4");
    if (!said->isVisible())
        return QString();
    // Wrapped, every line of it inside the window.
    if (said->height() < said->heightForWidth(said->width()) || said->geometry().bottom() >= FRMAutoraize->height())
        return QStringLiteral("cut: ") + said->text();
    return said->text();
}

// The libsodium hash of `password` made with the given cost.
QString hashWithCost(const QString &password, unsigned long long passes, size_t memoryBytes)
{
    // The hash is made from the UTF-8 bytes, and its length is given in bytes, not characters.
    const QByteArray utf8 = password.toUtf8();
    char out[crypto_pwhash_STRBYTES];
    // sodium_init() returns 1 when the library is already initialised, so only a negative value is
    // a failure. Hashing itself fails when the memory asked for cannot be had.
    if (sodium_init() < 0 || crypto_pwhash_str(out, utf8.constData(), utf8.size(), passes, memoryBytes) != 0)
        qFatal("cannot hash");
    return QString::fromLatin1(out);
}

// A stored hash of "kurs2026" whose cost field reads `cost` instead: never
// run, so its digest need not fit.
QString withCost(const QString &cost)
{
    // Made cheaply, with 2 passes and 8 MiB. libsodium writes the memory in KiB, so the field
    // reads "m=8192,t=2,p=1" before it is replaced; salt and digest stay, and the result still has
    // the form of a real hash.
    QString stored = hashWithCost(QStringLiteral("kurs2026"), 2, 8 * 1024 * 1024);
    static const QRegularExpression field(QStringLiteral("m=\\d+,t=\\d+,p=\\d+"));
    return stored.replace(field, cost);
}

} // namespace

// Keeps no members: each test builds its course, dialog recorder and windows as locals, so neither
// a login nor a changed password carries over to the next test.
class TestLogin : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void checksLoginAndPassword_data();
    void checksLoginAndPassword();
    void enterInEitherBoxRunsTheCheck_data();
    void enterInEitherBoxRunsTheCheck();
    void laterFailureKeepsTheLogin();
    void exitHidesAndBoxesKeepTheirText();
    void loginOpensBothAdministrationWindowsForTheRun();
    void plainStoredPasswordIsHashedAtTheFirstLogin();
    void passwordBoxesShowStars();
    void boxesAreNamedByTheirLabels();
    void unusableStoredHashSaysSo_data();
    void unusableStoredHashSaysSo();
    void checkRunsOffTheWindowsThread();
    void eachFailedTryDoublesTheWaitUpToThirtySeconds();
    void leavingAdministrationAsksForTheLoginAgain();
    void leavingWithATopicBeingEditedAsksFirst_data();
    void leavingWithATopicBeingEditedAsksFirst();
    void checkUnderWayWhenLeavingLogsNobodyIn();
};

void TestLogin::initTestCase()
{
    // Window tests run offscreen, where the web engine cannot; the pane only
    // records where it was sent.
    BrowserPane::setEngineEnabled(false);
}

void TestLogin::checksLoginAndPassword_data()
{
    QTest::addColumn<QString>("login");
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("passes");
    // The only row that passes. Each of the next five changes one thing about it, so a failure
    // points to the rule that broke.
    QTest::newRow("right") << "admin"
                           << "kurs2026" << true;
    QTest::newRow("login in other letter case") << "Admin"
                                                << "kurs2026" << false;
    QTest::newRow("password in other letter case") << "admin"
                                                   << "KURS2026" << false;
    QTest::newRow("wrong password") << "admin"
                                    << "kurs2025" << false;
    QTest::newRow("wrong login") << "root"
                                 << "kurs2026" << false;
    // The login is compared as typed, without trimming spaces.
    QTest::newRow("login with a space") << "admin "
                                        << "kurs2026" << false;
    QTest::newRow("empty") << ""
                           << "" << false;
    // Text in the form of a stored hash must be checked like any other password; typing it must
    // not open the administration side.
    QTest::newRow("stored hash as password")
        << "admin"
        << "$argon2id$v=19$m=65536,t=2,p=1$9GmnmWNbLXZVTGWoCA1EVw$R75M+iPYvIb16BA5CrDlYQv8WQh0EuqDkTGm2Hqr9LY" << false;
}

void TestLogin::checksLoginAndPassword()
{
    QFETCH(QString, login);
    QFETCH(QString, password);
    QFETCH(bool, passes);
    Run run;
    DialogRecorder &dialogs = run.dialogs;

    // No wait is needed after this: logIn() comes back when the check is over.
    Drive::logIn(login, password);

    QCOMPARE(logout, passes);
    // A login that passes says so in the window and opens no box.
    QCOMPARE(dialogs.texts(), passes ? QStringList() : QStringList{failed});
    // Looked at only after a failure, since constFirst() needs a list that is not empty.
    if (!passes)
        QCOMPARE(dialogs.shown().constFirst().kind, MessageDlg::Error);
    QVERIFY(FRMAutoraize->isVisible());
    // After a failure the window itself says nothing; the message is in the box alone.
    QCOMPARE(saidInWindow(), passes ? loggedIn : QString());
}

void TestLogin::enterInEitherBoxRunsTheCheck_data()
{
    QTest::addColumn<QByteArray>("box");
    // The values are object names of the two input boxes.
    QTest::newRow("login box") << QByteArray("Edit1");
    QTest::newRow("password box") << QByteArray("Edit2");
}

void TestLogin::enterInEitherBoxRunsTheCheck()
{
    QFETCH(QByteArray, box);
    Run run;
    DialogRecorder &dialogs = run.dialogs;
    FormBehaviour::showForm(FRMAutoraize);
    Drive::type(FRMAutoraize, "Edit1", QStringLiteral("admin"));
    Drive::type(FRMAutoraize, "Edit2", QStringLiteral("kurs2026"));
    // Typing alone must log nobody in, or the key press below would prove nothing.
    QVERIFY(!logout);

    QTest::keyClick(Drive::child<QLineEdit>(FRMAutoraize, box.constData()), Qt::Key_Return);
    Drive::waitForLoginCheck();

    QVERIFY(logout);
    QVERIFY(dialogs.shown().isEmpty());
}

void TestLogin::laterFailureKeepsTheLogin()
{
    Run run;
    DialogRecorder &dialogs = run.dialogs;
    Drive::logIn(QStringLiteral("admin"), QStringLiteral("kurs2026"));
    QVERIFY(logout);

    // The right password is still in the box, so this repeats a login that passed.
    Drive::click(FRMAutoraize, "BitBtn1");
    Drive::waitForLoginCheck();
    Drive::logIn(QStringLiteral("admin"), QStringLiteral("wrong"));

    // A failed check leaves the flag as it was; it does not end a login already made.
    QVERIFY(logout);
    QCOMPARE(dialogs.texts(), QStringList{failed});
}

void TestLogin::exitHidesAndBoxesKeepTheirText()
{
    Run run;
    Drive::logIn(QStringLiteral("admin"), QStringLiteral("wrong"));

    // Closing with this button only hides the window, so the same boxes come back with their
    // contents.
    Drive::click(FRMAutoraize, "BitBtn2");
    QVERIFY(!FRMAutoraize->isVisible());
    FormBehaviour::showForm(FRMAutoraize);

    QCOMPARE(Drive::text(FRMAutoraize, "Edit1"), QStringLiteral("admin"));
    QCOMPARE(Drive::text(FRMAutoraize, "Edit2"), QStringLiteral("wrong"));
    QCOMPARE(Drive::child<QLineEdit>(FRMAutoraize, "Edit2")->echoMode(), QLineEdit::Password);
    QVERIFY(!logout);
}

// "Администрирование" and "Настройки" in the main window open the login
// window until the login passes, then their own windows for the rest of the run.
void TestLogin::loginOpensBothAdministrationWindowsForTheRun()
{
    Run run;
    DialogRecorder &dialogs = run.dialogs;
    FRMMain->show();

    // BitBtn4 leads to FRMAdmin and BitBtn7 to FRMSetup; before the login each shows the login
    // window in its place.
    Drive::click(FRMMain, "BitBtn4");
    QVERIFY(FRMAutoraize->isVisible());
    QVERIFY(!FRMAdmin->isVisible());
    Drive::logIn(QStringLiteral("admin"), QStringLiteral("wrong"));
    // Closed before the next click, so that finding it visible again proves that BitBtn7 opened
    // it.
    FRMAutoraize->close();
    Drive::click(FRMMain, "BitBtn7");
    QVERIFY(FRMAutoraize->isVisible());
    QVERIFY(!FRMSetup->isVisible());

    Drive::logIn(QStringLiteral("admin"), QStringLiteral("kurs2026"));
    FRMAutoraize->close();
    Drive::click(FRMMain, "BitBtn4");
    Drive::click(FRMMain, "BitBtn7");

    QVERIFY(FRMAdmin->isVisible());
    QVERIFY(FRMSetup->isVisible());
    QVERIFY(!FRMAutoraize->isVisible());
    // The one wrong try gave the one box; the buttons themselves open none.
    QCOMPARE(dialogs.texts(), QStringList{failed});
}

void TestLogin::plainStoredPasswordIsHashedAtTheFirstLogin()
{
    // The order of these locals matters: the password is stored before the windows exist, and at
    // the end they are destroyed in reverse, the program first and its course last.
    CourseDir course;
    course.exec(QStringLiteral("UPDATE setup SET value = 'plain pass' WHERE title = 'FM_PASS'"));
    DialogRecorder dialogs;
    Textbook textbook;

    Drive::logIn(QStringLiteral("admin"), QStringLiteral("wrong"));
    // A wrong try must not touch the stored text; it is replaced only once the password has
    // matched.
    QCOMPARE(course.scalar(QStringLiteral("SELECT value FROM setup WHERE title = 'FM_PASS'")), QStringLiteral("plain pass"));

    Drive::logIn(QStringLiteral("admin"), QStringLiteral("plain pass"));
    QVERIFY(logout);
    // Read from the database again, which shows that the hash was saved and not just kept in
    // memory.
    const QString stored = course.scalar(QStringLiteral("SELECT value FROM setup WHERE title = 'FM_PASS'"));
    QVERIFY2(stored.startsWith(QStringLiteral("$argon2id$")), qPrintable(stored));

    // The same password still opens the administration side.
    logout = false;
    // The flag was cleared by hand, as it would still be true from the first login. This try is
    // checked against the new hash, not the plain text.
    Drive::logIn(QStringLiteral("admin"), QStringLiteral("plain pass"));
    QVERIFY(logout);
    QCOMPARE(dialogs.texts(), QStringList{failed});
}

void TestLogin::passwordBoxesShowStars()
{
    Run run;
    FormBehaviour::showForm(FRMAutoraize);
    FormBehaviour::showForm(FRMSetup);
    Drive::type(FRMAutoraize, "Edit2", QStringLiteral("пароль1"));
    Drive::type(FRMSetup, "Edit3", QStringLiteral("abc"));
    Drive::type(FRMSetup, "Edit4", QStringLiteral("abcd"));

    // displayText() is what the box draws, while text() would give the typed characters. One star
    // stands for one character, not one byte: six Cyrillic letters and a digit give seven stars,
    // though they take 13 bytes in UTF-8.
    QCOMPARE(Drive::child<QLineEdit>(FRMAutoraize, "Edit2")->displayText(), QStringLiteral("*******"));
    QCOMPARE(Drive::child<QLineEdit>(FRMSetup, "Edit3")->displayText(), QStringLiteral("***"));
    QCOMPARE(Drive::child<QLineEdit>(FRMSetup, "Edit4")->displayText(), QStringLiteral("****"));
}

// A screen reader says which box is which.
void TestLogin::boxesAreNamedByTheirLabels()
{
    Run run;
    FormBehaviour::showForm(FRMAutoraize);
    QCOMPARE(Drive::spokenName(Drive::child<QLineEdit>(FRMAutoraize, "Edit1")), QStringLiteral("Введите логин"));
    QCOMPARE(Drive::spokenName(Drive::child<QLineEdit>(FRMAutoraize, "Edit2")), QStringLiteral("Введите пароль"));
}

// A stored FM_PASS that looks like a hash but cannot be used is refused with
// its own message, whatever is typed, and is never run.
void TestLogin::unusableStoredHashSaysSo_data()
{
    QTest::addColumn<QString>("stored");
    // The scheme is there but none of the fields that should follow it.
    QTest::newRow("garbage after the scheme") << QStringLiteral("$argon2id$garbage");
    QTest::newRow("plain password with a hash's prefix") << QStringLiteral("$argon2i$kurs2026");
    // The m field counts KiB: 256 MiB is 262144, so this is the smallest value above the limit.
    QTest::newRow("more than 256 MiB") << withCost(QStringLiteral("m=262145,t=2,p=1"));
    // Memory is exactly at its limit here, so the refusal can only come from the number of passes.
    QTest::newRow("more than 4 passes") << withCost(QStringLiteral("m=262144,t=40,p=1"));
    // 4194304 KiB are 4 GiB, and 4294967295 is the largest 32-bit number. Running such a hash
    // would stall the test, so passing quickly also shows that it was not run.
    QTest::newRow("4 GiB, 4 billion passes") << withCost(QStringLiteral("m=4194304,t=4294967295,p=1"));
}

void TestLogin::unusableStoredHashSaysSo()
{
    QFETCH(QString, stored);
    CourseDir course;
    course.exec(QStringLiteral("UPDATE setup SET value = ? WHERE title = 'FM_PASS'"), {stored});
    DialogRecorder dialogs;
    Textbook textbook;
    // Drops whatever was reported while the program started, so that only the login's own box is
    // counted.
    dialogs.clear();

    // In the rows made by withCost() this is the very password the hash came from, and it is still
    // refused.
    Drive::logIn(QStringLiteral("admin"), QStringLiteral("kurs2026"));

    QVERIFY(!logout);
    QCOMPARE(dialogs.texts(), QStringList{damaged});
    // Not the person's fault: no wait before the next try.
    QVERIFY(Drive::child<QAbstractButton>(FRMAutoraize, "BitBtn1")->isEnabled());
    // The stored text must stay as it is: it is not taken for a plain password and hashed over.
    QCOMPARE(course.scalar(QStringLiteral("SELECT value FROM setup WHERE title = 'FM_PASS'")), stored);
}

// A costly but allowed hash: while it is checked the window goes on
// handling events, says what it does, and takes no second try.
void TestLogin::checkRunsOffTheWindowsThread()
{
    CourseDir course;
    // The most passes allowed and 128 MiB make the check slow enough to be still running when the
    // test looks at it below.
    course.exec(QStringLiteral("UPDATE setup SET value = ? WHERE title = 'FM_PASS'"),
                {hashWithCost(QStringLiteral("kurs2026"), Password::maxPasses, 128 * 1024 * 1024)});
    DialogRecorder dialogs;
    Textbook textbook;
    FormBehaviour::showForm(FRMAutoraize);
    Drive::type(FRMAutoraize, "Edit1", QStringLiteral("admin"));
    Drive::type(FRMAutoraize, "Edit2", QStringLiteral("kurs2026"));

    Drive::click(FRMAutoraize, "BitBtn1");
    bool eventHandled = false;
    // A zero timer fires only from the event loop. Had the click blocked until the hash was done,
    // isChecking() would already be false when the loop gets its turn. The lambda refers to a
    // local, which is fine because the test waits for it here.
    QTimer::singleShot(0, [&] { eventHandled = true; });
    QTRY_VERIFY(eventHandled);

    // The flag may change only when the check has ended, so it must still be false at this point.
    QVERIFY(FRMAutoraize->isChecking());
    QVERIFY(!logout);
    QCOMPARE(Drive::child<QLabel>(FRMAutoraize, "Label3")->text(), QStringLiteral("Проверка пароля…"));
    QVERIFY(!Drive::child<QAbstractButton>(FRMAutoraize, "BitBtn1")->isEnabled());
    // Lets the check finish; then the flag is set and the progress text is taken away again.
    Drive::waitForLoginCheck();
    QVERIFY(logout);
    QVERIFY(Drive::child<QLabel>(FRMAutoraize, "Label3")->text().isEmpty());
}

void TestLogin::eachFailedTryDoublesTheWaitUpToThirtySeconds()
{
    Run run;
    // The wait counts seconds; Drive::logIn makes them short.
    QLabel *wait = Drive::child<QLabel>(FRMAutoraize, "Label3");
    QAbstractButton *ok = Drive::child<QAbstractButton>(FRMAutoraize, "BitBtn1");

    QStringList shown;
    // Seven tries reach the upper limit and go one step past it, to show that the wait stays
    // there.
    for (int attempt = 0; attempt < 7; ++attempt) {
        Drive::logIn(QStringLiteral("admin"), QStringLiteral("wrong"));
        // Read straight after the failure, while the label still shows the full wait.
        shown << wait->text();
        // OK takes no try while the wait runs.
        QVERIFY(!ok->isEnabled());
        // A click on the disabled button must not start a check, or waiting could be skipped by
        // clicking on.
        Drive::click(FRMAutoraize, "BitBtn1");
        QVERIFY(!FRMAutoraize->isChecking());
    }
    // The wait doubles from 1 to 16 seconds; the next step would be 32 and is held at 30, as is
    // the one after it.
    QCOMPARE(shown,
             (QStringList{QStringLiteral("Повторите попытку через 1 с"), QStringLiteral("Повторите попытку через 2 с"),
                          QStringLiteral("Повторите попытку через 4 с"), QStringLiteral("Повторите попытку через 8 с"),
                          QStringLiteral("Повторите попытку через 16 с"), QStringLiteral("Повторите попытку через 30 с"),
                          QStringLiteral("Повторите попытку через 30 с")}));
    // One box for each real try; the clicks made during the waits added none.
    QCOMPARE(run.dialogs.texts(), QStringList(7, failed));

    // A right password still passes after many failures, and the waiting text goes with it.
    Drive::logIn(QStringLiteral("admin"), QStringLiteral("kurs2026"));
    QVERIFY(logout);
    QVERIFY(wait->text().isEmpty());
}

// "Сервис → Выйти из режима администратора" ends the login: the
// administration windows go, the password typed is gone, and
// "Администрирование" asks for the login again.
void TestLogin::leavingAdministrationAsksForTheLoginAgain()
{
    Run run;
    FRMMain->show();
    auto *leave = FRMMain->findChild<QAction *>(QStringLiteral("N13"));
    QVERIFY(leave);
    QCOMPARE(leave->text(), QStringLiteral("Выйти из режима администратора"));
    // There is nothing to leave before a login, so the menu entry is disabled until one passes.
    QVERIFY(!leave->isEnabled());

    Drive::logIn(QStringLiteral("admin"), QStringLiteral("kurs2026"));
    QVERIFY(leave->isEnabled());
    // Closed so that the later check for the login window shows it was opened anew.
    FRMAutoraize->close();
    Drive::click(FRMMain, "BitBtn4");
    Drive::click(FRMMain, "BitBtn7");
    QVERIFY(FRMAdmin->isVisible());
    QVERIFY(FRMSetup->isVisible());

    leave->trigger();

    // Leaving clears the flag, disables its own menu entry and hides both windows, in one step.
    QVERIFY(!logout);
    QVERIFY(!leave->isEnabled());
    QVERIFY(!FRMAdmin->isVisible());
    QVERIFY(!FRMSetup->isVisible());
    Drive::click(FRMMain, "BitBtn4");
    QVERIFY(FRMAutoraize->isVisible());
    QVERIFY(!FRMAdmin->isVisible());
    // The next person finds the login but not the password, nor the old
    // "logged in".
    QCOMPARE(Drive::text(FRMAutoraize, "Edit1"), QStringLiteral("admin"));
    QCOMPARE(Drive::text(FRMAutoraize, "Edit2"), QString());
    QCOMPARE(saidInWindow(), QString());
    // Pressed with the box as it was left, empty: this must fail, which shows that the old
    // password is not remembered elsewhere.
    Drive::click(FRMAutoraize, "BitBtn1");
    Drive::waitForLoginCheck();
    QVERIFY(!logout);
    QCOMPARE(run.dialogs.texts(), QStringList{failed});
}

// A title typed in the topics editor and not yet posted: leaving asks; No
// keeps everything, Yes cancels the change and leaves.
void TestLogin::leavingWithATopicBeingEditedAsksFirst_data()
{
    QTest::addColumn<bool>("yes");
    QTest::newRow("no") << false;
    QTest::newRow("yes") << true;
}

void TestLogin::leavingWithATopicBeingEditedAsksFirst()
{
    QFETCH(bool, yes);
    Run run;
    FRMMain->show();
    Drive::logIn(QStringLiteral("admin"), QStringLiteral("kurs2026"));
    Drive::openTopicsEditor("BitBtn1");
    // The table before the edit, kept to show later that nothing was written.
    const QStringList before = run.course.allFiles();
    Drive::clickRow(Drive::topicsList(), 1);
    Drive::typeIntoCell(Drive::topicsList(), QStringLiteral("Чужая правка"));
    // The answer is prepared before leaving, because the question comes up inside trigger(), which
    // returns only after it has been answered.
    run.dialogs.answer(yes ? MessageDlg::Yes : MessageDlg::No);
    auto *leave = FRMMain->findChild<QAction *>(QStringLiteral("N13"));
    QVERIFY(leave);

    leave->trigger();

    QCOMPARE(run.dialogs.texts(), QStringList{leaveEdit});
    // With No the login and both windows stay; with Yes the three are gone together.
    QCOMPARE(logout, !yes);
    QCOMPARE(FRMModifi->isVisible(), !yes);
    QCOMPARE(FRMAdmin->isVisible(), !yes);
    // After No the edit is still open, so the checks below apply only to Yes.
    if (!yes)
        return;
    // The change is gone: the reader's list moving on posts nothing.
    QTest::keyClick(Drive::child<DBGrid>(FRMMain, "DBGrid1"), Qt::Key_Down);
    // Two places are checked: the database is unchanged, and the list in the editor no longer
    // shows the typed title.
    QCOMPARE(run.course.allFiles(), before);
    QVERIFY(!Drive::rows(Drive::topicsList()).contains(QStringLiteral("Чужая правка")));
}

// OK pressed again just before leaving: the check still running when the
// administrator leaves does not log the next person in.
void TestLogin::checkUnderWayWhenLeavingLogsNobodyIn()
{
    CourseDir course;
    // The same slow hash as in checkRunsOffTheWindowsThread(), so that there is time to leave
    // while the check is running.
    course.exec(QStringLiteral("UPDATE setup SET value = ? WHERE title = 'FM_PASS'"),
                {hashWithCost(QStringLiteral("kurs2026"), Password::maxPasses, 128 * 1024 * 1024)});
    DialogRecorder dialogs;
    Textbook textbook;
    FRMMain->show();
    Drive::logIn(QStringLiteral("admin"), QStringLiteral("kurs2026"));
    QVERIFY(logout);
    auto *leave = FRMMain->findChild<QAction *>(QStringLiteral("N13"));
    QVERIFY(leave);

    Drive::click(FRMAutoraize, "BitBtn1");
    // Guards the test itself: with a check that had already ended, the rest would pass without
    // testing anything.
    QVERIFY(FRMAutoraize->isChecking());
    leave->trigger();
    // The late result has to arrive first; only then does a false flag show that it was ignored.
    Drive::waitForLoginCheck();

    QVERIFY(!logout);
    QVERIFY(!leave->isEnabled());
    QVERIFY(!FRMAutoraize->isVisible());
    QCOMPARE(saidInWindow(), QString());
    // The dropped check must not leave OK disabled, or the next person could not log in.
    QVERIFY(Drive::child<QAbstractButton>(FRMAutoraize, "BitBtn1")->isEnabled());
}

// Unlike the installation test, this one shows widgets in its own process and needs a full
// application object.
QTEST_MAIN(TestLogin)
#include "tst_login.moc"
