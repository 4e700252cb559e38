#pragma once

#include <QObject>
#include <functional>

namespace Ui {
class TFRMMain;
}
class SearchIndex;
class SearchModel;
struct SearchResults;
class StudentLayer;
class TestRunner;

// The main window's search: the field, results while typing in the list
// that takes the category list's place, the line when nothing is found, the
// index's progress and notice, and a result opened as its entry would be.
// Works on the window's own widgets; the window shows a category with
// `showCategory` (0 to 2).
class SearchPanel : public QObject
{
    Q_OBJECT

public:
    SearchPanel(Ui::TFRMMain *ui, StudentLayer *layer, TestRunner *tests, std::function<void(int category)> showCategory, QObject *parent);

    // The field's text changed.
    void textChanged();
    // The result chosen in the list opened.
    void openCurrent();
    // Escape: the field emptied, the category list back with the focus.
    void leave();
    // The index is brought up to date in the background; a thin bar under
    // the field shows how far it is.
    void startIndexing();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    SearchIndex *searchIndex();
    void showResults(const SearchResults &results);
    void showProgress(int done, int total);
    void indexingFinished();
    void applySuggestion();

    Ui::TFRMMain *ui;
    StudentLayer *m_layer;
    TestRunner *m_tests;
    std::function<void(int)> m_showCategory;
    SearchModel *m_found;
    // The index has not answered what the field holds yet; Enter pressed
    // meanwhile opens the first result once it has.
    bool m_pending = false;
    bool m_openWhenFound = false;
};
