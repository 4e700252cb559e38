#pragma once

#include <QListView>

// The list of what a search found: each entry's title and category on one
// line, the matching passage of its page below, the matched words in bold.
// Enter, Space or a click opens an entry (entryOpened); Escape asks to leave
// the search (escaped); Up on the first entry goes back to the field above
// (leftAtTop).
class SearchList : public QListView
{
    Q_OBJECT

public:
    explicit SearchList(QWidget *parent = nullptr);

signals:
    void entryOpened(int row);
    void escaped();
    void leftAtTop();

protected:
    void keyPressEvent(QKeyEvent *event) override;
};
