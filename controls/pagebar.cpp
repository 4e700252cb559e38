#include "controls/pagebar.h"

#include "controls/browserpane.h"
#include "controls/guard.h"
#include "controls/readaloud.h"
#include "controls/standardicon.h"
#include "data/errors.h"

#include <QAction>
#include <QActionGroup>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QShortcut>
#include <QStyle>
#include <QToolButton>
#include <algorithm>
#include <utility>

namespace {

QString keysText(const QList<QKeySequence> &keys)
{
    return keys.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(keys.constFirst().toString(QKeySequence::NativeText));
}

} // namespace

PageBar::PageBar(QWidget *parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_StyledBackground);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(4, 2, 4, 2);
    layout->setSpacing(2);

    m_back = addButton(QStringLiteral("Back"), QString(), QStringLiteral("Назад"), {QKeySequence(Qt::ALT | Qt::Key_Left)},
                       [this] { m_pane->go(-1); });
    m_back->defaultAction()->setIcon(drawnIcon(DrawnIcon::Back, QPalette::WindowText));
    m_forward = addButton(QStringLiteral("Forward"), QString(), QStringLiteral("Вперёд"), {QKeySequence(Qt::ALT | Qt::Key_Right)},
                          [this] { m_pane->go(1); });
    m_forward->defaultAction()->setIcon(drawnIcon(DrawnIcon::Forward, QPalette::WindowText));
    m_list = addButton(QStringLiteral("List"), QString(), QString(), {QKeySequence(Qt::Key_F9)},
                       [this] { emit listToggled(m_list->isChecked()); });
    m_list->defaultAction()->setCheckable(true);
    m_list->defaultAction()->setIcon(drawnIcon(DrawnIcon::List, QPalette::WindowText));
    setListShown(true);
    layout->addWidget(m_list);
    layout->addWidget(m_back);
    layout->addWidget(m_forward);
    layout->addStretch(1);

    // The find field, shown by Ctrl+F.
    m_find = new QWidget(this);
    auto *findLayout = new QHBoxLayout(m_find);
    findLayout->setContentsMargins(0, 0, 2, 0);
    findLayout->setSpacing(2);
    m_findField = new QLineEdit(m_find);
    m_findField->setObjectName(QStringLiteral("FindField"));
    m_findField->setPlaceholderText(QStringLiteral("Найти на странице"));
    m_findField->setAccessibleName(QStringLiteral("Найти на странице"));
    m_findField->setClearButtonEnabled(true);
    // Narrower in a small window, so that the page bar still fits beside
    // the list.
    m_findField->setMinimumWidth(60);
    m_findField->installEventFilter(this);
    m_findCount = new QLabel(m_find);
    m_findCount->setObjectName(QStringLiteral("FindCount"));
    m_findCount->setMinimumWidth(m_findCount->fontMetrics().horizontalAdvance(QStringLiteral("Не найдено")));
    findLayout->addWidget(m_findField);
    // F3 and Shift+F3 work with the field closed too: the last text found.
    findLayout->addWidget(addButton(QStringLiteral("FindPrevious"), QStringLiteral("▲"), QStringLiteral("Предыдущее совпадение"),
                                    {QKeySequence(Qt::SHIFT | Qt::Key_F3)}, [this] { findNext(true); }));
    findLayout->addWidget(addButton(QStringLiteral("FindNext"), QStringLiteral("▼"), QStringLiteral("Следующее совпадение"),
                                    {QKeySequence(Qt::Key_F3)}, [this] { findNext(false); }));
    findLayout->addWidget(m_findCount);
    m_find->hide();
    layout->addWidget(m_find);
    connect(m_findField, &QLineEdit::textChanged, this, [this](const QString &text) {
        if (m_pane)
            m_pane->find(text);
    });

    m_findButton = addButton(QStringLiteral("Find"), QStringLiteral("Найти"), QStringLiteral("Найти на странице"),
                                  {QKeySequence::keyBindings(QKeySequence::Find)}, [this] { openFind(); });
    layout->addWidget(m_findButton);

    QToolButton *zoomOut = addButton(QStringLiteral("ZoomOut"), QStringLiteral("−"), QStringLiteral("Уменьшить"),
                                     {QKeySequence(Qt::CTRL | Qt::Key_Minus)}, [this] { m_pane->zoomBy(-1); });
    m_zoom = addButton(QStringLiteral("Zoom"), QStringLiteral("100 %"), QStringLiteral("Масштаб 100 %"),
                       {QKeySequence(Qt::CTRL | Qt::Key_0)}, [this] { m_pane->setZoom(1.0); });
    m_zoom->setMinimumWidth(m_zoom->fontMetrics().horizontalAdvance(QStringLiteral("500 %")) + 12);
    QToolButton *zoomIn =
        addButton(QStringLiteral("ZoomIn"), QStringLiteral("+"), QStringLiteral("Увеличить"),
                  {QKeySequence(Qt::CTRL | Qt::Key_Plus), QKeySequence(Qt::CTRL | Qt::Key_Equal)}, [this] { m_pane->zoomBy(1); });
    // The zoom buttons in a group of their own, which a narrow bar drops.
    m_zoomGroup = new QWidget(this);
    auto *zoomLayout = new QHBoxLayout(m_zoomGroup);
    zoomLayout->setContentsMargins(0, 0, 0, 0);
    zoomLayout->setSpacing(layout->spacing());
    for (QToolButton *button : {zoomOut, m_zoom, zoomIn}) {
        button->setParent(m_zoomGroup);
        zoomLayout->addWidget(button);
    }
    layout->addWidget(m_zoomGroup);

    QToolButton *print = addButton(QStringLiteral("Print"), QStringLiteral("Печать"), QStringLiteral("Печать"),
                                   {QKeySequence(Qt::CTRL | Qt::Key_P)}, [this] { m_pane->print(); });
    auto *printMenu = new QMenu(print);
    printMenu->addAction(QStringLiteral("Печать…"), this, [this] { guarded([this] { m_pane->print(); }); });
    printMenu->addAction(QStringLiteral("Сохранить как PDF…"), this, [this] { guarded([this] { saveAsPdf(); }); });
    print->setMenu(printMenu);
    print->setPopupMode(QToolButton::MenuButtonPopup);
    layout->addWidget(print);

    // Reading aloud and the bookmark in the group a narrow bar drops too:
    // their keys stay.
    zoomLayout->addWidget(addReadAloud());
    // Ctrl+D is the window's (its menu has the same action).
    m_bookmark = addButton(QStringLiteral("Bookmark"), QStringLiteral("Закладка"), QStringLiteral("Добавить закладку"), {},
                           [this] { emit bookmarkRequested(); });
    m_bookmark->defaultAction()->setToolTip(QStringLiteral("Добавить закладку") + keysText({QKeySequence(Qt::CTRL | Qt::Key_D)}));
    m_bookmark->setParent(m_zoomGroup);
    zoomLayout->addWidget(m_bookmark);

    // The reader's own night: every page dark, whatever the look.
    m_night = addButton(QStringLiteral("NightMode"), QString(), QStringLiteral("Ночной режим"), {},
                        [this] { m_pane->setNightMode(m_night->defaultAction()->isChecked()); });
    m_night->defaultAction()->setCheckable(true);
    m_night->defaultAction()->setIcon(drawnIcon(DrawnIcon::Moon, QPalette::WindowText));
    layout->addWidget(m_night);
}

// The button that reads the page aloud, its menu the stop and the speed.
QToolButton *PageBar::addReadAloud()
{
    m_read = addButton(QStringLiteral("ReadAloud"), QString(), QString(), {QKeySequence(Qt::Key_F8)}, [this] { m_readAloud->toggle(); });
    m_read->setParent(m_zoomGroup);
    // As wide as its widest text, so the bar does not move as it changes.
    int widest = 0;
    for (const QString &text : {QStringLiteral("Читать вслух"), QStringLiteral("Пауза"), QStringLiteral("Продолжить")})
        widest = std::max(widest, m_read->fontMetrics().horizontalAdvance(text));
    m_read->setMinimumWidth(widest + 24);
    auto *menu = new QMenu(m_read);
    m_stopReading = addKeys({QKeySequence(Qt::SHIFT | Qt::Key_F8)}, [this] { m_readAloud->stop(); });
    m_stopReading->setText(QStringLiteral("Остановить чтение"));
    menu->addAction(m_stopReading);
    QMenu *speeds = menu->addMenu(QStringLiteral("Скорость чтения"));
    auto *group = new QActionGroup(speeds);
    const QList<std::pair<QString, double>> rates{{QStringLiteral("Очень медленно"), -0.6},
                                                  {QStringLiteral("Медленно"), -0.3},
                                                  {QStringLiteral("Обычная"), 0},
                                                  {QStringLiteral("Быстро"), 0.3},
                                                  {QStringLiteral("Очень быстро"), 0.6}};
    for (const auto &[text, rate] : rates) {
        QAction *speed = speeds->addAction(text, this, [this, rate] {
            m_readingRate = rate;
            if (m_readAloud)
                m_readAloud->setRate(rate);
        });
        speed->setCheckable(true);
        speed->setChecked(qFuzzyIsNull(rate));
        group->addAction(speed);
    }
    m_read->setMenu(menu);
    m_read->setPopupMode(QToolButton::MenuButtonPopup);
    showReading();
    return m_read;
}

// The button says what it does next.
void PageBar::showReading()
{
    const ReadAloud::State state = m_readAloud ? m_readAloud->state() : ReadAloud::State::Stopped;
    const QString text = state == ReadAloud::State::Reading  ? QStringLiteral("Пауза")
                         : state == ReadAloud::State::Paused ? QStringLiteral("Продолжить")
                                                             : QStringLiteral("Читать вслух");
    m_read->defaultAction()->setText(text);
    m_read->defaultAction()->setToolTip(text + keysText({QKeySequence(Qt::Key_F8)}));
    m_read->setAccessibleName(text);
    m_stopReading->setEnabled(state != ReadAloud::State::Stopped);
}

// An action whose keys work anywhere in the window.
QAction *PageBar::addKeys(const QList<QKeySequence> &keys, const std::function<void()> &action)
{
    auto *item = new QAction(this);
    item->setShortcuts(keys);
    item->setShortcutContext(Qt::WindowShortcut);
    connect(item, &QAction::triggered, this, [this, action] {
        if (m_pane)
            guarded(action);
    });
    addAction(item);
    return item;
}

QToolButton *PageBar::addButton(const QString &name, const QString &text, const QString &hint, const QList<QKeySequence> &keys,
                                const std::function<void()> &action)
{
    QAction *item = addKeys(keys, action);
    item->setText(text);
    item->setToolTip(hint + keysText(keys));
    auto *button = new QToolButton(this);
    button->setObjectName(name);
    button->setDefaultAction(item);
    button->setAccessibleName(hint);
    // Reached by Tab (after the page), not by a click: a click leaves the
    // focus in the page, so its keys still work.
    button->setFocusPolicy(Qt::TabFocus);
    button->setAutoRaise(true);
    return button;
}

void PageBar::setPane(BrowserPane *pane)
{
    if (m_pane)
        disconnect(m_pane, nullptr, this, nullptr);
    delete m_escape;
    delete std::exchange(m_readAloud, nullptr);
    m_pane = pane;
    if (pane) {
        m_readAloud = new ReadAloud(pane, this);
        m_readAloud->setRate(m_readingRate);
        connect(m_readAloud, &ReadAloud::stateChanged, this, &PageBar::showReading);
        // Escape in the page closes the find field; with the field closed the
        // page has the key.
        m_escape = new QShortcut(QKeySequence(Qt::Key_Escape), pane, this, &PageBar::closeFind, Qt::WidgetWithChildrenShortcut);
        m_escape->setEnabled(!m_find->isHidden());
        // Back and forward change while a page loads; they are redrawn once
        // it is in, not in its way.
        connect(pane, &BrowserPane::historyChanged, this, [this] {
            if (!m_pane->isLoading())
                updateHistory();
        });
        connect(pane, &BrowserPane::loadFinished, this, &PageBar::updateHistory);
        connect(pane, &BrowserPane::loadFinished, this, &PageBar::followPage);
        connect(pane, &BrowserPane::zoomChanged, this, &PageBar::showZoom);
        connect(pane, &BrowserPane::found, this, &PageBar::showFound);
        connect(pane, &BrowserPane::pdfSaved, this, [](const QString &file, bool ok) {
            if (!ok)
                guarded([&file] { throw Error(QStringLiteral("Не удалось сохранить PDF: %1").arg(QDir::toNativeSeparators(file))); });
        });
        showZoom(pane->zoom());
        connect(pane, &BrowserPane::nightModeChanged, m_night->defaultAction(), &QAction::setChecked);
        m_night->defaultAction()->setChecked(pane->nightMode());
    }
    showReading();
    updateHistory();
}

// A bar narrower than its buttons (a small window, the find field open)
// shows no zoom buttons: the zoom stays on its keys and Ctrl with the wheel.
QSize PageBar::minimumSizeHint() const
{
    QSize hint = QWidget::minimumSizeHint();
    if (!m_zoomGroup->isHidden())
        hint.rwidth() -= m_zoomGroup->minimumSizeHint().width() + layout()->spacing();
    return hint;
}

void PageBar::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    fitZoom();
}

void PageBar::fitZoom()
{
    const int withZoom = QWidget::minimumSizeHint().width() +
                         (m_zoomGroup->isHidden() ? m_zoomGroup->minimumSizeHint().width() + layout()->spacing() : 0);
    m_zoomGroup->setVisible(width() >= withZoom);
}

void PageBar::showFindField(bool shown)
{
    m_find->setVisible(shown);
    // The open field is the button's own place: a narrow window has room
    // for the one or the other.
    m_findButton->setVisible(!shown);
    fitZoom();
    if (m_escape)
        m_escape->setEnabled(shown);
}

void PageBar::openFind()
{
    showFindField(true);
    m_findField->setFocus();
    m_findField->selectAll();
    if (!m_findField->text().isEmpty())
        m_pane->find(m_findField->text());
}

void PageBar::findInNextPage(const QString &text)
{
    m_waitingText = text;
}

// Another page is in: the text waiting for it is found there; else an open
// field finds its text again in a course page and closes on any other page
// (a test's step, the pane's notice). The last page's count never stays.
void PageBar::followPage(bool loaded)
{
    m_findCount->clear();
    // A text waits for the course page asked for: a page still loading then
    // (the program's start page, say) may end first, or a load be cut short.
    if (loaded && !m_pane->shownPage().isEmpty()) {
        if (const QString text = std::exchange(m_waitingText, QString()); !text.isEmpty()) {
            showFindField(true);
            if (m_findField->text() == text)
                m_pane->find(text);
            else
                m_findField->setText(text); // finds it
            return;
        }
        if (!m_find->isHidden() && !m_findField->text().isEmpty()) {
            m_pane->find(m_findField->text());
            return;
        }
    }
    if (!m_find->isHidden())
        hideFind();
}

void PageBar::hideFind()
{
    showFindField(false);
    m_findCount->clear();
    if (m_pane)
        m_pane->find(QString());
}

void PageBar::closeFind()
{
    hideFind();
    if (m_pane)
        m_pane->setFocus();
}

void PageBar::findNext(bool backward)
{
    if (!m_findField->text().isEmpty())
        m_pane->find(m_findField->text(), backward);
}

void PageBar::saveAsPdf()
{
    const QString name = m_pane->shownPage().isEmpty() ? QStringLiteral("страница") : QFileInfo(m_pane->shownPage()).completeBaseName();
    const QString file =
        QFileDialog::getSaveFileName(window(), QStringLiteral("Сохранить как PDF"), QDir::home().filePath(name + QStringLiteral(".pdf")),
                                     QStringLiteral("Документы PDF (*.pdf)"));
    if (!file.isEmpty())
        m_pane->printToPdf(file);
}

bool PageBar::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_findField && event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Escape) {
            closeFind();
            return true;
        }
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            guarded([this, key] { findNext(key->modifiers() & Qt::ShiftModifier); });
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void PageBar::updateHistory()
{
    m_back->defaultAction()->setEnabled(m_pane && m_pane->canGo(-1));
    m_forward->defaultAction()->setEnabled(m_pane && m_pane->canGo(1));
}

void PageBar::setListShown(bool shown)
{
    const QString text = shown ? QStringLiteral("Скрыть список") : QStringLiteral("Список");
    m_list->defaultAction()->setChecked(shown);
    m_list->defaultAction()->setText(text);
    m_list->defaultAction()->setToolTip(text + keysText({QKeySequence(Qt::Key_F9)}));
    m_list->setAccessibleName(text);
}

void PageBar::showZoom(double factor)
{
    m_zoom->setText(QStringLiteral("%1 %").arg(qRound(factor * 100)));
}

void PageBar::showFound(int active, int count)
{
    // Clearing the marks, as the field closes, answers too.
    if (m_findField->text().isEmpty() || m_find->isHidden())
        m_findCount->clear();
    else
        m_findCount->setText(count > 0 ? QStringLiteral("%1 из %2").arg(active).arg(count) : QStringLiteral("Не найдено"));
}
