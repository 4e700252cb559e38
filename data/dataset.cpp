/*
 * Keeps the rows of one table in memory with a current row, and writes changes back one row at a
 * time. Opening reads a first batch with its values; fetchAll adds the rest as bare row ids, whose
 * values loadedRow reads by the page when they are asked for. edit, insert and append change the
 * state, setValue notes the changed fields in m_modified, and post makes SQL of them. Moving to
 * another row first posts or cancels through checkBrowseMode. A Field is a handle on one column of
 * whichever row is current.
 */
#include "data/dataset.h"

#include "data/connection.h"
#include "data/dm.h"
#include "data/errors.h"

#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>
#include <limits>

namespace {

// What a write is told when its row was changed or deleted by another
// program since it was read.
const QString rowNotLocatedText =
    QStringLiteral("Row cannot be located for updating. Some values may have been changed since it was last read");

// Whatever is not an integer is handled as text, real numbers included. AutoInc is not given here,
// so a field is of that kind only when the constructor's list says so.
FieldDef::Kind kindOf(const QSqlField &field)
{
    switch (field.metaType().id()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        return FieldDef::Integer;
    default:
        return FieldDef::Text;
    }
}

// A lone surrogate is no character, and on its way into the database it
// would swallow the character after it; it becomes U+FFFD instead.
QString wholeCharacters(const QString &text)
{
    QString result = text;
    for (qsizetype i = 0; i < result.size(); ++i) {
        // A proper pair is stepped over whole. In "a", a high surrogate, "b", the surrogate has no
        // partner, so it alone is replaced and "b" stays.
        if (result.at(i).isHighSurrogate() && i + 1 < result.size() && result.at(i + 1).isLowSurrogate())
            ++i;
        else if (result.at(i).isSurrogate())
            result[i] = QChar::ReplacementCharacter;
    }
    return result;
}

} // namespace

// ---- Field ----------------------------------------------------------------

QString Field::name() const
{
    return def().name;
}

const FieldDef &Field::def() const
{
    // The reference points into the dataset's own list, which take() replaces, so it must not be
    // kept across open() or reread().
    return m_dataset->m_fields.at(m_index);
}

bool Field::isNull() const
{
    m_dataset->requireActive();
    // An open dataset without rows reads as null; a closed one raises an error.
    return m_dataset->isEmpty() || m_dataset->value(m_dataset->m_current, m_index).isNull();
}

QString Field::asString() const
{
    return isNull() ? QString() : m_dataset->value(m_dataset->m_current, m_index).toString();
}

int Field::asInteger() const
{
    // Null reads as 0, so a caller that must tell it from a stored 0 asks isNull() first.
    if (isNull())
        return 0;
    const QVariant v = m_dataset->value(m_dataset->m_current, m_index);
    bool ok = false;
    const int number = v.toInt(&ok);
    if (!ok)
        m_dataset->raise(QStringLiteral("'%1' is not a valid integer value").arg(v.toString()));
    return number;
}

void Field::setAsString(const QString &text)
{
    const FieldDef &field = def();
    // Lone surrogates are replaced before the cut, and the cut does not split a pair, so the
    // stored text holds whole characters.
    if (field.kind == FieldDef::Text) {
        // Empty text is stored as empty text, not as NULL.
        QString stored = Dataset::cutText(wholeCharacters(text), field.size);
        // A null QString would be bound as NULL; this literal is empty but not null.
        if (stored.isNull())
            stored = QStringLiteral("");
        m_dataset->setValue(m_index, stored);
        return;
    }
    bool ok = false;
    const int number = text.toInt(&ok);
    if (!ok)
        m_dataset->raise(QStringLiteral("'%1' is not a valid integer value").arg(text));
    setAsInteger(number);
}

void Field::setAsInteger(int value)
{
    if (def().kind == FieldDef::Text)
        m_dataset->setValue(m_index, QString::number(value));
    else
        m_dataset->setValue(m_index, QVariant(qlonglong(value)));
}

// ---- Dataset ----------------------------------------------------------------

Dataset::Dataset(const QString &name, Connection *connection, const QString &table, const QString &filter, const QList<FieldDef> &fields,
                 QObject *parent)
    : QObject(parent)
    , m_connection(connection)
    , m_table(table)
    , m_filter(filter)
    , m_fields(fields)
    , m_persistentFields(!fields.isEmpty())
{
    setObjectName(name);
}

QString Dataset::cutText(const QString &text, int size)
{
    // A size of 0 or less means no limit. Sizes count UTF-16 units, not characters.
    if (size <= 0 || text.size() <= size)
        return text;
    int end = size;
    // With size 3 and a pair in places 2 and 3, the cut would fall inside the pair; end becomes 2
    // and both halves go.
    if (text.at(end - 1).isHighSurrogate())
        --end;
    return text.left(end);
}

QString Dataset::displayText(const QString &text)
{
    if (text.size() <= TDMDB::textSize)
        return text;
    // One place is given up for the ellipsis, so the result is no longer than textSize.
    return cutText(text, TDMDB::textSize - 1) + QChar(0x2026);
}

void Dataset::raise(const QString &text) const
{
    throw DatabaseError(name(), text);
}

void Dataset::requireActive() const
{
    if (!isActive())
        raise(QStringLiteral("Cannot perform this operation on a closed dataset"));
}

void Dataset::requireEditing() const
{
    requireActive();
    if (!isEditing())
        raise(QStringLiteral("Dataset not in edit or insert mode"));
}

void Dataset::setState(State state)
{
    if (m_state == state)
        return;
    m_state = state;
    emit stateChanged();
}

void Dataset::open()
{
    if (isActive())
        return;
    take(readFirstRows());
    // With no rows there is no current one (-1), and the dataset is at its beginning and its end
    // at once.
    moveTo(m_rows.isEmpty() ? -1 : 0, true, m_rows.isEmpty());
}

Dataset::FirstRows Dataset::readFirstRows() const
{
    m_connection->open();
    // One row more than firstRows is asked for, which tells without a count whether more remain:
    // were it 100, then 101 rows back would mean more may follow, and 100 or fewer that these are
    // all. The extra row is kept.
    QSqlQuery query = select(filtered(QString()), {}, QStringLiteral(" ORDER BY %1 LIMIT %2").arg(m_connection->rowKey()).arg(firstRows + 1));

    // Map the program's fields onto the columns the query returned (column 0
    // is the rowid).
    const QSqlRecord record = query.record();
    FirstRows read{m_fields, {}, {}};
    // Without fields given to the constructor, the columns are taken anew at each such read. The
    // loop starts at 1 to pass over the key that select() puts in front.
    if (!m_persistentFields) {
        read.fields.clear();
        for (int i = 1; i < record.count(); ++i)
            read.fields.append(FieldDef{record.fieldName(i), kindOf(record.field(i)), QString(), true, 0, 0});
    }
    for (const FieldDef &field : std::as_const(read.fields)) {
        const int column = record.indexOf(field.name);
        // indexOf gives -1 for a missing column, and 0 is the key in front, which is not one of
        // the fields.
        if (column < 1)
            raise(QStringLiteral("Field '%1' not found").arg(field.name));
        read.columns.append(column);
    }
    read.rows = takeRows(query, read.columns);
    return read;
}

void Dataset::take(FirstRows &&read)
{
    m_fields = std::move(read.fields);
    m_columns = std::move(read.columns);
    m_rows = std::move(read.rows);
    m_complete = m_rows.size() <= firstRows;
    // fetchAll goes on from this id, so it must be that of the last row kept; the rows come
    // ordered by it.
    m_lastFetched = m_rows.isEmpty() ? 0 : m_rows.last().rowid;
    // No row is current until the caller moves to one, as open() and reread() do right after.
    m_current = -1;
    m_bof = m_eof = true;
    m_modified.clear();
    setState(State::Browse);
    emit rowsChanged();
}

void Dataset::reread()
{
    // During an edit nothing is read, since new rows would drop the values not posted yet.
    if (!isActive() || isEditing())
        return;
    const qint64 current = m_current >= 0 ? m_rows.at(m_current).rowid : 0;
    const int place = m_current;
    // Read whole before the rows kept are dropped: a read that fails leaves
    // them shown.
    take(readFirstRows());
    // The current row lay beyond the first batch, so the other ids are needed before it can be
    // looked for.
    if (current > m_lastFetched && canFetchMore())
        fetchAll();
    // The row is found by its id, as its place may have shifted. The move is announced even when
    // the place is the same, because the values were read anew.
    for (int row = 0; row < m_rows.size(); ++row) {
        if (m_rows.at(row).rowid == current) {
            moveTo(row, false, false, true);
            return;
        }
    }
    if (m_rows.isEmpty())
        moveTo(-1, true, true, true);
    else
        moveTo(qBound(0, place, int(m_rows.size()) - 1), false, false, true);
}

void Dataset::close()
{
    // An edit not posted yet is dropped here, not stored.
    m_rows.clear();
    m_complete = true;
    m_lastFetched = 0;
    m_current = -1;
    m_bof = m_eof = true;
    m_modified.clear();
    setState(State::Inactive);
    emit rowsChanged();
    emit currentChanged();
}

void Dataset::moveTo(int row, bool bof, bool eof, bool rowReplaced)
{
    // The same index can hold another row: with row 3 deleted, the old row 4 is at index 3.
    // Callers say so with rowReplaced, or nobody would be told.
    const bool moved = rowReplaced || row != m_current;
    m_current = row;
    m_bof = bof;
    m_eof = eof;
    if (moved)
        emit currentChanged();
}

void Dataset::setRecNo(int row)
{
    requireActive();
    // Choosing the current row again does nothing while browsing, but during an edit it goes on
    // and ends the edit.
    if (row == m_current && !isEditing())
        return;
    checkBrowseMode();
    // Compared only after checkBrowseMode, which can take a cancelled new row out of the list.
    if (row >= m_rows.size())
        fetchAll();
    if (m_rows.isEmpty())
        return;
    row = qBound(0, row, int(m_rows.size()) - 1);
    moveTo(row, false, false);
}

void Dataset::first()
{
    requireActive();
    checkBrowseMode();
    moveTo(m_rows.isEmpty() ? -1 : 0, true, m_rows.isEmpty());
}

void Dataset::last()
{
    requireActive();
    checkBrowseMode();
    fetchAll();
    moveTo(int(m_rows.size()) - 1, m_rows.isEmpty(), true);
}

void Dataset::next()
{
    requireActive();
    checkBrowseMode();
    // The rest is read only on reaching the end of what is there. Past the last row the current
    // one stays and m_eof alone is set, so a loop until the end still visits the last row.
    if (m_current + 1 >= m_rows.size())
        fetchAll();
    if (m_current + 1 < m_rows.size())
        moveTo(m_current + 1, false, false);
    else
        m_eof = true;
}

void Dataset::prior()
{
    requireActive();
    checkBrowseMode();
    // On the first row, just m_bof changes; no signal is sent.
    if (m_current > 0)
        moveTo(m_current - 1, false, false);
    else
        m_bof = true;
}

bool Dataset::locate(const QString &field, const QString &value)
{
    requireActive();
    const int index = fieldIndex(field);
    if (index < 0)
        raise(QStringLiteral("Field '%1' not found").arg(field));
    checkBrowseMode();
    QSet<qint64> stored; // rows not read yet are asked of the database
    bool asked = false;
    for (int row = 0;; ++row) {
        // The search runs from the first row, not the current one, and reads the other ids only
        // when the first batch holds no match.
        if (row == m_rows.size() && canFetchMore())
            fetchAll();
        if (row == m_rows.size())
            return false;
        const Row &r = m_rows.at(row);
        bool match = false;
        if (r.values.isEmpty()) {
            // One query finds the matching ids for the rows without values, which spares loading
            // them page by page. The flag keeps an empty answer from being asked for again.
            if (!asked)
                stored = rowidsWhere(index, value);
            asked = true;
            match = stored.contains(r.rowid);
        } else {
            const QVariant &v = r.values.at(index);
            // Null matches nothing, not even empty text, as in the SQL comparison used for rows
            // not loaded.
            match = !v.isNull() && v.toString() == value;
        }
        if (match) {
            moveTo(row, false, false);
            return true;
        }
    }
}

QSet<qint64> Dataset::rowidsWhere(int field, const QString &value) const
{
    // The cast lets an integer column be compared with the text "12".
    const QList<qint64> found = rowids(QStringLiteral("CAST(%1 AS TEXT) = ?").arg(quotedIdentifier(m_fields.at(field).name)), value);
    return QSet<qint64>(found.begin(), found.end());
}

QList<qint64> Dataset::rowids(const QString &condition, const QVariant &bound) const
{
    // The condition must hold exactly one mark, for `bound`.
    QSqlQuery query = execute(QStringLiteral("SELECT %1 FROM %2 WHERE %3 ORDER BY %1")
                                  .arg(m_connection->rowKey(), quotedIdentifier(m_table), filtered(condition)),
                              {bound});
    QList<qint64> result;
    while (query.next())
        result.append(query.value(0).toLongLong());
    // next() answers false at the end and on an error alike; without this check a broken read
    // would pass for a shorter list.
    if (query.lastError().isValid())
        m_connection->fail(name(), query.lastError());
    return result;
}

void Dataset::fetchAll()
{
    requireActive();
    if (m_complete)
        return;
    QList<Row> rows;
    // Ids above the last one read, in order: the list stays sorted and no row comes twice. When
    // the query fails, m_complete is still false and a later call tries again.
    for (qint64 rowid : rowids(m_connection->rowKey() + QStringLiteral(" > ?"), m_lastFetched))
        rows.append(Row{rowid, {}});
    m_complete = true;
    if (rows.isEmpty())
        return;
    m_lastFetched = rows.last().rowid;
    const int first = int(m_rows.size());
    // Both ends are included: 50 ids after 101 rows are announced as 101 to 150.
    emit rowsAboutToBeAppended(first, first + int(rows.size()) - 1);
    m_rows.append(std::move(rows));
    emit rowsAppended();
}

int Dataset::fieldIndex(const QString &name) const
{
    for (int i = 0; i < m_fields.size(); ++i) {
        if (m_fields.at(i).name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

Field Dataset::fieldByName(const QString &name)
{
    const int index = fieldIndex(name);
    if (index < 0)
        raise(QStringLiteral("Field '%1' not found").arg(name));
    return Field(this, index);
}

QVariant Dataset::value(int row, int field) const
{
    // A place outside the rows or fields gives a null value, not an error.
    if (row < 0 || row >= m_rows.size() || field < 0 || field >= m_fields.size())
        return {};
    try {
        return loadedRow(row).values.at(field);
    } catch (const Error &) {
        return {}; // shown blank; loadedRow gave the page empty values
    }
}

const Dataset::Row &Dataset::loadedRow(int row) const
{
    // An empty list of values marks a row not loaded yet. The reference returned holds only until
    // m_rows changes.
    if (!m_rows.at(row).values.isEmpty())
        return m_rows.at(row);
    // The page around the row, in one query.
    const int first = row / pageRows * pageRows;
    // Were pageRows 50, row 120 would give the page from 100 up to, but not including, 150, or up
    // to the end of the rows.
    const int end = qMin(first + pageRows, int(m_rows.size()));
    qint64 low = std::numeric_limits<qint64>::max();
    qint64 high = 0;
    for (int i = first; i < end; ++i) {
        // The range is drawn around the rows without values only. Ids of loaded rows may still
        // fall inside it; fill() leaves those as they are.
        if (m_rows.at(i).values.isEmpty()) {
            low = qMin(low, m_rows.at(i).rowid);
            high = qMax(high, m_rows.at(i).rowid);
        }
    }
    QHash<qint64, QVector<QVariant>> read;
    auto fill = [&] {
        // A row gone from the table or the selection meanwhile shows empty.
        for (int i = first; i < end; ++i) {
            // A missing id gets a full list of nulls, not an empty one, so the row counts as
            // loaded.
            if (m_rows.at(i).values.isEmpty())
                m_rows[i].values = read.value(m_rows.at(i).rowid, QVector<QVariant>(m_fields.size()));
        }
    };
    try {
        for (Row &r : readRows(filtered(m_connection->rowKey() + QStringLiteral(" BETWEEN ? AND ?")), {low, high}))
            read.insert(r.rowid, std::move(r.values));
    } catch (const Error &) {
        fill(); // not asked again on every paint
        throw;
    }
    fill();
    return m_rows.at(row);
}

void Dataset::setValue(int field, const QVariant &value)
{
    requireEditing();
    if (m_fields.at(field).kind == FieldDef::AutoInc)
        raise(QStringLiteral("Field '%1' cannot be modified").arg(m_fields.at(field).name));
    // Relies on the row's values being there: edit() loads them first, and startRow() makes a full
    // list.
    m_rows[m_current].values[field] = value;
    m_modified.insert(field);
    emit valuesChanged(m_current);
}

void Dataset::startRow(int position)
{
    // Id 0 stands for a row not stored yet; postInsert puts the stored row in its place.
    m_rows.insert(position, Row{0, QVector<QVariant>(m_fields.size())});
    m_modified.clear();
    setState(State::Insert);
    emit rowsChanged();
    moveTo(position, false, false, true);
}

// A stored row would come back with the rows read later: they are all read
// before one is added.
void Dataset::insert()
{
    requireActive();
    checkBrowseMode();
    fetchAll();
    // The new row goes in front of the current one, or first when there is none.
    startRow(m_current < 0 ? 0 : m_current);
}

void Dataset::append()
{
    requireActive();
    checkBrowseMode();
    fetchAll();
    startRow(m_rows.size());
}

void Dataset::edit()
{
    requireActive();
    if (isEditing())
        return;
    // Editing a dataset without rows begins a new row instead.
    if (m_rows.isEmpty()) {
        insert();
        return;
    }
    // Loaded before the state changes, so a failed read leaves the dataset browsing. cancel() puts
    // this copy back, and postEdit compares the database with it.
    m_backup = loadedRow(m_current);
    m_modified.clear();
    setState(State::Edit);
}

void Dataset::cancel()
{
    requireActive();
    if (m_state == State::Insert) {
        m_rows.removeAt(m_current);
        // The row that moves up becomes current, or the last one: a row appended to 3 rows is at
        // index 3, and cancelling it leads to 2. An empty list gives -1.
        const int row = qMin(m_current, int(m_rows.size()) - 1);
        m_modified.clear();
        setState(State::Browse);
        emit rowsChanged();
        moveTo(row, m_rows.isEmpty(), m_rows.isEmpty(), true);
    } else if (m_state == State::Edit) {
        m_rows[m_current] = m_backup;
        m_modified.clear();
        setState(State::Browse);
        emit valuesChanged(m_current);
    }
}

void Dataset::checkBrowseMode()
{
    if (!isEditing())
        return;
    // A new row in which nothing was set is thus dropped, not stored blank. When post() throws,
    // the edit stays open and the caller's move does not take place.
    if (isModified())
        post();
    else
        cancel();
}

void Dataset::post()
{
    requireEditing();
    m_connection->requireWritable(name());
    if (m_state == State::Insert)
        postInsert();
    else
        postEdit();
    // Reached only once the write has succeeded; after an error the state and the typed values
    // stay, to be corrected or cancelled.
    m_modified.clear();
    setState(State::Browse);
    emit valuesChanged(m_current);
}

void Dataset::postTogether(const std::function<void()> &writes)
{
    requireActive();
    // An edit already under way is posted before the transaction, so it stays stored even when
    // `writes` fails.
    checkBrowseMode();
    // Qt lists share their data until one is changed, so this copy costs little.
    const QList<Row> rows = m_rows;
    const bool complete = m_complete;
    const qint64 lastFetched = m_lastFetched;
    const int current = m_current;
    const bool bof = m_bof;
    const bool eof = m_eof;
    try {
        m_connection->inTransaction(name(), writes);
    } catch (...) {
        // The transaction stored nothing, so rows that `writes` added, changed or dropped in
        // memory must go back too, or the list would show what the database does not hold.
        m_rows = rows;
        m_complete = complete;
        m_lastFetched = lastFetched;
        m_modified.clear();
        setState(State::Browse);
        emit rowsChanged();
        moveTo(current, bof, eof, true);
        throw;
    }
}

void Dataset::postInsert()
{
    QStringList columns;
    QStringList marks;
    QVariantList values;
    // Only the fields that were set are named; the database gives the others their defaults.
    for (int field : std::as_const(m_modified)) {
        columns << quotedIdentifier(m_fields.at(field).name);
        marks << QStringLiteral("?");
        values << m_rows.at(m_current).values.at(field);
    }
    QString statement = QStringLiteral("INSERT INTO ") + quotedIdentifier(m_table);
    if (columns.isEmpty())
        statement += QStringLiteral(" DEFAULT VALUES");
    else
        statement += QStringLiteral(" (%1) VALUES (%2)").arg(columns.join(QStringLiteral(", ")), marks.join(QStringLiteral(", ")));
    // A server names the row it made in the answer.
    if (m_connection->isServer())
        statement += QStringLiteral(" RETURNING ") + m_connection->rowKey();
    QSqlQuery query = execute(statement, values);
    // A server's answer is read after the statement ran: a connection lost
    // then leaves it unknown whether the row was stored, which is no success.
    if (m_connection->isServer() && !query.next())
        m_connection->fail(name(), query.lastError());
    const qint64 rowid = m_connection->isServer() ? query.value(0).toLongLong() : query.lastInsertId().toLongLong();
    query.finish();
    // Take the stored row back, with the id and any defaults the database gave it.
    Row stored = readRow(rowid);
    // The insert has succeeded, so failing to read the row back is no error: the typed values are
    // kept with the new id.
    if (stored.rowid == 0) {
        stored = Row{rowid, m_rows.at(m_current).values};
        // Where the key is a column of the row's own (a server's id), its
        // value is known all the same.
        if (const int key = fieldIndex(m_connection->rowKey()); key >= 0)
            stored.values[key] = rowid;
    }
    m_rows[m_current] = stored;
}

void Dataset::postEdit()
{
    // Nothing was set: no statement is run, and post() simply returns to browsing.
    if (m_modified.isEmpty())
        return;
    // Only the fields that were set, and only while they still hold what was
    // read: a row another program changed or replaced meanwhile (its id
    // reused) is not overwritten.
    QStringList assignments;
    QStringList unchanged;
    QVariantList newValues;
    QVariantList oldValues;
    // An ordinary "=" is never true for NULL, so a field that was null when read would always seem
    // changed.
    const QString sameAs = QLatin1Char(' ') + m_connection->sameAs() + QStringLiteral(" ?");
    for (int field : std::as_const(m_modified)) {
        assignments << quotedIdentifier(m_fields.at(field).name) + QStringLiteral(" = ?");
        unchanged << quotedIdentifier(m_fields.at(field).name) + sameAs;
        newValues << m_rows.at(m_current).values.at(field);
        oldValues << m_backup.values.at(field);
    }
    const QString statement = QStringLiteral("UPDATE %1 SET %2 WHERE %3 = ? AND %4")
                                  .arg(quotedIdentifier(m_table), assignments.join(QStringLiteral(", ")), m_connection->rowKey(),
                                       unchanged.join(QStringLiteral(" AND ")));
    // The values must follow the marks: new values, key, old values. Changing a title from "A" to
    // "B" in row 7 binds "B", 7, "A".
    const QSqlQuery query = execute(statement, newValues + QVariantList{m_rows.at(m_current).rowid} + oldValues);
    if (query.numRowsAffected() == 0)
        raise(rowNotLocatedText);
}

// The stored row, whatever the filter says; an empty row when it is gone or
// cannot be read.
Dataset::Row Dataset::readRow(qint64 rowid) const
{
    try {
        const QList<Row> rows = readRows(m_connection->rowKey() + QStringLiteral(" = ?"), {rowid});
        return rows.isEmpty() ? Row{} : rows.first();
    } catch (const Error &) {
        return {};
    }
}

QString Dataset::filtered(const QString &condition) const
{
    if (m_filter.isEmpty())
        return condition;
    // The brackets keep an OR inside the filter from undoing the condition: rowid > ? AND (type =
    // 1 OR type = 2).
    const QString filter = QLatin1Char('(') + m_filter + QLatin1Char(')');
    return condition.isEmpty() ? filter : condition + QStringLiteral(" AND ") + filter;
}

QSqlQuery Dataset::execute(const QString &statement, const QVariantList &bound) const
{
    // A server's text cannot hold the character 0; the driver would cut the
    // statement there.
    if (m_connection->isServer()) {
        for (const QVariant &value : bound) {
            if (value.typeId() == QMetaType::QString && value.toString().contains(QChar(0)))
                raise(QStringLiteral("В тексте есть символ с кодом 0, а сервер учебника такой текст не хранит; изменения не сохранены"));
        }
    }
    return m_connection->execute(name(), statement, bound);
}

QSqlQuery Dataset::select(const QString &condition, const QVariantList &bound, const QString &tail) const
{
    // The key comes first, where takeRows reads it as column 0. Its odd alias keeps it apart from
    // a column of the table's own, such as a server's id.
    QString text = QStringLiteral("SELECT %1 AS \"rowid#\", * FROM ").arg(m_connection->rowKey()) + quotedIdentifier(m_table);
    if (!condition.isEmpty())
        text += QStringLiteral(" WHERE ") + condition;
    return execute(text + tail, bound);
}

QList<Dataset::Row> Dataset::readRows(const QString &condition, const QVariantList &bound) const
{
    QSqlQuery query = select(condition, bound);
    // Uses the column places found when the dataset was opened, so it needs an open one.
    return takeRows(query, m_columns);
}

QList<Dataset::Row> Dataset::takeRows(QSqlQuery &query, const QVector<int> &columns) const
{
    QList<Row> rows;
    while (query.next()) {
        Row row{query.value(0).toLongLong(), QVector<QVariant>(columns.size())};
        for (int i = 0; i < columns.size(); ++i)
            row.values[i] = query.value(columns.at(i));
        rows.append(std::move(row));
    }
    if (query.lastError().isValid())
        m_connection->fail(name(), query.lastError());
    return rows;
}

void Dataset::moveCurrentTo(Dataset *other)
{
    // Nothing is written to the database here; the row only passes from one list to the other. Its
    // id is looked up in the other's table, so both must be on the same one.
    requireActive();
    other->requireActive();
    checkBrowseMode();
    other->checkBrowseMode();
    if (m_rows.isEmpty())
        raise(QStringLiteral("Cannot perform this operation on an empty dataset"));
    other->fetchAll();
    // Read back through the other dataset's own fields.
    Row row = other->readRow(m_rows.at(m_current).rowid);
    // Checked before dropCurrent(), so a row that cannot be read back stays in this dataset.
    if (row.rowid == 0)
        raise(rowNotLocatedText);
    dropCurrent();
    other->m_rows.append(std::move(row));
    emit other->rowsChanged();
    other->moveTo(int(other->m_rows.size()) - 1, false, false, true);
}

void Dataset::dropCurrent()
{
    // Changes the list in memory alone. The next row takes the place, or the last one does:
    // dropping index 4 of 5 rows leads to 3.
    m_rows.removeAt(m_current);
    const int row = qMin(m_current, int(m_rows.size()) - 1);
    emit rowsChanged();
    moveTo(row, m_rows.isEmpty(), m_rows.isEmpty(), true);
}

void Dataset::remove()
{
    requireActive();
    // A new row was never stored, so cancelling it is enough.
    if (m_state == State::Insert) {
        cancel();
        return;
    }
    // Puts back the values as read, since the DELETE compares the stored row with them.
    if (m_state == State::Edit)
        cancel();
    if (m_rows.isEmpty())
        raise(QStringLiteral("Cannot perform this operation on an empty dataset"));
    m_connection->requireWritable(name());
    // Only the row as it was read: one that another program changed or
    // replaced meanwhile (its id reused) stays.
    const Row &stored = loadedRow(m_current);
    QStringList unchanged{m_connection->rowKey() + QStringLiteral(" = ?")};
    const QString sameAs = QLatin1Char(' ') + m_connection->sameAs() + QStringLiteral(" ?");
    // Every field is compared here, while postEdit compares only those that were set. The values
    // are bound in this same order, after the key.
    for (const FieldDef &field : std::as_const(m_fields))
        unchanged << quotedIdentifier(field.name) + sameAs;
    const QSqlQuery query =
        execute(QStringLiteral("DELETE FROM %1 WHERE %2").arg(quotedIdentifier(m_table), unchanged.join(QStringLiteral(" AND "))),
                QVariantList{stored.rowid} + QVariantList(stored.values.begin(), stored.values.end()));
    // No row deleted and none found by the id means it is already gone, which counts as done. If
    // it is still there, it was changed meanwhile and is kept.
    if (query.numRowsAffected() == 0 && readRow(stored.rowid).rowid != 0)
        raise(rowNotLocatedText);
    // `stored` refers into the list and must not be used after this.
    dropCurrent();
    emit removed();
}
