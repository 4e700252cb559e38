/*
 * Works the settings window as a person would, typing into its boxes and clicking its buttons, and
 * then checks the database, the messages shown and the rest of the program. A test needs a copy of
 * the course first and the running program on top of it, and opens the window last, since the
 * boxes are filled when it is shown. Run supplies the course and the message recorder together;
 * tests that must change the database before the program starts build the parts themselves in that
 * order. Stored values are read by SQL and not through the window, so a wrong display can't hide a
 * wrong save.
 */
#include "admin/autoraize.h"
#include "admin/flags.h"
#include "admin/setup.h"
#include "controls/form.h"
#include "controls/stylemanager.h"
#include "reader/main.h"
#include "reader/oprog.h"

#include "support/drive.h"
#include "support/fixture.h"

#include <QComboBox>
#include <QLabel>
#include <QtTest>

namespace {

// The message after a successful save. Comparing the whole list of messages with this one also
// shows that no error box appeared.
const QString saved = QStringLiteral("Данные успешно сохранены!");

QString stored(const CourseDir &course, const QString &key)
{
    return course.scalar(QStringLiteral("SELECT value FROM setup WHERE title = ?"), {key});
}

// One line per setting, so a test can compare the whole table before and after. A NULL value reads
// as empty here, so the two can't be told apart by this list.
QStringList allSettings(const CourseDir &course)
{
    return course.column(QStringLiteral("SELECT title || '=' || coalesce(value, '') FROM setup ORDER BY id"));
}

QComboBox *styleList()
{
    return Drive::child<QComboBox>(FRMSetup, "ComboBox1");
}

// Picks a look the way a person does: types its name over the list's text.
void chooseStyle(const QString &name)
{
    // Real key presses are sent, so the list handles the name as it would a user's typing. With an
    // empty name only the Delete takes effect and the box stays blank.
    QLineEdit *edit = styleList()->lineEdit();
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Delete);
    Drive::typeText(edit, name);
}

void save()
{
    Drive::click(FRMSetup, "BitBtn1");
}

// Despite its name, the global logout is true here after an accepted login. It is cleared first so
// that an earlier success can't count for this attempt.
bool logsIn(const QString &login, const QString &password)
{
    logout = false;
    Drive::logIn(login, password);
    return logout;
}

QString aboutLabel(const char *name)
{
    return Drive::child<QLabel>(FRMOProg, name)->text();
}

} // namespace

// Each test starts its own course and program, so no test relies on settings another one saved.
class TestSettingsWindow : public QObject
{
    Q_OBJECT

private slots:
    void opensWithTheStoredSettings();
    void saveAtOnceWritesEverythingBackUnchanged();
    void longValuesAreSavedWhole_data();
    void longValuesAreSavedWhole();
    void savesEachBoxUnderItsKey_data();
    void savesEachBoxUnderItsKey();
    void styleListOpensOnTheStoredStyle_data();
    void styleListOpensOnTheStoredStyle();
    void erasedStyleStoresAnEmptyName();
    void newPasswordIsHashedAndReplacesTheOld();
    void emptyPasswordLeavesTheStoredOne();
    void differingRepeatRefusesTheSave_data();
    void differingRepeatRefusesTheSave();
    void saveAppliesStyleCaptionAndAboutTexts();
    void databaseErrorSavesNothing();
    void exitSavesNothing();
};

void TestSettingsWindow::opensWithTheStoredSettings()
{
    Run run;
    FormBehaviour::showForm(FRMSetup);

    QCOMPARE(Drive::text(FRMSetup, "Edit1"), stored(run.course, QStringLiteral("FM_TITLE")));
    QCOMPARE(Drive::text(FRMSetup, "Edit2"), QStringLiteral("admin"));
    // Both password boxes open empty though a password is stored. Its hash is not shown, and
    // emptyPasswordLeavesTheStoredOne relies on empty meaning "leave it as it is".
    QCOMPARE(Drive::text(FRMSetup, "Edit3"), QString());
    QCOMPARE(Drive::text(FRMSetup, "Edit4"), QString());
    QCOMPARE(Drive::child<QLineEdit>(FRMSetup, "Edit3")->echoMode(), QLineEdit::Password);
    QCOMPARE(Drive::child<QLineEdit>(FRMSetup, "Edit4")->echoMode(), QLineEdit::Password);
    QCOMPARE(styleList()->currentText(), QStringLiteral("Aqua Light Slate"));
    QCOMPARE(Drive::text(FRMSetup, "Edit5"), QStringLiteral("Электронное учебное пособие"));
    QCOMPARE(Drive::text(FRMSetup, "Edit6"), QStringLiteral("Основы программирования на C++"));
    QCOMPARE(Drive::text(FRMSetup, "Edit7"), QStringLiteral("Иванова Мария Петровна"));
    QCOMPARE(Drive::text(FRMSetup, "Edit8"), QStringLiteral("2026"));
    // The number of styles offered; adding or removing one means changing it here too.
    QCOMPARE(styleList()->count(), 39);
    QVERIFY(run.dialogs.shown().isEmpty());
}

void TestSettingsWindow::saveAtOnceWritesEverythingBackUnchanged()
{
    Run run;
    const QStringList before = allSettings(run.course);
    FormBehaviour::showForm(FRMSetup);

    save();

    // The comparison includes the password's hash and the style, so an untouched window must write
    // neither of them differently.
    QCOMPARE(allSettings(run.course), before);
    QCOMPARE(run.dialogs.texts(), QStringList{saved});
    QCOMPARE(run.dialogs.shown().constFirst().kind, MessageDlg::Information);
    // Saving leaves the window open; closing it is a separate step.
    QVERIFY(FRMSetup->isVisible());
}

void TestSettingsWindow::longValuesAreSavedWhole_data()
{
    QTest::addColumn<int>("length");
    QTest::addColumn<QString>("added");
    // Longer than a text box holds by default.
    QTest::newRow("40,000 characters, one added to the title") << 40000 << QStringLiteral("!");
    // Longer than even the limit this window sets for its boxes, so the box can't hold the whole
    // text. The save must then keep the stored value and not write back the part that fitted.
    QTest::newRow("longer than a box holds, left alone") << TFRMSetup::boxLength + 1000 << QString();
}

// Stored texts longer than usual: a save keeps every character, also of the
// boxes no one touched, and adds what was typed.
void TestSettingsWindow::longValuesAreSavedWhole()
{
    QFETCH(int, length);
    QFETCH(QString, added);
    CourseDir course;
    // Every setting but the password and the style gets the long text, so the boxes that no one
    // touches are put to the test along with the title.
    course.exec(QStringLiteral("UPDATE setup SET value = ? WHERE title NOT IN ('FM_PASS', 'FM_STYLE')"), {QString(length, QChar(u'ж'))});
    QStringList expected = allSettings(course);
    for (QString &row : expected)
        if (row.startsWith(QStringLiteral("FM_TITLE=")))
            row += added;
    DialogRecorder dialogs;
    Textbook textbook;
    // Drops whatever was recorded while the program started, so the list below holds the messages
    // of the save alone.
    dialogs.clear();
    FormBehaviour::showForm(FRMSetup);

    QLineEdit *title = Drive::child<QLineEdit>(FRMSetup, "Edit1");
    title->setFocus();
    // Puts the cursor behind the last character and clears a selection, so that the typed text is
    // added and doesn't replace the title. In the second row nothing is typed at all.
    QTest::keyClick(title, Qt::Key_End);
    Drive::typeText(title, added);
    save();

    QCOMPARE(dialogs.texts(), QStringList{saved});
    QVERIFY(allSettings(course) == expected); // too long to print
}

// Ties each box to the key it is stored under. The login and the year may be saved empty, and a
// value that looks like SQL must be stored as text.
void TestSettingsWindow::savesEachBoxUnderItsKey_data()
{
    QTest::addColumn<QByteArray>("box");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    QTest::newRow("title") << QByteArray("Edit1") << "FM_TITLE"
                           << "Учебник по алгоритмам";
    QTest::newRow("login") << QByteArray("Edit2") << "FM_LOGIN"
                           << "teacher";
    QTest::newRow("empty login") << QByteArray("Edit2") << "FM_LOGIN"
                                 << "";
    QTest::newRow("program name") << QByteArray("Edit5") << "FM_NAME_PROG"
                                  << "Пособие";
    QTest::newRow("topic") << QByteArray("Edit6") << "FM_NAME_PR"
                           << "Алгоритмы и структуры данных, часть вторая";
    // The key is spelled FM_AUHOR in the table as well; with the usual spelling no row would be
    // found.
    QTest::newRow("author") << QByteArray("Edit7") << "FM_AUHOR"
                            << "Петров П. П.";
    QTest::newRow("empty year") << QByteArray("Edit8") << "FM_YEAR"
                                << "";
    QTest::newRow("quotes and semicolon") << QByteArray("Edit1") << "FM_TITLE"
                                          << "'); DROP TABLE setup; --";
}

void TestSettingsWindow::savesEachBoxUnderItsKey()
{
    QFETCH(QByteArray, box);
    QFETCH(QString, key);
    QFETCH(QString, value);
    Run run;
    QStringList expected = allSettings(run.course);
    // The equals sign belongs to the comparison: without it FM_NAME_PR would also match the row of
    // FM_NAME_PROG. Only one line is changed, so a box saved under the wrong key makes two lines
    // differ.
    for (QString &row : expected)
        if (row.startsWith(key + QLatin1Char('=')))
            row = key + QLatin1Char('=') + value;
    FormBehaviour::showForm(FRMSetup);

    Drive::type(FRMSetup, box.constData(), value);
    save();

    QCOMPARE(allSettings(run.course), expected);
    QCOMPARE(run.dialogs.texts(), QStringList{saved});
}

// The stored name is matched without regard to letter case, but spaces count. A name that matches
// nothing, or an empty one, opens the list on its first entry, Amakrits. Windows is the exception:
// it is a valid look and is kept although the list doesn't offer it.
void TestSettingsWindow::styleListOpensOnTheStoredStyle_data()
{
    QTest::addColumn<QString>("storedStyle");
    QTest::addColumn<QString>("listed");
    QTest::newRow("listed name") << "Carbon"
                                 << "Carbon";
    QTest::newRow("other letter case") << "carbon"
                                       << "Carbon";
    QTest::newRow("last of the list") << "Windows10 SlateGray"
                                      << "Windows10 SlateGray";
    QTest::newRow("unknown name") << "Нет такого стиля"
                                  << "Amakrits";
    QTest::newRow("other spaces") << "TabletLight"
                                  << "Amakrits";
    QTest::newRow("plain system look, kept though not listed") << "Windows"
                                                               << "Windows";
    QTest::newRow("empty") << ""
                           << "Amakrits";
}

// Saving other settings keeps the user's style (the first entry when the
// stored name is no look at all).
void TestSettingsWindow::styleListOpensOnTheStoredStyle()
{
    QFETCH(QString, storedStyle);
    QFETCH(QString, listed);
    CourseDir course;
    // Written before the program starts, because the stored style is also the one the program has
    // to come up with.
    course.exec(QStringLiteral("UPDATE setup SET value = ? WHERE title = 'FM_STYLE'"), {storedStyle});
    DialogRecorder dialogs;
    Textbook textbook;
    FormBehaviour::showForm(FRMSetup);
    QCOMPARE(styleList()->currentText(), listed);

    // Only the year is changed, yet the save writes the style box too. What the list shows on
    // opening is therefore what gets stored: carbon becomes Carbon, and an unknown name becomes
    // Amakrits.
    Drive::type(FRMSetup, "Edit8", QStringLiteral("2027"));
    save();

    QCOMPARE(stored(course, QStringLiteral("FM_STYLE")), listed);
    QCOMPARE(stored(course, QStringLiteral("FM_YEAR")), QStringLiteral("2027"));
    QCOMPARE(StyleManager::activeStyle(), listed);
}

void TestSettingsWindow::erasedStyleStoresAnEmptyName()
{
    Run run;
    FormBehaviour::showForm(FRMSetup);

    chooseStyle(QString());
    save();

    QCOMPARE(stored(run.course, QStringLiteral("FM_STYLE")), QString());
    // The order shows the steps: the settings are saved and reported first, and then applying the
    // empty style fails. The second message doesn't take the save back.
    QCOMPARE(run.dialogs.texts(), (QStringList{saved, QStringLiteral("Style '' not found")}));
}

void TestSettingsWindow::newPasswordIsHashedAndReplacesTheOld()
{
    Run run;
    FormBehaviour::showForm(FRMSetup);

    Drive::type(FRMSetup, "Edit3", QStringLiteral("новый пароль 1"));
    Drive::type(FRMSetup, "Edit4", QStringLiteral("новый пароль 1"));
    save();

    const QString hash = stored(run.course, QStringLiteral("FM_PASS"));
    QVERIFY(!hash.contains(QStringLiteral("новый")));
    QVERIFY(hash.startsWith(QStringLiteral("$argon2id$")));
    QCOMPARE(run.dialogs.texts(), QStringList{saved});
    QVERIFY(logsIn(QStringLiteral("admin"), QStringLiteral("новый пароль 1")));
    // The old password must stop working, or the new one would merely have been added beside it.
    QVERIFY(!logsIn(QStringLiteral("admin"), QStringLiteral("kurs2026")));

    // Opened again, the window shows no password and a save keeps the new one.
    FRMSetup->close();
    FormBehaviour::showForm(FRMSetup);
    QCOMPARE(Drive::text(FRMSetup, "Edit3"), QString());
    save();
    // The hash is salted, so even hashing the same password again would give another text. An
    // equal text proves that this save left the password alone.
    QCOMPARE(stored(run.course, QStringLiteral("FM_PASS")), hash);
}

void TestSettingsWindow::emptyPasswordLeavesTheStoredOne()
{
    Run run;
    const QString before = stored(run.course, QStringLiteral("FM_PASS"));
    FormBehaviour::showForm(FRMSetup);

    // Changing the login alone must keep the password, so below the old password works with
    // teacher and no longer with admin.
    Drive::type(FRMSetup, "Edit2", QStringLiteral("teacher"));
    save();

    QCOMPARE(stored(run.course, QStringLiteral("FM_PASS")), before);
    QVERIFY(logsIn(QStringLiteral("teacher"), QStringLiteral("kurs2026")));
    QVERIFY(!logsIn(QStringLiteral("admin"), QStringLiteral("kurs2026")));
}

void TestSettingsWindow::differingRepeatRefusesTheSave_data()
{
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("repeat");
    QTest::newRow("different") << "secret1"
                               << "secret2";
    QTest::newRow("repeat empty") << "secret1"
                                  << "";
    // An empty first box normally means "keep the password", but with something in the repeat it
    // counts as a mismatch.
    QTest::newRow("only the repeat") << ""
                                     << "secret1";
    QTest::newRow("letter case") << "Secret"
                                 << "secret";
}

void TestSettingsWindow::differingRepeatRefusesTheSave()
{
    QFETCH(QString, password);
    QFETCH(QString, repeat);
    Run run;
    const QStringList before = allSettings(run.course);
    FormBehaviour::showForm(FRMSetup);

    // The title is changed as well, to show that the mismatch stops the whole save and not just
    // the password.
    Drive::type(FRMSetup, "Edit1", QStringLiteral("Новое название"));
    Drive::type(FRMSetup, "Edit3", password);
    Drive::type(FRMSetup, "Edit4", repeat);
    save();

    QCOMPARE(allSettings(run.course), before);
    QCOMPARE(run.dialogs.shown().size(), 1);
    QCOMPARE(run.dialogs.shown().constFirst().kind, MessageDlg::Error);
    QVERIFY(run.dialogs.texts().constFirst().contains(QStringLiteral("не совпадают")));
    // Nothing may be applied to the running program either: the main window keeps its old caption.
    QVERIFY(FRMMain->windowTitle() != QStringLiteral("Новое название"));
    // The boxes keep what was typed, so the user can correct the repeat.
    QCOMPARE(Drive::text(FRMSetup, "Edit1"), QStringLiteral("Новое название"));
}

void TestSettingsWindow::saveAppliesStyleCaptionAndAboutTexts()
{
    CourseDir course;
    // Stays null until the program has started, so that the responder below leaves out messages
    // shown during the start.
    Textbook *textbook = nullptr;
    QString styleAtMessage;
    QStringList shown;
    MessageDlg::setResponder([&](const MessageDlg::Shown &box) {
        if (textbook)
            shown << box.text;
        // Notes the style in force at the moment a message is up. The last message is the one
        // about the save, so after save() this tells whether the new style was already applied by
        // then.
        styleAtMessage = StyleManager::activeStyle();
        return MessageDlg::Ok;
    });
    Textbook run;
    textbook = &run;
    const QString before = StyleManager::activeStyle();
    QCOMPARE(before, QStringLiteral("Aqua Light Slate"));
    FRMMain->show();
    FormBehaviour::showForm(FRMSetup);

    Drive::type(FRMSetup, "Edit1", QStringLiteral("Новый учебник"));
    // Typed in small letters on purpose; below, the stored and the active name must both be the
    // list's own spelling, Carbon.
    chooseStyle(QStringLiteral("carbon"));
    Drive::type(FRMSetup, "Edit5", QStringLiteral("Программа"));
    Drive::type(FRMSetup, "Edit6", QStringLiteral("Тема"));
    Drive::type(FRMSetup, "Edit7", QStringLiteral("Автор"));
    Drive::type(FRMSetup, "Edit8", QStringLiteral("2030"));
    save();
    // The responder refers to local variables of this test, so it is taken out before they go out
    // of scope.
    MessageDlg::setResponder({});

    QCOMPARE(shown, QStringList{saved});
    // The style is applied only after the message is dismissed.
    QCOMPARE(styleAtMessage, before);
    QCOMPARE(stored(course, QStringLiteral("FM_STYLE")), QStringLiteral("Carbon"));
    QCOMPARE(StyleManager::activeStyle(), QStringLiteral("Carbon"));
    // The caption changes at once, without a restart.
    QCOMPARE(FRMMain->windowTitle(), QStringLiteral("Новый учебник"));
    // The about window takes the texts whether it is open or not.
    QVERIFY(!FRMOProg->isVisible());
    QCOMPARE(aboutLabel("Label1"), QStringLiteral("Программа"));
    QCOMPARE(aboutLabel("Label3"), QStringLiteral("Тема"));
    QCOMPARE(aboutLabel("Label11"), QStringLiteral("Автор"));
    QCOMPARE(aboutLabel("Label7"), QStringLiteral("2030"));
}

// A write refused halfway through the save takes back the writes before it.
void TestSettingsWindow::databaseErrorSavesNothing()
{
    CourseDir course;
    // Refuses the topic alone. The title, the program name and the author are changed too, and
    // whichever of them is written before the topic must be undone with it.
    course.exec(QStringLiteral("CREATE TRIGGER refuse BEFORE UPDATE ON setup WHEN new.title = 'FM_NAME_PR' "
                               "BEGIN SELECT RAISE(ABORT, 'тема защищена от записи'); END"));
    const QStringList before = allSettings(course);
    DialogRecorder dialogs;
    Textbook textbook;
    dialogs.clear();
    FormBehaviour::showForm(FRMSetup);

    Drive::type(FRMSetup, "Edit1", QStringLiteral("Новый учебник"));
    Drive::type(FRMSetup, "Edit5", QStringLiteral("Программа"));
    Drive::type(FRMSetup, "Edit6", QStringLiteral("Тема"));
    Drive::type(FRMSetup, "Edit7", QStringLiteral("Автор"));
    save();

    QCOMPARE(allSettings(course), before);
    QCOMPARE(dialogs.shown().size(), 1);
    QCOMPARE(dialogs.shown().constFirst().kind, MessageDlg::Error);
    // The window puts its own words in front of the database's message, so the user learns both
    // that nothing was saved and why.
    QVERIFY2(dialogs.texts().constFirst().startsWith(QStringLiteral("Настройки не сохранены: ADOQSetup: ")),
             qPrintable(dialogs.texts().constFirst()));
    QVERIFY(dialogs.texts().constFirst().contains(QStringLiteral("тема защищена от записи")));
    QVERIFY(!dialogs.texts().contains(saved));
    // The new caption must wait for a save that succeeded, or the window would show a title the
    // database doesn't hold.
    QVERIFY(FRMMain->windowTitle() != QStringLiteral("Новый учебник"));
}

void TestSettingsWindow::exitSavesNothing()
{
    Run run;
    const QStringList before = allSettings(run.course);
    FormBehaviour::showForm(FRMSetup);

    Drive::type(FRMSetup, "Edit1", QStringLiteral("Новое название"));
    // The second button leaves without saving and, as the empty message list below shows, without
    // asking.
    Drive::click(FRMSetup, "BitBtn2");

    QVERIFY(!FRMSetup->isVisible());
    QCOMPARE(allSettings(run.course), before);
    QVERIFY(run.dialogs.shown().isEmpty());
    // Shown again, the boxes are filled from the stored settings.
    FormBehaviour::showForm(FRMSetup);
    // The window is the same object as before, so without a fresh fill it would still show the
    // title typed and given up.
    QCOMPARE(Drive::text(FRMSetup, "Edit1"), stored(run.course, QStringLiteral("FM_TITLE")));
}

// Unlike the suites that work on data alone, this one shows real widgets and needs the full
// application object.
QTEST_MAIN(TestSettingsWindow)
#include "tst_settingswindow.moc"
