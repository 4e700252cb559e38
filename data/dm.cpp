#include "data/dm.h"

#include "data/categories.h"
#include "data/connection.h"
#include "data/dataset.h"
#include "data/datasource.h"
#include "data/errors.h"
#include "data/searchindex.h"
#include "data/serverschema.h"
#include "data/serveruri.h"
#include "data/studentnotes.h"

#include <QSqlDriver>
#include <QTimer>

#include <QFileInfo>

TDMDB *DMDB = nullptr;

TDMDB::TDMDB(const QString &course, const std::function<void(const Error &)> &report, QObject *parent, bool readOnly)
    : QObject(parent)
    , ADOConnection1(std::make_unique<Connection>(QStringLiteral("ADOConnection1"), course))
    , m_course(ServerUri::isServer(course) ? course : QFileInfo(course).absoluteFilePath())
    , m_server(ServerUri::isServer(course) ? course : QString())
{
    setObjectName(QStringLiteral("DMDB"));
    for (const Category &category : allCategories())
        this->*category.dataset = makeCategory(category);
    ADOQSetup = new Dataset(QStringLiteral("ADOQSetup"), ADOConnection1.get(), QStringLiteral("setup"), QString(), {}, this);
    for (const Category &category : allCategories())
        this->*category.source = new DataSource(this->*category.dataset, this);
    DSSetup = new DataSource(ADOQSetup, this);

    try {
        if (readOnly)
            ADOConnection1->openReadOnly();
        else
            ADOConnection1->open();
    } catch (const Error &error) {
        report(error);
    }
    if (ADOConnection1->isServer() && ADOConnection1->isOpen())
        listen();
    // A server that did not answer is not asked again, a wait each.
    if (ADOConnection1->isServer() && !ADOConnection1->isOpen())
        return;
    // Each dataset opens the connection again if it is still closed, and
    // reports its own failure.
    for (Dataset *dataset : {ADOQLab, ADOQSetup, ADOQLek, ADOQNext}) {
        try {
            dataset->open();
        } catch (const Error &error) {
            report(error);
        }
    }
}

TDMDB::~TDMDB() = default;

namespace {

int &serverCheckInterval()
{
    static int milliseconds = 10000;
    return milliseconds;
}

} // namespace

void TDMDB::setServerCheckInterval(int milliseconds)
{
    serverCheckInterval() = milliseconds;
}

void TDMDB::listen()
{
    QSqlDriver *driver = ADOConnection1->database().driver();
    if (!driver || !driver->subscribeToNotification(QString::fromLatin1(ServerSchema::courseChannel))
        || !driver->subscribeToNotification(QString::fromLatin1(ServerSchema::pagesChannel)))
        return;
    if (!m_courseHeard) {
        // A change of many rows is many announcements: read once after them.
        m_courseHeard = new QTimer(this);
        m_courseHeard->setSingleShot(true);
        m_courseHeard->setInterval(100);
        connect(m_courseHeard, &QTimer::timeout, this, [this] {
            for (Dataset *dataset : {ADOQLab, ADOQSetup, ADOQLek, ADOQNext})
                dataset->reread();
            emit courseChanged();
        });
        m_pagesHeard = new QTimer(this);
        m_pagesHeard->setSingleShot(true);
        m_pagesHeard->setInterval(100);
        connect(m_pagesHeard, &QTimer::timeout, this, &TDMDB::pagesChanged);
        auto *check = new QTimer(this);
        check->setInterval(serverCheckInterval());
        connect(check, &QTimer::timeout, this, &TDMDB::checkServer);
        check->start();
    }
    if (m_heardFrom != driver) {
        m_heardFrom = driver;
        connect(driver, &QSqlDriver::notification, this, [this](const QString &name) {
            (name == QLatin1String(ServerSchema::pagesChannel) ? m_pagesHeard : m_courseHeard)->start();
        });
    }
}

// A connection the server dropped (a restart) hears nothing more, and
// nothing says so until it is used: it is tried now and then, and once it
// is connected again it listens again and reads what it missed.
void TDMDB::checkServer()
{
    if (!ADOConnection1->isServer())
        return;
    const QSqlDriver *driver = ADOConnection1->isOpen() ? ADOConnection1->database().driver() : nullptr;
    const bool listening = driver && !driver->subscribedToNotifications().isEmpty();
    try {
        // The driver closes a connection whose server went away.
        ADOConnection1->open();
        ADOConnection1->execute(ADOConnection1->name(), QStringLiteral("SELECT 1"));
    } catch (const Error &) {
        return; // the next try connects again
    }
    if (listening)
        return;
    listen();
    m_courseHeard->start();
    m_pagesHeard->start();
}

QString TDMDB::course() const
{
    // Read from its copy while the server is away, it is the server's course still.
    if (!m_server.isEmpty())
        return ServerUri::withoutPassword(m_server);
    if (ADOConnection1->isAccessCopy())
        return ADOConnection1->openedPath();
    return ADOConnection1->isServer() ? ADOConnection1->shownName() : m_course;
}

Dataset *TDMDB::makeCategory(const Category &category)
{
    const QList<FieldDef> fields{
        {idField, FieldDef::AutoInc, QString(), false},
        {titleField, FieldDef::Text, category.titleLabel, true, textSize, 41},
        {filenameField, FieldDef::Text, QString(), false, textSize},
        {typeField, FieldDef::Integer, QString(), false},
    };
    return new Dataset(category.datasetName, ADOConnection1.get(), QStringLiteral("files"), categoryFilter(category.code), fields, this);
}

// `type + 0`: the code compared as a number, also where the column holds
// it as text. A server adds no number to text: there the code is an untyped
// literal, an integer to an integer column (so the index on the category
// serves) and text to a text column (" 1" or "01" are not "1").
QString TDMDB::categoryFilter(int code) const
{
    const QString filter = ADOConnection1->isServer() ? QStringLiteral("type = '%1'") : QStringLiteral("type + 0 = %1");
    return filter.arg(code);
}

void TDMDB::switchTo(const QString &course, const std::function<void(const Error &)> &report)
{
    ADOConnection1->reopen(course);
    m_course = course;
    for (const Category &category : allCategories())
        (this->*category.dataset)->setFilter(categoryFilter(category.code));
    if (ADOConnection1->isServer())
        listen();
    // The copy's rows have the server's ids: the current rows stay.
    for (Dataset *dataset : {ADOQLab, ADOQSetup, ADOQLek, ADOQNext}) {
        try {
            if (dataset->isActive())
                dataset->reread();
            else
                dataset->open();
        } catch (const Error &error) {
            report(error);
        }
    }
    emit courseChanged();
}

Dataset *TDMDB::categoryDataset(int code) const
{
    const Category *category = categoryByCode(code);
    return category ? this->*category->dataset : nullptr;
}

SearchIndex *TDMDB::search()
{
    if (!m_search) {
        // Read through a connection of its own: a server's URI as given (the
        // password asked for is kept for it), a file course's file as read.
        const bool server = ADOConnection1->isServer();
        const QString database = server || !ADOConnection1->isAccessCopy() ? m_course : ADOConnection1->openedPath();
        // The copy read while the server is away has an index of its own.
        m_search = new SearchIndex(database, SearchIndex::folderFor(server ? course() : database), this);
        for (Dataset *dataset : {ADOQLek, ADOQLab, ADOQNext}) {
            // A row stored (the dataset back in browse state) or deleted.
            connect(dataset, &Dataset::stateChanged, m_search, [dataset, index = m_search] {
                if (dataset->state() == Dataset::State::Browse)
                    index->refresh();
            });
            connect(dataset, &Dataset::rowsChanged, m_search, &SearchIndex::refresh);
        }
    }
    return m_search;
}

StudentNotes *TDMDB::notes()
{
    if (!m_notes)
        m_notes = std::make_unique<StudentNotes>(course());
    return m_notes.get();
}

DataSource *TDMDB::categorySource(int code) const
{
    const Category *category = categoryByCode(code);
    return category ? this->*category->source : nullptr;
}
