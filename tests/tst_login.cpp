#include "admin/admin.h"
#include "admin/autoraize.h"
#include "admin/setup.h"
#include "admin/flags.h"
#include "controls/form.h"
#include "reader/main.h"
#include "support/drive.h"
#include "support/fixture.h"

#include <QtTest>

namespace {

const QString failed = QStringLiteral("Неверный логин или пароль");

} // namespace

class TestLogin : public QObject
{
    Q_OBJECT

private slots:
    void checksLoginAndPassword_data();
    void checksLoginAndPassword();
    void enterInEitherBoxRunsTheCheck_data();
    void enterInEitherBoxRunsTheCheck();
    void laterFailureKeepsTheLogin();
    void exitHidesAndBoxesKeepTheirText();
    void loginOpensBothAdministrationWindowsForTheRun();
    void plainStoredPasswordIsHashedAtTheFirstLogin();
    void passwordBoxesShowStars();
};

void TestLogin::checksLoginAndPassword_data()
{
    QTest::addColumn<QString>("login");
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("passes");
    QTest::newRow("right") << "admin" << "kurs2026" << true;
    QTest::newRow("login in other letter case") << "Admin" << "kurs2026" << false;
    QTest::newRow("password in other letter case") << "admin" << "KURS2026" << false;
    QTest::newRow("wrong password") << "admin" << "kurs2025" << false;
    QTest::newRow("wrong login") << "root" << "kurs2026" << false;
    QTest::newRow("login with a space") << "admin " << "kurs2026" << false;
    QTest::newRow("empty") << "" << "" << false;
    QTest::newRow("stored hash as password")
        << "admin" << "$argon2id$v=19$m=65536,t=2,p=1$9GmnmWNbLXZVTGWoCA1EVw$R75M+iPYvIb16BA5CrDlYQv8WQh0EuqDkTGm2Hqr9LY" << false;
}

void TestLogin::checksLoginAndPassword()
{
    QFETCH(QString, login);
    QFETCH(QString, password);
    QFETCH(bool, passes);
    Run run;
    DialogRecorder &dialogs = run.dialogs;

    Drive::logIn(login, password);

    QCOMPARE(logout, passes);
    QCOMPARE(dialogs.texts(), passes ? QStringList() : QStringList{failed});
    if (!passes)
        QCOMPARE(dialogs.shown().constFirst().kind, MessageDlg::Error);
    QVERIFY(FRMAutoraize->isVisible());
}

void TestLogin::enterInEitherBoxRunsTheCheck_data()
{
    QTest::addColumn<QByteArray>("box");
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
    QVERIFY(!logout);

    QTest::keyClick(Drive::child<QLineEdit>(FRMAutoraize, box.constData()), Qt::Key_Return);

    QVERIFY(logout);
    QVERIFY(dialogs.shown().isEmpty());
}

void TestLogin::laterFailureKeepsTheLogin()
{
    Run run;
    DialogRecorder &dialogs = run.dialogs;
    Drive::logIn(QStringLiteral("admin"), QStringLiteral("kurs2026"));
    QVERIFY(logout);

    Drive::click(FRMAutoraize, "BitBtn1");
    Drive::logIn(QStringLiteral("admin"), QStringLiteral("wrong"));

    QVERIFY(logout);
    QCOMPARE(dialogs.texts(), QStringList{failed});
}

void TestLogin::exitHidesAndBoxesKeepTheirText()
{
    Run run;
    Drive::logIn(QStringLiteral("admin"), QStringLiteral("wrong"));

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

    Drive::click(FRMMain, "BitBtn4");
    QVERIFY(FRMAutoraize->isVisible());
    QVERIFY(!FRMAdmin->isVisible());
    Drive::logIn(QStringLiteral("admin"), QStringLiteral("wrong"));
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
    QCOMPARE(dialogs.texts(), QStringList{failed});
}

void TestLogin::plainStoredPasswordIsHashedAtTheFirstLogin()
{
    CourseDir course;
    course.exec(QStringLiteral("UPDATE setup SET value = 'plain pass' WHERE title = 'FM_PASS'"));
    DialogRecorder dialogs;
    Textbook textbook;

    Drive::logIn(QStringLiteral("admin"), QStringLiteral("wrong"));
    QCOMPARE(course.scalar(QStringLiteral("SELECT value FROM setup WHERE title = 'FM_PASS'")), QStringLiteral("plain pass"));

    Drive::logIn(QStringLiteral("admin"), QStringLiteral("plain pass"));
    QVERIFY(logout);
    const QString stored = course.scalar(QStringLiteral("SELECT value FROM setup WHERE title = 'FM_PASS'"));
    QVERIFY2(stored.startsWith(QStringLiteral("$argon2id$")), qPrintable(stored));

    // The same password still opens the administration side.
    logout = false;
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

    QCOMPARE(Drive::child<QLineEdit>(FRMAutoraize, "Edit2")->displayText(), QStringLiteral("*******"));
    QCOMPARE(Drive::child<QLineEdit>(FRMSetup, "Edit3")->displayText(), QStringLiteral("***"));
    QCOMPARE(Drive::child<QLineEdit>(FRMSetup, "Edit4")->displayText(), QStringLiteral("****"));
}

QTEST_MAIN(TestLogin)
#include "tst_login.moc"
