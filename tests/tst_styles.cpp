// The 39 looks: each applies by name to every window, open or hidden; names
// match ignoring letter case but not spaces; an unknown name keeps the look
// and says so; "Windows" brings back the system look; every text a look draws
// is readable on its background.

#include "admin/setup.h"
#include "controls/stylemanager.h"
#include "data/dm.h"
#include "reader/main.h"
#include "reader/oprog.h"

#include "support/colours.h"
#include "support/fixture.h"

#include <QAction>
#include <QApplication>
#include <QHash>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QTest>
#include <QToolButton>
#include <memory>

namespace {

// A text colour and the background it is drawn on, with where. Alternate
// rows and links in text views are what Qt's views draw from these roles;
// no window of the program shows them yet.
struct TextOnBackground
{
    // Becomes part of the row's name and of the failure message, so a failure tells where the user
    // would see the colours.
    const char *where;
    // The state of the window. The selection is listed for both a focused and an unfocused window
    // because its colours differ between them.
    QPalette::ColorGroup group;
    QPalette::ColorRole text;
    QPalette::ColorRole background;
};

// The rows of textsReachContrast() refer to these by index. A new entry is tested in every look
// without further change.
const TextOnBackground drawnTexts[] = {
    {"labels, menu bar: windowText on window", QPalette::Active, QPalette::WindowText, QPalette::Window},
    {"boxes, grids, selected tab: text on base", QPalette::Active, QPalette::Text, QPalette::Base},
    {"alternate grid rows: text on alternateBase", QPalette::Active, QPalette::Text, QPalette::AlternateBase},
    {"buttons, tabs, header sections: buttonText on button", QPalette::Active, QPalette::ButtonText, QPalette::Button},
    {"tab, header section under the mouse: buttonText on midlight", QPalette::Active, QPalette::ButtonText, QPalette::Midlight},
    {"selection, menu bar item: highlightedText on highlight", QPalette::Active, QPalette::HighlightedText, QPalette::Highlight},
    {"selection in a window without focus: inactive highlightedText on highlight", QPalette::Inactive, QPalette::HighlightedText,
     QPalette::Highlight},
    {"group box titles: link on window", QPalette::Active, QPalette::Link, QPalette::Window},
    {"links in text views: link on base", QPalette::Active, QPalette::Link, QPalette::Base},
    {"visited links in text views: linkVisited on base", QPalette::Active, QPalette::LinkVisited, QPalette::Base},
    {"tool tips: toolTipText on toolTipBase", QPalette::Active, QPalette::ToolTipText, QPalette::ToolTipBase},
};

} // namespace

// A look belongs to the whole application, so it outlives the windows of a test. init() therefore
// goes back to the system look before each test and each row.
class TestStyles : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void namesInListOrder();
    void everyLookAppliesToEveryWindow_data();
    void everyLookAppliesToEveryWindow();
    void looksAreDistinct();
    void textsReachContrast_data();
    void textsReachContrast();
    void coloursFollowNames_data();
    void coloursFollowNames();
    void nameMatching_data();
    void nameMatching();
    void windowsIsThePlainSystemLook();
    void storedLookAppliedAtStartup_data();
    void storedLookAppliedAtStartup();
    void iconsStandOut_data();
    void iconsStandOut();

private:
    // The palette and the style's name as they were before any look was applied; the system look
    // is later compared with them.
    QPalette m_systemPalette;
    QString m_systemStyle;
};

void TestStyles::initTestCase()
{
    // Qt Test calls this once, before the first init(). Taken any later, the values could already
    // be those of a look.
    m_systemPalette = QApplication::palette();
    m_systemStyle = QApplication::style()->name();
}

void TestStyles::init()
{
    // The second argument keeps a failure from opening a message box, which would wait for a
    // click; here a failure fails the test instead.
    QVERIFY(StyleManager::trySetStyle(QStringLiteral("Windows"), false));
}

void TestStyles::cleanupTestCase()
{
    StyleManager::trySetStyle(QStringLiteral("Windows"), false);
}

void TestStyles::namesInListOrder()
{
    const QStringList names = StyleManager::styleNames();
    QCOMPARE(names.size(), 39);
    QCOMPARE(names.first(), QStringLiteral("Amakrits"));
    QCOMPARE(names.at(8), QStringLiteral("Cyan Dusk"));
    QCOMPARE(names.at(30), QStringLiteral("Tablet Light"));
    // A space sorts before any letter, so "Tablet Light" comes before "TabletDark" although L
    // follows D.
    QCOMPARE(names.at(31), QStringLiteral("TabletDark"));
    QCOMPARE(names.at(33), QStringLiteral("Windows10"));
    QCOMPARE(names.last(), QStringLiteral("Windows10 SlateGray"));
    // "Windows" can be applied by name but is not one of the listed looks.
    QVERIFY(!names.contains(QStringLiteral("Windows")));
    QStringList sorted = names;
    // The copy is sorted ignoring letter case. If it equals the original, the list was in that
    // order already.
    std::sort(sorted.begin(), sorted.end(), [](const QString &a, const QString &b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    QCOMPARE(names, sorted);
}

void TestStyles::everyLookAppliesToEveryWindow_data()
{
    QTest::addColumn<QString>("name");
    for (const QString &name : StyleManager::styleNames())
        QTest::newRow(qPrintable(name)) << name;
}

void TestStyles::everyLookAppliesToEveryWindow()
{
    QFETCH(QString, name);
    CourseDir dir;
    DialogRecorder dialogs;
    // Made after the recorder, so a message shown at start-up is recorded instead of waiting for a
    // click.
    Textbook textbook; // applies the stored look at start-up
    // Start-up may have replaced the look init() set, so the system look is applied once more to
    // give each row the same beginning.
    StyleManager::trySetStyle(QStringLiteral("Windows"), false);
    FRMMain->show();
    // The about window is built before the change, the settings window
    // (built at first use) only after it.
    FRMOProg.get();
    // Makes sure the settings window really is the case of a window built later. If something had
    // built it already, that case would go untested.
    QVERIFY(!FRMSetup.isBuilt());

    QVERIFY(StyleManager::trySetStyle(name, true));
    QVERIFY(dialogs.shown().isEmpty());
    QCOMPARE(StyleManager::activeStyle(), name);
    QVERIFY(!qApp->styleSheet().isEmpty());

    const QPalette look = StyleManager::stylePalette(name);
    // The open main window and the hidden windows alike.
    QVERIFY(!FRMOProg->isVisible());
    // Using FRMSetup here is what builds the settings window, now that the look is in place. The
    // label stands for the controls inside a window, which have to get the colours as well as the
    // window itself.
    for (QWidget *widget : {static_cast<QWidget *>(FRMMain), static_cast<QWidget *>(FRMOProg), static_cast<QWidget *>(FRMSetup),
                            static_cast<QWidget *>(FRMOProg->findChild<QLabel *>(QStringLiteral("Label1")))}) {
        // Disabled and unfocused states are compared too, as a palette set for the active state
        // alone would look right only until the window loses focus.
        for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
            for (QPalette::ColorRole role : {QPalette::Window, QPalette::Base, QPalette::Text, QPalette::Highlight})
                QVERIFY2(widget->palette().color(group, role) == look.color(group, role),
                         qPrintable(QStringLiteral("%1 group %2 role %3").arg(widget->objectName()).arg(group).arg(role)));
        }
    }
    // Readable: text on its background, selected text on the selection, and
    // disabled text told apart from enabled text.
    QVERIFY(contrast(look.color(QPalette::Text), look.color(QPalette::Base)) >= 7);
    // Plain text is held to 7:1, WCAG's enhanced level, while selected text needs only the usual
    // 4.5:1.
    QVERIFY(contrast(look.color(QPalette::WindowText), look.color(QPalette::Window)) >= 7);
    QVERIFY(contrast(look.color(QPalette::HighlightedText), look.color(QPalette::Highlight)) >= 4.5);
    QVERIFY(look.color(QPalette::Disabled, QPalette::Text) != look.color(QPalette::Active, QPalette::Text));
    // The selection has to change when the window loses focus, so the user can see which window
    // takes the keys.
    QVERIFY(look.color(QPalette::Inactive, QPalette::Highlight) != look.color(QPalette::Active, QPalette::Highlight));
}

void TestStyles::looksAreDistinct()
{
    // Each look adds one key made of four colours. Two looks that agree in all four give the same
    // key, and the set then has fewer than 39.
    QSet<QString> seen;
    for (const QString &name : StyleManager::styleNames()) {
        const QPalette p = StyleManager::stylePalette(name);
        seen.insert(p.color(QPalette::Window).name() + p.color(QPalette::Base).name() + p.color(QPalette::Highlight).name() +
                    p.color(QPalette::Link).name());
    }
    QCOMPARE(seen.size(), 39);
}

// WCAG's 4.5:1 for normal text, on the palette the program applies (built
// from the shipped :/looks.json, with the colours Qt derives from it).
// Disabled text is exempt.
void TestStyles::textsReachContrast_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("pair"); // index in drawnTexts
    for (const QString &name : StyleManager::styleNames()) {
        // One row for each look and pair: 39 looks by 11 pairs make 429, so a failure names both
        // the look and the place.
        for (int pair = 0; pair < int(std::size(drawnTexts)); ++pair)
            QTest::addRow("%s: %s", qPrintable(name), drawnTexts[pair].where) << name << pair;
    }
}

void TestStyles::textsReachContrast()
{
    QFETCH(QString, name);
    QFETCH(int, pair);
    const TextOnBackground &drawn = drawnTexts[pair];
    const QPalette look = StyleManager::stylePalette(name);
    const QColor text = look.color(drawn.group, drawn.text);
    const QColor background = look.color(drawn.group, drawn.background);
    const double ratio = contrast(text, background);
    // The message rounds to two decimals but the check does not: a ratio of 4.496 fails although
    // it is printed as 4.50.
    QVERIFY2(ratio >= 4.5,
             qPrintable(QStringLiteral("%1, %2: %3 on %4 is %5:1")
                            .arg(name, QString::fromLatin1(drawn.where), text.name(), background.name())
                            .arg(ratio, 0, 'f', 2)));
}

void TestStyles::coloursFollowNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("dark");
    // The range applies to the links as well as the highlight. Looks whose names promise no colour
    // have -1 and are checked for light or dark only.
    QTest::addColumn<int>("accentHueFrom"); // hue range of the highlight; -1 for any
    QTest::addColumn<int>("accentHueTo");
    QTest::newRow("Cyan Dusk") << QStringLiteral("Cyan Dusk") << true << 175 << 200;
    QTest::newRow("Cyan Night") << QStringLiteral("Cyan Night") << true << 175 << 200;
    QTest::newRow("Windows10 Green") << QStringLiteral("Windows10 Green") << false << 100 << 160;
    QTest::newRow("Metropolis UI Green") << QStringLiteral("Metropolis UI Green") << true << 100 << 160;
    QTest::newRow("Ruby Graphite") << QStringLiteral("Ruby Graphite") << true << 340 << 360;
    QTest::newRow("Windows10 Purple") << QStringLiteral("Windows10 Purple") << false << 255 << 290;
    QTest::newRow("Windows10 Dark") << QStringLiteral("Windows10 Dark") << true << -1 << -1;
    QTest::newRow("TabletDark") << QStringLiteral("TabletDark") << true << -1 << -1;
    QTest::newRow("Carbon") << QStringLiteral("Carbon") << true << -1 << -1;
    QTest::newRow("Obsidian") << QStringLiteral("Obsidian") << true << -1 << -1;
    QTest::newRow("Metropolis UI Black") << QStringLiteral("Metropolis UI Black") << true << -1 << -1;
    QTest::newRow("Light") << QStringLiteral("Light") << false << -1 << -1;
    QTest::newRow("Tablet Light") << QStringLiteral("Tablet Light") << false << -1 << -1;
    QTest::newRow("Windows10") << QStringLiteral("Windows10") << false << -1 << -1;
    QTest::newRow("Auric") << QStringLiteral("Auric") << true << 40 << 55;
}

void TestStyles::coloursFollowNames()
{
    QFETCH(QString, name);
    QFETCH(bool, dark);
    QFETCH(int, accentHueFrom);
    QFETCH(int, accentHueTo);
    const QPalette look = StyleManager::stylePalette(name);
    // Lightness runs from 0 to 1. A dark look has to be under 0.3 in both the window and the
    // boxes, and a light one must not be under it in either.
    QCOMPARE(look.color(QPalette::Window).lightnessF() < 0.3, dark);
    QCOMPARE(look.color(QPalette::Base).lightnessF() < 0.3, dark);
    if (accentHueFrom >= 0) {
        for (QPalette::ColorRole role : {QPalette::Highlight, QPalette::Link}) {
            // hslHue() gives -1 for a grey, so a look named after a colour but with a grey
            // highlight falls outside any range and fails.
            const int hue = look.color(role).hslHue();
            QVERIFY2(hue >= accentHueFrom && hue <= accentHueTo, qPrintable(QString::number(hue)));
        }
    }
}

void TestStyles::nameMatching_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("applied"); // empty: fails
    QTest::newRow("as listed") << QStringLiteral("Cyan Dusk") << QStringLiteral("Cyan Dusk");
    QTest::newRow("lower case") << QStringLiteral("cyan dusk") << QStringLiteral("Cyan Dusk");
    QTest::newRow("upper case") << QStringLiteral("WINDOWS10 SLATEGRAY") << QStringLiteral("Windows10 SlateGray");
    QTest::newRow("case, no space in the name") << QStringLiteral("tabletdark") << QStringLiteral("TabletDark");
    // Spaces count, unlike letter case. This row and the next three each differ from a listed name
    // by spaces alone and have to fail.
    QTest::newRow("space removed") << QStringLiteral("CyanDusk") << QString();
    QTest::newRow("space added") << QStringLiteral("Tablet Dark") << QString();
    QTest::newRow("two spaces") << QStringLiteral("Cyan  Dusk") << QString();
    QTest::newRow("trailing space") << QStringLiteral("Carbon ") << QString();
    QTest::newRow("empty") << QString() << QString();
    QTest::newRow("unknown") << QStringLiteral("Aero") << QString();
}

void TestStyles::nameMatching()
{
    QFETCH(QString, name);
    QFETCH(QString, applied);
    DialogRecorder dialogs;
    // Starts from a look other than "Windows". Otherwise a wrong name that fell back to the system
    // look could not be told from one that changed nothing.
    QVERIFY(StyleManager::trySetStyle(QStringLiteral("Auric"), true));
    const QColor before = QApplication::palette().color(QPalette::Window);

    const bool ok = StyleManager::trySetStyle(name, true);
    QCOMPARE(ok, !applied.isEmpty());
    if (ok) {
        QVERIFY(dialogs.shown().isEmpty());
        // The active name is the one in the list, not the one typed: "cyan dusk" gives "Cyan
        // Dusk".
        QCOMPARE(StyleManager::activeStyle(), applied);
        QCOMPARE(QApplication::palette().color(QPalette::Window), StyleManager::stylePalette(applied).color(QPalette::Window));
        return;
    }
    QCOMPARE(dialogs.shown().size(), 1);
    const MessageDlg::Shown box = dialogs.shown().first();
    QCOMPARE(box.kind, MessageDlg::Error);
    QCOMPARE(box.caption, QStringLiteral("Error"));
    // The name is quoted as it was given, so an extra space stays visible between the quotation
    // marks.
    QCOMPARE(box.text, QStringLiteral("Style '%1' not found").arg(name));
    QCOMPARE(box.buttons, QList<MessageDlg::Button>{MessageDlg::Close});
    // The ampersand is not shown as such: it marks the letter that works as the button's shortcut.
    QCOMPARE(MessageDlg::buttonText(MessageDlg::Close), QStringLiteral("&Close"));
    // The look in use stays.
    QCOMPARE(StyleManager::activeStyle(), QStringLiteral("Auric"));
    QCOMPARE(QApplication::palette().color(QPalette::Window), before);
    // Asked not to, it shows nothing.
    dialogs.clear();
    // The result is still false, so a caller that wants no message can act on the failure itself.
    QVERIFY(!StyleManager::trySetStyle(name, false));
    QVERIFY(dialogs.shown().isEmpty());
}

void TestStyles::windowsIsThePlainSystemLook()
{
    DialogRecorder dialogs;
    QCOMPARE(StyleManager::activeStyle(), QStringLiteral("Windows"));
    QVERIFY(StyleManager::trySetStyle(QStringLiteral("Windows10 Dark"), true));
    // Shows that the look did change something. Without this the comparisons after going back
    // would pass even if applying did nothing.
    QVERIFY(QApplication::palette() != m_systemPalette);
    // The system look's name ignores letter case like the others, and is again reported in its
    // usual spelling.
    QVERIFY(StyleManager::trySetStyle(QStringLiteral("windows"), true));
    QVERIFY(dialogs.shown().isEmpty());
    QCOMPARE(StyleManager::activeStyle(), QStringLiteral("Windows"));
    QCOMPARE(QApplication::palette().color(QPalette::Window), m_systemPalette.color(QPalette::Window));
    QCOMPARE(QApplication::palette().color(QPalette::Highlight), m_systemPalette.color(QPalette::Highlight));
    QCOMPARE(QApplication::style()->name(), m_systemStyle);
    // A look sets a style sheet beside the palette, and one left behind would go on colouring the
    // controls.
    QVERIFY(qApp->styleSheet().isEmpty());
}

void TestStyles::storedLookAppliedAtStartup_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("active");
    // The texts of the messages start-up shows, in order; an empty list means none.
    QTest::addColumn<QStringList>("dialogs");
    QTest::newRow("a listed look") << QStringLiteral("Aqua Light Slate") << QStringLiteral("Aqua Light Slate") << QStringList();
    QTest::newRow("other letter case") << QStringLiteral("metropolis ui dark") << QStringLiteral("Metropolis UI Dark") << QStringList();
    QTest::newRow("Windows") << QStringLiteral("Windows") << QStringLiteral("Windows") << QStringList();
    // A name that is not known leaves the system look in use and gives one message. An empty name
    // counts as unknown, not as a wish for the default.
    QTest::newRow("unknown") << QStringLiteral("Vista") << QStringLiteral("Windows")
                             << QStringList{QStringLiteral("Style 'Vista' not found")};
    QTest::newRow("empty") << QString() << QStringLiteral("Windows") << QStringList{QStringLiteral("Style '' not found")};
}

void TestStyles::storedLookAppliedAtStartup()
{
    QFETCH(QString, stored);
    QFETCH(QString, active);
    QFETCH(QStringList, dialogs);
    CourseDir dir;
    // The stored value has to be in the course before Textbook is made, because the look is
    // applied during its start-up.
    dir.exec(QStringLiteral("UPDATE setup SET value = ? WHERE title = 'FM_STYLE'"), {stored});
    DialogRecorder recorder;
    Textbook textbook;
    QCOMPARE(recorder.texts(), dialogs);
    QCOMPARE(StyleManager::activeStyle(), active);
    // The main window has to be there in every row: a bad stored name must not stop the program
    // from starting.
    QVERIFY(FRMMain);
}

// WCAG's 3:1 for pictures that carry meaning: the navigator's and the page
// bar's buttons, drawn in each look applied to the open window, their
// picture's pixels against the button's own background around it.
void TestStyles::iconsStandOut_data()
{
    QTest::addColumn<QString>("name");
    for (const QString &name : StyleManager::styleNames())
        QTest::newRow(qPrintable(name)) << name;
}

void TestStyles::iconsStandOut()
{
    QFETCH(QString, name);
    CourseDir dir;
    DialogRecorder dialogs;
    Textbook textbook;
    FRMMain->show();
    QTest::mouseClick(FRMMain->findChild<QPushButton *>(QStringLiteral("BitBtn1")), Qt::LeftButton); // binds the navigator
    QVERIFY(StyleManager::trySetStyle(name, false));
    // These two are switches, and each has a second picture to check while it is on. The other
    // four buttons are drawn in one state only.
    auto *night = FRMMain->findChild<QToolButton *>(QStringLiteral("NightMode"));
    auto *list = FRMMain->findChild<QToolButton *>(QStringLiteral("List"));
    QList<QToolButton *> buttons{
        FRMMain->findChild<QToolButton *>(QStringLiteral("Next")), FRMMain->findChild<QToolButton *>(QStringLiteral("Last")),
        FRMMain->findChild<QToolButton *>(QStringLiteral("Back")), FRMMain->findChild<QToolButton *>(QStringLiteral("Forward")), night,
        list};
    // findChild() returns null for a name that does not exist, so this has to pass before the
    // buttons are used.
    QVERIFY(!buttons.contains(nullptr));
    QStringList failures;
    // The first round draws all six buttons switched off, the second only the two switches while
    // on: eight pictures for each look.
    for (bool checked : {false, true}) {
        for (QToolButton *button : buttons) {
            if (checked && button != night && button != list)
                continue;
            // Back and forward as they are once there is a page to go to.
            if (button->defaultAction())
                button->defaultAction()->setEnabled(true);
            // The state is set on the action, which the button follows, so the button is drawn as
            // it is in use.
            if (button == night || button == list)
                button->defaultAction()->setChecked(checked);
            // A disabled button is drawn paler, and measuring it would say nothing about the
            // picture the user works with.
            QVERIFY2(button->isEnabled(), qPrintable(button->objectName()));
            const QImage drawn = button->grab().toImage();
            const qreal scale = drawn.devicePixelRatio();
            // The grabbed image is in device pixels but iconSize() is not. At a ratio of 2, a
            // 24-pixel icon covers 48 pixels of the image.
            QRect picture(QPoint(), button->iconSize() * scale);
            // Takes the picture to be in the middle of the button, so the area around it is the
            // button's own background.
            picture.moveCenter(QRect(QPoint(), drawn.size()).center());
            // The background is the commonest colour around the picture,
            // the picture the one that stands out most from it.
            const auto [background, mark] = backgroundAndMark(drawn, picture, 6);
            const double ratio = contrast(mark, background);
            // Failures are gathered instead of ending the test at the first, so one run names all
            // the buttons that are too faint in this look.
            if (ratio < 3)
                failures << QStringLiteral("%1%2: %3 on %4, %5:1")
                                .arg(button->objectName(), checked ? QStringLiteral(" (on)") : QString(), QColor(mark).name(),
                                     QColor(background).name())
                                .arg(ratio, 0, 'f', 2);
        }
    }
    // Night mode is switched off before the check, because a failing QVERIFY2 returns at once and
    // would leave it on.
    night->defaultAction()->setChecked(false);
    QVERIFY2(failures.isEmpty(), qPrintable(failures.join(QStringLiteral("; "))));
    QVERIFY(dialogs.shown().isEmpty());
}

QTEST_MAIN(TestStyles)
#include "tst_styles.moc"
