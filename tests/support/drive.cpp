#include "support/drive.h"

#include "admin/admin.h"
#include "admin/autoraize.h"
#include "admin/modifi.h"
#include "controls/dbgrid.h"
#include "controls/form.h"

#include <QAccessible>
#include <QLabel>

namespace Drive {

QString spokenName(QWidget *control)
{
    QAccessibleInterface *reader = QAccessible::queryAccessibleInterface(control);
    if (!reader)
        return {};
    // Qt on Linux names a combo box by its value; its label comes as a
    // relation, as for every labelled control.
    const auto labels = reader->relations(QAccessible::Label);
    if (!labels.isEmpty() && labels.constFirst().first)
        return labels.constFirst().first->text(QAccessible::Name);
    return reader->text(QAccessible::Name);
}

QStringList visibleTexts(QWidget *window)
{
    QStringList texts;
    for (const QLabel *label : window->findChildren<QLabel *>()) {
        if (label->isVisible() && !label->text().isEmpty())
            texts << label->text();
    }
    for (const QAbstractButton *button : window->findChildren<QAbstractButton *>()) {
        if (button->isVisible() && !button->text().isEmpty())
            texts << button->text();
    }
    return texts;
}

QAbstractButton *buttonReading(QWidget *window, const QString &text)
{
    for (QAbstractButton *button : window->findChildren<QAbstractButton *>()) {
        if (button->isVisible() && button->text() == text)
            return button;
    }
    return nullptr;
}

void openTopicsEditor(const char *categoryButton)
{
    FormBehaviour::showForm(FRMAdmin);
    click(FRMAdmin, categoryButton);
}

void logIn(const QString &login, const QString &password)
{
    FormBehaviour::showForm(FRMAutoraize);
    // After a failed try OK waits a while before it takes the next one;
    // in the suites a second of that wait is short.
    TFRMAutoraize::setSecondLength(loginSecond);
    QAbstractButton *ok = child<QAbstractButton>(FRMAutoraize, "BitBtn1");
    if (!QTest::qWaitFor([&] { return ok->isEnabled(); }, (TFRMAutoraize::longestWaitSeconds + 5) * 1000))
        throw std::runtime_error("the login window's OK stayed disabled");
    type(FRMAutoraize, "Edit1", login);
    type(FRMAutoraize, "Edit2", password);
    click(FRMAutoraize, "BitBtn1");
    waitForLoginCheck();
}

void waitForLoginCheck()
{
    if (!QTest::qWaitFor([] { return !FRMAutoraize->isChecking(); }, 60000))
        throw std::runtime_error("the login check did not answer");
}

DBGrid *topicsList()
{
    return child<DBGrid>(FRMModifi, "DBGrid1");
}

} // namespace Drive
