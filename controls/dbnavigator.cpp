/*
 * Turns clicks on four tool buttons into moves of a dataset's current row and keeps the buttons
 * enabled to match that row's position. A click goes through press(), which runs the move inside
 * guarded(), while updateButtons() works out the enabled states. No position is stored here: it is
 * read from the dataset after each press, on a change of source and on the source's signals.
 */
#include "controls/dbnavigator.h"

#include "controls/guard.h"
#include "controls/standardicon.h"
#include "data/dataset.h"
#include "data/datasource.h"

#include <QHBoxLayout>
#include <QStyle>
#include <QToolButton>

DBNavigator::DBNavigator(QWidget *parent)
    : QWidget(parent)
{
    struct Look
    {
        const char *name;
        QStyle::StandardPixmap icon;
        QString hint;
    };
    // In the order of the Button enum: the index is both the slot in m_buttons and the value given
    // to press().
    const Look looks[4] = {
        {"First", QStyle::SP_MediaSkipBackward, QStringLiteral("Первая запись")},
        {"Prior", QStyle::SP_MediaSeekBackward, QStringLiteral("Предыдущая запись")},
        {"Next", QStyle::SP_MediaSeekForward, QStringLiteral("Следующая запись")},
        {"Last", QStyle::SP_MediaSkipForward, QStringLiteral("Последняя запись")},
    };
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    for (int i = 0; i < 4; ++i) {
        auto *button = new QToolButton(this);
        button->setObjectName(QLatin1String(looks[i].name));
        button->setIcon(tintedIcon(looks[i].icon, QPalette::ButtonText));
        button->setToolTip(looks[i].hint);
        button->setAccessibleName(looks[i].hint);
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        connect(button, &QToolButton::clicked, this, [this, i] { press(Button(i)); });
        layout->addWidget(button);
        m_buttons[i] = button;
    }
    updateButtons();
}

DataSource *DBNavigator::dataSource() const
{
    return static_cast<DataSource *>(m_source.data());
}

void DBNavigator::setDataSource(DataSource *source)
{
    if (dataSource() == source)
        return;
    // Without this the former source would go on triggering updates here.
    if (m_source)
        disconnect(m_source, nullptr, this, nullptr);
    m_source = source;
    if (source) {
        connect(source, &DataSource::datasetChanged, this, &DBNavigator::updateButtons);
        connect(source, &DataSource::rowsChanged, this, &DBNavigator::updateButtons);
        connect(source, &DataSource::rowsAppended, this, &DBNavigator::updateButtons);
        connect(source, &DataSource::currentChanged, this, &DBNavigator::updateButtons);
        // Queued, so the update runs once the source's destructor has finished and m_source reads
        // null, which disables all four buttons.
        connect(source, &QObject::destroyed, this, &DBNavigator::updateButtons, Qt::QueuedConnection);
    }
    updateButtons();
}

void DBNavigator::press(Button which)
{
    Dataset *ds = dataSource() ? dataSource()->dataset() : nullptr;
    if (!ds)
        return;
    guarded([ds, which] {
        switch (which) {
        case First:
            ds->first();
            break;
        case Prior:
            ds->prior();
            break;
        case Next:
            ds->next();
            break;
        case Last:
            ds->last();
            break;
        }
    });
    updateButtons();
}

void DBNavigator::updateButtons()
{
    Dataset *ds = dataSource() ? dataSource()->dataset() : nullptr;
    const bool rows = ds && ds->isActive() && !ds->isEmpty();
    const bool atFirst = !rows || ds->recNo() <= 0;
    // The last row fetched so far need not be the last one: at recNo() 49 of 50 records, Next and
    // Last stay enabled while canFetchMore() is true.
    const bool atLast = !rows || (ds->recNo() >= ds->recordCount() - 1 && !ds->canFetchMore());
    m_buttons[First]->setEnabled(!atFirst);
    m_buttons[Prior]->setEnabled(!atFirst);
    m_buttons[Next]->setEnabled(!atLast);
    m_buttons[Last]->setEnabled(!atLast);
}
