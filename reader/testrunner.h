#pragma once

#include "data/gift.h"
#include "data/testresults.h"
#include "reader/testpage.h"

#include <QObject>
#include <QString>

class BrowserPane;
class QUrl;

// Takes a self-check test in the browser pane: a page per step (a question,
// then its feedback), made by TestPage and shown through the pane's sandbox
// in the look's colours. The pages' forms and links go to
// textbook://program/..., which the pane hands back here.
class TestRunner : public QObject
{
    Q_OBJECT

public:
    explicit TestRunner(BrowserPane *pane, QObject *parent = nullptr);
    ~TestRunner() override;

    // Starts the test whose GIFT file is `file` inside the html folder: the
    // file is read in a thread of its own, the window free meanwhile, and
    // the test shown when it is in.
    void start(const QString &file, const QString &title);
    // "Тест": the test the current entry is, if it is one; otherwise the
    // course's tests to choose from.
    void takeTest(const QString &currentFile, const QString &currentTitle);
    // The course's tests, title and category, each a link that starts it.
    void showTests();
    // "Мои результаты": the results kept for this course, newest first.
    void showResults();

signals:
    // An attempt ended and its result was kept.
    void resultKept();

private:
    void askName();
    QString deliver(const QString &key);
    void begin(GiftTest test);
    void shuffle();
    void request(const QUrl &url);
    void answer(const class QUrlQuery &query);
    void skip();
    void next();
    void finish();
    void showQuestion();
    void showUnanswered();
    void showEnd();
    void showMessage(const QString &text);
    void show(const QString &title, const QString &body);
    TestPage::Place place() const;

    BrowserPane *m_pane;
    QString m_file;
    QString m_title;
    GiftTest m_test;
    QList<GiftResponse> m_responses;
    qsizetype m_index = 0; // past the last question: the attempt is over
    bool m_answered = false;
    // The attempt's result, kept once when it ends.
    TestResult m_result;
    QString m_notSaved;
    // A course on a server: whether the result reached the teacher.
    QString m_delivery;
    bool m_nameAsked = false;
    // Which start the file being read belongs to: a later start wins.
    int m_reading = 0;
    // Each page's forms carry its number: a page gone back to in the pane's
    // history answers nothing.
    int m_step = 0;
};
