// The administrator's password is stored only as an Argon2id hash and is
// never written to a log, a message box or a window's text; a database with
// no password row lets no one in.
#include "admin/autoraize.h"
#include "admin/flags.h"
#include "admin/setup.h"
#include "controls/form.h"
#include "data/dm.h"
#include "data/settings.h"

#include "support/drive.h"
#include "support/fixture.h"

#include <QDirIterator>
#include <QLineEdit>
#include <QMutex>
#include <QtTest>

namespace {

const QString oldPassword = QStringLiteral("kurs2026");
const QString secret = QStringLiteral("Тайна-7f3q-Secret");

// Everything the program sends to Qt's log while it lives.
class LogCapture
{
public:
    LogCapture()
    {
        s_lines = &m_lines;
        m_previous = qInstallMessageHandler(&LogCapture::handle);
    }
    ~LogCapture()
    {
        qInstallMessageHandler(m_previous);
        s_lines = nullptr;
    }
    QStringList lines() const
    {
        QMutexLocker lock(&s_mutex);
        return m_lines;
    }

private:
    static void handle(QtMsgType, const QMessageLogContext &, const QString &message)
    {
        QMutexLocker lock(&s_mutex);
        if (s_lines)
            s_lines->append(message);
    }
    static inline QMutex s_mutex;
    static inline QStringList *s_lines = nullptr;
    QStringList m_lines;
    QtMessageHandler m_previous;
};

// Every file in the course directory (the database and any journal beside
// it) holds none of the texts, in UTF-8 or UTF-16.
QString fileHolding(const CourseDir &course, const QStringList &texts)
{
    QDirIterator files(course.path(), QDir::Files | QDir::Hidden);
    while (files.hasNext()) {
        QFile file(files.next());
        if (!file.open(QIODevice::ReadOnly))
            return file.fileName() + QStringLiteral(" (unreadable)");
        const QByteArray bytes = file.readAll();
        for (const QString &text : texts) {
            const QByteArray utf16(reinterpret_cast<const char *>(text.utf16()), text.size() * 2);
            if (bytes.contains(text.toUtf8()) || bytes.contains(utf16))
                return file.fileName();
        }
    }
    return {};
}

void saveSettingsWithPassword(const QString &password, const QString &repeat)
{
    FormBehaviour::showForm(FRMSetup);
    Drive::type(FRMSetup, "Edit3", password);
    Drive::type(FRMSetup, "Edit4", repeat);
    Drive::click(FRMSetup, "BitBtn1");
}

} // namespace

class TestSecrets : public QObject
{
    Q_OBJECT

private slots:
    void savedPasswordIsOnlyAnArgon2idHash();
    void passwordNeverReachesALogABoxOrAWindow();
    void noPasswordRowLetsNoOneIn_data();
    void noPasswordRowLetsNoOneIn();
};

void TestSecrets::savedPasswordIsOnlyAnArgon2idHash()
{
    Run run;
    logout = true;
    saveSettingsWithPassword(secret, secret);
    QCOMPARE(run.dialogs.texts().value(0), QStringLiteral("Данные успешно сохранены!"));

    const QString stored = run.course.scalar(QStringLiteral("SELECT value FROM setup WHERE title = 'FM_PASS'"));
    QVERIFY2(stored.startsWith(QStringLiteral("$argon2id$v=19$")), qPrintable(stored));
    QVERIFY(checkAdministrator(*DMDB, QStringLiteral("admin"), secret));
    // Nowhere in the database or beside it, not even in freed pages.
    QCOMPARE(run.course.scalar(QStringLiteral("SELECT count(*) FROM setup WHERE instr(value, ?) > 0"), {secret}), QStringLiteral("0"));
    QCOMPARE(fileHolding(run.course, {secret}), QString());

    // The boxes hide what is typed, and the window never shows a stored password.
    for (const char *box : {"Edit3", "Edit4"})
        QCOMPARE(Drive::child<QLineEdit>(FRMSetup, box)->echoMode(), QLineEdit::Password);
    Drive::click(FRMSetup, "BitBtn2");
    FormBehaviour::showForm(FRMSetup);
    QCOMPARE(Drive::text(FRMSetup, "Edit3"), QString());
    QCOMPARE(Drive::text(FRMSetup, "Edit4"), QString());
    QCOMPARE(Drive::child<QLineEdit>(FRMAutoraize, "Edit2")->echoMode(), QLineEdit::Password);
}

void TestSecrets::passwordNeverReachesALogABoxOrAWindow()
{
    LogCapture log;
    Run run;
    // A failed and a good login, a save refused for its repeat, a good
    // save, a login with the new password, and a save whose password write
    // fails because another program removed the row meanwhile.
    Drive::logIn(QStringLiteral("nobody"), oldPassword);
    QVERIFY(!logout);
    Drive::logIn(QStringLiteral("admin"), oldPassword);
    QVERIFY(logout);
    saveSettingsWithPassword(secret, secret + QLatin1Char('x'));
    saveSettingsWithPassword(secret, secret);
    Drive::click(FRMAutoraize, "BitBtn2");
    Drive::logIn(QStringLiteral("admin"), secret);
    run.course.exec(QStringLiteral("DELETE FROM setup WHERE title = 'FM_PASS'"));
    const QString another = secret + QStringLiteral("-2");
    saveSettingsWithPassword(another, another);

    const QStringList texts = run.dialogs.texts();
    QCOMPARE(texts.size(), 4); // failed login, repeat differs, saved, failed save
    QVERIFY2(texts.at(3).startsWith(QStringLiteral("Настройки не сохранены: ")), qPrintable(texts.at(3)));
    QStringList seen = texts;
    for (const MessageDlg::Shown &box : run.dialogs.shown())
        seen << box.caption;
    seen += log.lines();
    for (QWidget *window : QApplication::topLevelWidgets())
        seen << window->windowTitle();
    for (const QString &password : {oldPassword, secret, another}) {
        for (const QString &text : std::as_const(seen))
            QVERIFY2(!text.contains(password), qPrintable(text));
    }
    QCOMPARE(fileHolding(run.course, {secret, another}), QString());
}

void TestSecrets::noPasswordRowLetsNoOneIn_data()
{
    QTest::addColumn<QString>("removed");
    QTest::newRow("password row") << QStringLiteral("'FM_PASS'");
    QTest::newRow("login and password rows") << QStringLiteral("'FM_LOGIN', 'FM_PASS'");
}

void TestSecrets::noPasswordRowLetsNoOneIn()
{
    QFETCH(QString, removed);
    CourseDir course;
    course.exec(QStringLiteral("DELETE FROM setup WHERE title IN (%1)").arg(removed));
    DialogRecorder dialogs;
    Textbook textbook;
    for (const QString &login : {QStringLiteral("admin"), QString()}) {
        for (const QString &password : {QString(), oldPassword}) {
            Drive::logIn(login, password);
            QVERIFY2(!logout, qPrintable(login + QLatin1Char('/') + password));
        }
    }
}

QTEST_MAIN(TestSecrets)
#include "tst_secrets.moc"
