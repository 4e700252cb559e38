#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

typedef struct zip zip_t;

// A zip read with libzip, unpacked safely: every name stays inside the
// folder ("..", absolute names, symbolic links, devices, fifos and sockets
// are refused), encrypted entries are refused, and the bytes actually
// inflated are counted against the limits below, whatever the headers say.
// Names are UTF-8 when the zip says so or their bytes are valid UTF-8, else
// CP866 (what Russian Windows writes); a backslash is a separator.
class ZipArchive
{
public:
    struct Limits
    {
        qint64 totalBytes; // all entries together, unpacked
        qint64 entries;
        // An entry that inflates to more than this many times its
        // compressed size (past the first megabyte) is taken for a bomb.
        // Deflate cannot pass about 1030, so this only stops other methods.
        int ratio;
    };
    // 2 GiB, 100,000 entries, 2,000 times.
    static Limits limits();
    static void setLimits(const Limits &limits);

    // Throws Error when `file` cannot be read as a zip.
    explicit ZipArchive(const QString &file);
    ~ZipArchive();
    ZipArchive(const ZipArchive &) = delete;
    ZipArchive &operator=(const ZipArchive &) = delete;

    // The entries' names, decoded, '/'-separated, as the zip lists them
    // (a folder's ends with '/').
    const QStringList &names() const { return m_names; }
    bool contains(const QString &name) const { return m_names.contains(name); }
    // One entry's bytes, at most `maxBytes`; throws Error beyond that.
    QByteArray read(const QString &name, qint64 maxBytes) const;
    // Every entry into `folder`, which is made and must not exist yet.
    // Throws Error naming the entry and why; the folder is then removed
    // again, so nothing is left of a refused archive.
    void unpack(const QString &folder) const;

private:
    void checkEntry(qint64 index) const;
    qint64 copyEntry(qint64 index, const QString &path, qint64 budget) const;

    QString m_file;
    zip_t *m_zip = nullptr;
    QStringList m_names;
};
