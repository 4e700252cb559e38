#pragma once

#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QVariant>
#include <QVector>
#include <functional>

class Connection;
class QSqlQuery;
class Dataset;

// One column of a dataset as the program sees it.
struct FieldDef
{
    enum Kind { AutoInc, Integer, Text };
    QString name;
    Kind kind = Text;
    QString displayLabel; // column heading; the name when empty
    bool visible = true;
    int size = 0;         // longest text kept, in UTF-16 units; 0 = no limit
    int displayWidth = 0; // in characters

    QString label() const { return displayLabel.isEmpty() ? name : displayLabel; }
};

// A field of the current row, found by name.
class Field
{
public:
    QString name() const;
    const FieldDef &def() const;
    bool isNull() const;
    QString asString() const;
    int asInteger() const;
    void setAsString(const QString &text);
    void setAsInteger(int value);

private:
    friend class Dataset;
    Field(Dataset *dataset, int index)
        : m_dataset(dataset)
        , m_index(index)
    {
    }
    Dataset *m_dataset;
    int m_index;
};

// A table's rows in rowid order, with one current row that every bound
// control shares. Open reads the first `firstRows` rows whole; the ids of the
// rest are read when a row past them is wanted (fetchAll), and their values a
// page at a time when first shown, so a large table opens as fast as a small
// one. No statement stays open between calls, so other programs can write.
// Changes go to the database row by row, at once: insert or edit, set fields,
// post; or remove. Failures throw DatabaseError whose message starts with the
// dataset's name.
class Dataset : public QObject
{
    Q_OBJECT

public:
    enum class State { Inactive, Browse, Edit, Insert };

    static constexpr int firstRows = 256; // read whole at open
    static constexpr int pageRows = 128;  // values read together when shown

    // `filter` is a fixed WHERE condition written by the program, never data.
    // With no fields given, the fields are the table's own columns.
    Dataset(const QString &name, Connection *connection, const QString &table, const QString &filter, const QList<FieldDef> &fields = {},
            QObject *parent = nullptr);

    QString name() const { return objectName(); }
    QString table() const { return m_table; }

    void open();
    void close();
    // The fixed condition from the next read on.
    void setFilter(const QString &filter) { m_filter = filter; }
    // Reads the rows again, as others changed them, keeping the current row
    // where it still is (else the one at its place). A row being edited is
    // left alone: nothing happens then. When the read fails, the rows read
    // before stay, and the error is thrown.
    void reread();
    bool isActive() const { return m_state != State::Inactive; }
    State state() const { return m_state; }
    bool isEditing() const { return m_state == State::Edit || m_state == State::Insert; }
    bool isModified() const { return !m_modified.isEmpty(); }

    // The rows known so far: all of them once canFetchMore() is false.
    int recordCount() const { return m_rows.size(); }
    bool canFetchMore() const { return !m_complete; }
    void fetchAll();
    bool isEmpty() const { return m_rows.isEmpty(); }
    int recNo() const { return m_current; } // 0-based; -1 when empty
    void setRecNo(int row);
    bool bof() const { return m_bof; }
    bool eof() const { return m_eof; }
    void first();
    void prior();
    void next();
    void last();
    // Makes the first row whose `field` equals `value` exactly the current
    // one; answers whether there was such a row (if not, nothing moves).
    bool locate(const QString &field, const QString &value);

    const QList<FieldDef> &fields() const { return m_fields; }
    int fieldIndex(const QString &name) const;
    Field fieldByName(const QString &name);
    QVariant value(int row, int field) const;

    void insert(); // a new row before the current one
    void append(); // a new row after the last one
    void edit();   // on an empty dataset, starts a new row instead
    void post();
    void cancel();
    void remove();
    // Leaves edit or insert state: posts a changed row, drops an untouched one.
    void checkBrowseMode();
    // Hands the current, stored row over to `other`, where it becomes the
    // current row; the database is not touched. For a row whose posted
    // change put it into the other dataset's selection.
    void moveCurrentTo(Dataset *other);

    // Runs `writes` (posts on this dataset) as one transaction. When one
    // fails, the database and the rows kept are as they were before, no row
    // stays started, and the error is thrown on.
    void postTogether(const std::function<void()> &writes);

    // Cuts text to `size` UTF-16 units without splitting a surrogate pair.
    static QString cutText(const QString &text, int size);
    // A text as windows show it: whatever the database holds, at most the
    // catalogue's 255 characters, the last of them "…" when it was cut.
    static QString displayText(const QString &text);

signals:
    void rowsChanged(); // rows added, removed or reloaded
    // Rows read after open, added at the end as `first` to `last`.
    void rowsAboutToBeAppended(int first, int last);
    void rowsAppended();
    void valuesChanged(int row);
    void currentChanged();
    void stateChanged();
    // A stored row was deleted; the row after it (or before, or none) is
    // current.
    void removed();

private:
    friend class Field;
    struct Row
    {
        qint64 rowid = 0; // 0 for a row not yet stored
        QVector<QVariant> values;
    };

    [[noreturn]] void raise(const QString &text) const;
    void requireActive() const;
    void requireEditing() const;
    void setValue(int field, const QVariant &value);
    void startRow(int position);
    void moveTo(int row, bool bof, bool eof, bool rowReplaced = false);
    void setState(State state);
    void dropCurrent(); // from the rows kept, not from the database
    void postInsert();
    void postEdit();
    Row readRow(qint64 rowid) const;
    QString filtered(const QString &condition) const;
    // Runs one statement (Connection::execute), refusing text a server
    // cannot hold; a failure raises.
    QSqlQuery execute(const QString &statement, const QVariantList &bound) const;
    // SELECT rowid AS "rowid#", * ... WHERE condition, executed.
    QSqlQuery select(const QString &condition, const QVariantList &bound, const QString &tail = {}) const;
    QList<Row> readRows(const QString &condition, const QVariantList &bound) const;
    // The rows a query answered, the fields' values from `columns`.
    QList<Row> takeRows(QSqlQuery &query, const QVector<int> &columns) const;
    // What open() reads: the fields, their query columns, the first rows.
    struct FirstRows
    {
        QList<FieldDef> fields;
        QVector<int> columns;
        QList<Row> rows;
    };
    FirstRows readFirstRows() const;
    // Shows rows read, none of them current yet.
    void take(FirstRows &&read);
    const Row &loadedRow(int row) const;
    QSet<qint64> rowidsWhere(int field, const QString &value) const;
    // The ids of the selected rows that meet `condition` (one bound value), in order.
    QList<qint64> rowids(const QString &condition, const QVariant &bound) const;

    Connection *m_connection;
    QString m_table;
    QString m_filter;
    QList<FieldDef> m_fields;
    bool m_persistentFields;
    State m_state = State::Inactive;
    // A row whose values are empty has not been read yet; loadedRow() reads
    // its page, also for a const caller.
    mutable QList<Row> m_rows;
    QVector<int> m_columns;   // the query column of each field
    bool m_complete = true;   // every row's id has been read
    qint64 m_lastFetched = 0; // the highest rowid read from the table
    int m_current = -1;
    bool m_bof = true;
    bool m_eof = true;
    Row m_backup;         // the row as it was before edit()
    QSet<int> m_modified; // fields set since insert() or edit()
};
