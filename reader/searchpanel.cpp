#include "reader/searchpanel.h"

#include "controls/browserpane.h"
#include "controls/dbgrid.h"
#include "controls/guard.h"
#include "controls/pagebar.h"
#include "data/dataset.h"
#include "data/categories.h"
#include "data/dm.h"
#include "data/errors.h"
#include "data/pages.h"
#include "data/searchindex.h"
#include "data/testresults.h"
#include "reader/searchlist.h"
#include "reader/searchmodel.h"
#include "reader/studentlayer.h"
#include "reader/testrunner.h"

#include "ui_main.h"

#include <QKeyEvent>
#include <QShortcut>
#include <utility>

SearchPanel::SearchPanel(Ui::TFRMMain *ui, StudentLayer *layer, TestRunner *tests, std::function<void(int category)> showCategory,
                         QObject *parent)
    : QObject(parent)
    , ui(ui)
    , m_layer(layer)
    , m_tests(tests)
    , m_showCategory(std::move(showCategory))
    , m_found(new SearchModel(this))
{
    ui->SearchList1->setModel(m_found);
    ui->SearchEdit1->installEventFilter(this);
    connectAction(ui->SearchList1, &SearchList::escaped, this, &SearchPanel::leave);
    connect(ui->SearchList1, &SearchList::leftAtTop, this, [ui] { ui->SearchEdit1->setFocus(Qt::OtherFocusReason); });
    connectAction(ui->SearchEmpty1, &QLabel::linkActivated, this, &SearchPanel::applySuggestion);
    QWidget *window = ui->SearchEdit1->window();
    for (const QKeySequence &keys : {QKeySequence(Qt::CTRL | Qt::Key_K), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F)}) {
        connect(new QShortcut(keys, window), &QShortcut::activated, this, [ui] {
            ui->SearchEdit1->setFocus(Qt::ShortcutFocusReason);
            ui->SearchEdit1->selectAll();
        });
    }
}

// Results while typing: the list of what was found takes the category
// list's place while the field has text. The index answers on a thread of
// its own (showResults); until then the list keeps what it shows.
void SearchPanel::textChanged()
{
    const QString text = ui->SearchEdit1->text();
    const bool searching = !text.trimmed().isEmpty();
    SearchIndex *index = searchIndex();
    if (index)
        index->ask(searching ? text : QString());
    m_pending = searching && index;
    m_openWhenFound = false;
    if (!searching) {
        showResults(SearchResults());
    } else if (ui->PageControl1->isVisible()) {
        m_found->setResults(SearchResults());
        ui->PageControl1->hide();
        ui->SearchEmpty1->hide();
        ui->SearchList1->show();
    }
}

void SearchPanel::showResults(const SearchResults &answered)
{
    m_pending = false;
    SearchResults results = answered;
    // The student's own notes after the course's pages. A notes file that
    // cannot be read says so where the notes are shown, not at each key.
    try {
        if (DMDB)
            results.hits += StudentLayer::searchHits(DMDB->notes(), ui->SearchEdit1->text());
    } catch (const Error &) {
    }
    m_found->setResults(results);
    const bool searching = !ui->SearchEdit1->text().trimmed().isEmpty();
    const bool found = m_found->rowCount() > 0;
    ui->PageControl1->setVisible(!searching);
    ui->SearchList1->setVisible(searching && found);
    ui->SearchEmpty1->setVisible(searching && !found);
    if (found)
        ui->SearchList1->setCurrentIndex(m_found->index(0));
    QString empty = QStringLiteral("Ничего не найдено");
    const QString suggestion = m_found->results().suggestion;
    if (!suggestion.isEmpty())
        empty += QStringLiteral("<br>Возможно, вы имели в виду: <a href=\"#\">%1</a>").arg(suggestion.toHtmlEscaped());
    ui->SearchEmpty1->setText(empty);
    // Enter pressed before the answer came.
    if (std::exchange(m_openWhenFound, false) && found)
        guarded([this] { openCurrent(); });
}

void SearchPanel::applySuggestion()
{
    ui->SearchEdit1->setText(m_found->results().suggestion);
    ui->SearchEdit1->setFocus(Qt::OtherFocusReason);
}

// A result opens as a click in its category's list would, its entry current
// there, and the words it was found by are marked in the page.
void SearchPanel::openCurrent()
{
    const QModelIndex current = ui->SearchList1->currentIndex();
    if (!current.isValid())
        return;
    const SearchHit hit = m_found->hit(current.row());
    Dataset *dataset = DMDB->categoryDataset(hit.type);
    if (!dataset) {
        // A note on a page no entry lists.
        if (hit.annotation)
            m_layer->openAnnotation(hit.annotation);
        return;
    }
    m_showCategory(categoryIndex(hit.type));
    if (hit.annotation) {
        if (dataset->isActive() && !dataset->isEditing())
            dataset->locate(filenameField, hit.page);
        m_layer->openAnnotation(hit.annotation);
        return;
    }
    if (dataset->isActive() && !dataset->isEditing())
        dataset->locate(idField, QString::number(hit.id));
    if (isTestPage(hit.page)) {
        m_tests->start(hit.page, Dataset::displayText(hit.title)); // found by its title
        return;
    }
    if (!hit.words.isEmpty())
        ui->PageBar1->findInNextPage(hit.words.first());
    ui->WebBrowser1->navigate(pagePath(hit.page));
}

void SearchPanel::leave()
{
    ui->SearchEdit1->clear();
    ui->PageControl1->currentWidget()->findChild<DBGrid *>()->setFocus(Qt::OtherFocusReason);
}

// The course's index, its answers shown here.
SearchIndex *SearchPanel::searchIndex()
{
    if (!DMDB)
        return nullptr;
    SearchIndex *index = DMDB->search();
    connect(index, &SearchIndex::progress, this, &SearchPanel::showProgress, Qt::UniqueConnection);
    connect(index, &SearchIndex::finished, this, &SearchPanel::indexingFinished, Qt::UniqueConnection);
    connect(index, &SearchIndex::found, this, &SearchPanel::showResults, Qt::UniqueConnection);
    return index;
}

void SearchPanel::startIndexing()
{
    if (SearchIndex *index = searchIndex())
        index->refresh();
}

void SearchPanel::showProgress(int done, int total)
{
    ui->SearchProgress1->setMaximum(total);
    ui->SearchProgress1->setValue(done);
    ui->SearchProgress1->setVisible(done < total);
}

void SearchPanel::indexingFinished()
{
    ui->SearchProgress1->hide();
    const QString notice = DMDB->search()->notice();
    ui->SearchNotice1->setText(notice);
    ui->SearchNotice1->setVisible(!notice.isEmpty());
    // What was typed while the index was read is looked for again; an Enter
    // already pressed for it still opens the best result.
    if (!ui->SearchEdit1->text().trimmed().isEmpty()) {
        const bool open = m_openWhenFound;
        guarded([this] { textChanged(); });
        m_openWhenFound = open && m_pending;
    }
}

// In the search field: Down goes to the results, Enter opens the first (or
// the one chosen), Escape leaves the search.
bool SearchPanel::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != ui->SearchEdit1 || event->type() != QEvent::KeyPress)
        return QObject::eventFilter(watched, event);
    switch (static_cast<QKeyEvent *>(event)->key()) {
    case Qt::Key_Down:
        if (ui->SearchList1->isVisible())
            ui->SearchList1->setFocus(Qt::OtherFocusReason);
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (m_pending)
            m_openWhenFound = true;
        else if (ui->SearchList1->isVisible())
            guarded([this] { openCurrent(); });
        return true;
    case Qt::Key_Escape:
        if (ui->SearchEdit1->text().isEmpty())
            return false;
        leave();
        return true;
    default:
        return false;
    }
}
