#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// What a page says: its title and the visible text of its body, as a browser
// would show them. Read with an HTML5 parser, so teachers' pages parse as
// they display: scripts, styles, templates, noscript and comments are left
// out and entities are decoded.
struct PageText
{
    enum Verdict {
        Read,
        Missing,    // no such file, or a folder
        Unreadable, // the file cannot be opened
        NotHtml,    // binary content: a picture, an archive
        TooLarge,   // over maxBytes
        TooDeep,    // tags nested deeper than maxDepth
    };
    // A page read whole is held several times over (bytes, text, parse
    // tree); a page over this size is not read.
    static constexpr qint64 maxBytes = qint64(256) * 1024 * 1024;
    // Browsers build at most 512 levels of a page; the parser's time grows
    // with the square of the depth. Tags nested deeper than this are not
    // parsed (counted roughly, erring towards reading).
    static constexpr int maxDepth = 2000;
    Verdict verdict = Missing;
    QString title;
    // Words of separate blocks (paragraphs, cells, list items, line breaks)
    // stay separate; runs of white space are one space. A formula, TeX as
    // the pane draws it or MathML, is "…": its markup is no words of the
    // page. TeX in <pre>, <code>, <textarea> and <option> stays as written.
    QString body;
    // The text of the first heading (h1 to h6) of the body.
    QString heading;
    // Every address the page refers to (src and href), as written.
    QStringList links;
    // The character set the bytes were decoded from.
    QByteArray charset;

    // From a page's bytes. The character set is the byte-order mark's, else
    // the one a <meta> declares, else UTF-8 when the bytes are valid UTF-8,
    // else windows-1251 (the usual case for old Russian pages).
    static PageText fromBytes(const QByteArray &bytes);
    // From a page file; a file that cannot be read gives its verdict and no
    // text.
    static PageText fromFile(const QString &file);
    // Why a page is not read, in a few words for the teacher ("страница
    // больше 256 МБ"); empty for Read.
    static QString reasonOf(Verdict verdict);
    // Text as body holds it when a page shows it as text: each TeX formula
    // is "…".
    static QString withoutFormulas(const QString &text);
    // The character set fromBytes() reads `bytes` in; empty for binary
    // content.
    static QByteArray charsetOf(const QByteArray &bytes);
    // The character set a <meta> of the page declares, as fromBytes() names
    // it; empty when none does.
    static QByteArray declaredCharset(const QByteArray &bytes);
};
