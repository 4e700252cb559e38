#include "admin/listchoice.h"

#include <QComboBox>

int selectedEntry(const QComboBox *list)
{
    const int index = list->currentIndex();
    if (!list->isEditable())
        return index;
    // Typed text selects the entry it spells, letter case aside, as the
    // list's completion does.
    const QString text = list->currentText();
    if (index >= 0 && list->itemText(index) == text)
        return index;
    return list->findText(text, Qt::MatchFixedString);
}
