// Generates the course the search benchmarks read: makecourse <sample
// folder> <out folder> <pages> <bytes per page>.
//
// The words are the sample course's own, drawn with a Zipf law (the word of
// rank r about 1/r as often), so that Russian word forms, common and rare
// words are as in real lectures. Writes, in the out folder:
//   html/course/pNNNN.html  the pages, UTF-8, a title, a heading, paragraphs
//   course.sql              the sample's SQL with these pages as its catalogue
//   queries.txt             50 queries of one to three words, each taken from
//                           one page, so that every query finds something
// The same arguments give the same files.
#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QHash>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTextStream>
#include <algorithm>

namespace {

QString readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

bool writeAll(const QString &path, const QString &text)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(text.toUtf8()) >= 0;
}

// The sample's words by how often they occur, most frequent first.
QStringList sampleWords(const QString &sampleFolder)
{
    QHash<QString, int> counts;
    static const QRegularExpression tags(QStringLiteral("<(script|style)[^>]*>.*?</\\1>|<[^>]*>"),
                                         QRegularExpression::DotMatchesEverythingOption | QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression word(QStringLiteral("\\p{L}{3,}"));
    QDirIterator pages(sampleFolder + QStringLiteral("/html"), {QStringLiteral("*.html")}, QDir::Files, QDirIterator::Subdirectories);
    while (pages.hasNext()) {
        const QString text = readAll(pages.next()).replace(tags, QStringLiteral(" "));
        for (auto match = word.globalMatch(text); match.hasNext();)
            ++counts[match.next().captured().toLower()];
    }
    QStringList words = counts.keys();
    std::sort(words.begin(), words.end(), [&](const QString &a, const QString &b) {
        return counts.value(a) != counts.value(b) ? counts.value(a) > counts.value(b) : a < b;
    });
    return words;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 5) {
        QTextStream(stderr) << "usage: makecourse <sample folder> <out folder> <pages> <bytes per page>\n";
        return 2;
    }
    const QString sample = args.at(1);
    const QDir out(args.at(2));
    const int pageCount = args.at(3).toInt();
    const int pageBytes = args.at(4).toInt();
    const QStringList words = sampleWords(sample);
    if (words.size() < 100 || pageCount <= 0) {
        QTextStream(stderr) << "too few words in " << sample << '\n';
        return 1;
    }
    // Cumulative Zipf weights over the ranks.
    std::vector<double> cumulative;
    double total = 0;
    for (qsizetype rank = 1; rank <= words.size(); ++rank)
        cumulative.push_back(total += 1.0 / double(rank));
    QRandomGenerator random(20261216);
    const auto drawWord = [&] {
        const double at = random.generateDouble() * total;
        return words.at(std::lower_bound(cumulative.begin(), cumulative.end(), at) - cumulative.begin());
    };

    out.mkpath(QStringLiteral("html/course"));
    QString sql;
    for (const QString &line : readAll(sample + QStringLiteral("/textbook.sql")).split(QLatin1Char('\n'))) {
        if (!line.startsWith(QLatin1String("INSERT INTO files")))
            sql += line + QLatin1Char('\n');
    }
    QStringList queries;
    for (int page = 1; page <= pageCount; ++page) {
        const QString name = QStringLiteral("course/p%1.html").arg(page, 4, 10, QLatin1Char('0'));
        const QString title = QStringLiteral("Тема %1. %2 %3").arg(page).arg(drawWord(), drawWord());
        QString body;
        QStringList firstParagraph;
        while (body.size() * 2 < pageBytes) { // Cyrillic: two bytes a letter
            QStringList paragraph;
            for (int i = 0; i < 80; ++i)
                paragraph << drawWord();
            if (firstParagraph.isEmpty())
                firstParagraph = paragraph;
            body += QStringLiteral("<p>") + paragraph.join(QLatin1Char(' ')) + QStringLiteral(".</p>\n");
        }
        const QString html = QStringLiteral("<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>%1</title></head>\n"
                                            "<body><h1>%1</h1>\n%2</body></html>\n")
                                 .arg(title, body);
        if (!writeAll(out.filePath(QStringLiteral("html/") + name), html)) {
            QTextStream(stderr) << "cannot write " << name << '\n';
            return 1;
        }
        sql += QStringLiteral("INSERT INTO files (title, filename, type) VALUES ('%1', '%2', %3);\n").arg(title, name).arg(1 + page % 3);
        // Every 40th page gives a query: the one to three least common words
        // of its first paragraph.
        if (page % (pageCount / 50 > 0 ? pageCount / 50 : 1) == 0 && queries.size() < 50) {
            QStringList rare = firstParagraph;
            std::sort(rare.begin(), rare.end(), [&](const QString &a, const QString &b) { return words.indexOf(a) > words.indexOf(b); });
            const int length = 1 + int(queries.size() % 3);
            queries << QStringList(rare.mid(0, length)).join(QLatin1Char(' '));
        }
    }
    if (!writeAll(out.filePath(QStringLiteral("course.sql")), sql) ||
        !writeAll(out.filePath(QStringLiteral("queries.txt")), queries.join(QLatin1Char('\n')) + QLatin1Char('\n')))
        return 1;
    return 0;
}
