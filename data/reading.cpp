/*
 * Keeps the reader's place in a settings file shared by the courses. Each course has a group named
 * by courseKey for its place, zoom and layout, while night mode and the student's name lie outside
 * the groups and hold for all courses. Loading and saving open the settings afresh and ask
 * refusedAsLink first; when it refuses, loads give defaults and saves do nothing.
 */
#include "data/reading.h"

#include "data/categories.h"
#include "data/serveruri.h"

#include <QCryptographicHash>
#include <QFileInfo>
#include <QSettings>
#include <algorithm>
#include <utility>
#include "data/logging.h"

namespace {

QSettings readingSettings()
{
    return QSettings(QStringLiteral("textbook"), QStringLiteral("reading"));
}

// QSettings saves through a symbolic link (to the file it names), so a link
// put in the settings file's place would have the program overwrite whatever
// it points to: such a file is neither read nor written.
bool refusedAsLink(const QSettings &settings)
{
    if (!QFileInfo(settings.fileName()).isSymLink())
        return false;
    static bool said = false;
    if (!std::exchange(said, true))
        qCWarning(lcReading, "%s is a symbolic link: where the reader stopped is neither read from it nor kept in it",
                 qPrintable(settings.fileName()));
    return true;
}

} // namespace

QString courseKey(const QString &course)
{
    // A slash in a QSettings key separates groups, so a path could not serve as a group name,
    // while a hash can. Publish names the copy folders by this key too: changing it would lose
    // both the saved places and the existing copies.
    return QString::fromLatin1(QCryptographicHash::hash(course.toUtf8(), QCryptographicHash::Sha1).toHex());
}

Reading Reading::load(const QString &course)
{
    QSettings settings = readingSettings();
    Reading reading;
    if (refusedAsLink(settings))
        return reading;
    // Read before beginGroup, which would put the course's key in front of the name.
    reading.nightMode = settings.value(QStringLiteral("nightMode"), false).toBool();
    settings.beginGroup(courseKey(course));
    // A stored number outside the list is pulled to its nearest end: with three categories 7
    // becomes 2 and -1 becomes 0.
    reading.category = std::clamp(settings.value(QStringLiteral("category"), 0).toInt(), 0, int(allCategories().size()) - 1);
    reading.entryId = settings.value(QStringLiteral("entry")).toString();
    reading.page = settings.value(QStringLiteral("page")).toString();
    reading.scroll = settings.value(QStringLiteral("scroll")).toPointF();
    const double zoom = settings.value(QStringLiteral("zoom"), 1.0).toDouble();
    // A stored text that is no number reads as 0 and so falls back to 1.0, as a negative zoom
    // does.
    reading.zoom = zoom > 0 ? zoom : 1.0;
    reading.splitter = settings.value(QStringLiteral("splitter")).toByteArray();
    reading.listShown = settings.value(QStringLiteral("list"), true).toBool();
    return reading;
}

void Reading::save(const QString &course) const
{
    QSettings settings = readingSettings();
    if (refusedAsLink(settings))
        return;
    // Courses whose database file is gone are forgotten, once a run; a
    // course on a server that does not answer now may well answer later.
    static bool tidied = false;
    if (!std::exchange(tidied, true)) {
        // Must run before beginGroup below, since childGroups and remove work within the current
        // group.
        for (const QString &group : settings.childGroups()) {
            const QString kept = settings.value(group + QStringLiteral("/course")).toString();
            if (!ServerUri::isServer(kept) && !QFileInfo::exists(kept))
                settings.remove(group);
        }
    }
    settings.setValue(QStringLiteral("nightMode"), nightMode);
    settings.beginGroup(courseKey(course));
    // The group's name cannot be turned back into the course, so the tidying above needs it stored
    // in full.
    settings.setValue(QStringLiteral("course"), course);
    settings.setValue(QStringLiteral("category"), category);
    settings.setValue(QStringLiteral("entry"), entryId);
    settings.setValue(QStringLiteral("page"), page);
    settings.setValue(QStringLiteral("scroll"), scroll);
    settings.setValue(QStringLiteral("zoom"), zoom);
    settings.setValue(QStringLiteral("splitter"), splitter);
    settings.setValue(QStringLiteral("list"), listShown);
}

QString Reading::studentName()
{
    const QSettings settings = readingSettings();
    return refusedAsLink(settings) ? QString() : settings.value(QStringLiteral("studentName")).toString();
}

void Reading::saveStudentName(const QString &name)
{
    QSettings settings = readingSettings();
    // Runs of blanks are folded before the cut, so they use up none of the 255 characters.
    if (!refusedAsLink(settings))
        settings.setValue(QStringLiteral("studentName"), name.simplified().left(255));
}
