#include "data/pagetext.h"

#include "data/formulas.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringDecoder>
#include <algorithm>
#include <cstring>
#include <gumbo.h>
#include <optional>

namespace {

// A declaration may come after a long head: it is looked for before the body
// starts, in this many bytes at most.
constexpr qsizetype declarationScan = 8192;

// A declared name as the HTML standard reads it: a page that declares UTF-16
// in ASCII is not UTF-16, and Latin-1 means windows-1252.
QByteArray standardName(const QByteArray &declared)
{
    const QByteArray name = declared.trimmed().toLower();
    if (name.startsWith("utf-16"))
        return "UTF-8";
    if (name == "iso-8859-1" || name == "latin1" || name == "us-ascii" || name == "ascii")
        return "windows-1252";
    return name;
}

// The character set a <meta> declares: <meta charset="..."> or
// <meta http-equiv="Content-Type" content="text/html; charset=...">.
QByteArray metaCharset(const QByteArray &bytes)
{
    static const QRegularExpression meta(QStringLiteral("<meta\\b[^>]*>"), QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression attribute(QStringLiteral("([a-z-]+)\\s*=\\s*(?:\"([^\"]*)\"|'([^']*)'|([^\\s\"'>]+))"),
                                              QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression contentCharset(QStringLiteral("charset\\s*=\\s*[\"']?([^\\s;\"']+)"),
                                                   QRegularExpression::CaseInsensitiveOption);
    QByteArray head = bytes.left(declarationScan);
    const qsizetype body = head.toLower().indexOf("<body");
    if (body >= 0)
        head.truncate(body);
    const QString text = QString::fromLatin1(head);
    for (const QRegularExpressionMatch &tag : meta.globalMatch(text)) {
        QString charset, httpEquiv, content;
        for (const QRegularExpressionMatch &pair : attribute.globalMatch(tag.captured())) {
            const QString name = pair.captured(1).toLower();
            QString value = pair.captured(2) + pair.captured(3) + pair.captured(4);
            if (name == QLatin1String("charset"))
                charset = value;
            else if (name == QLatin1String("http-equiv"))
                httpEquiv = value.trimmed().toLower();
            else if (name == QLatin1String("content"))
                content = value;
        }
        if (charset.isEmpty() && httpEquiv == QLatin1String("content-type"))
            charset = contentCharset.match(content).captured(1);
        if (!charset.isEmpty())
            return standardName(charset.toLatin1());
    }
    return {};
}

struct Decoded
{
    QString text;
    QByteArray charset;
};

std::optional<Decoded> decode(const QByteArray &bytes)
{
    if (const auto bom = QStringConverter::encodingForData(bytes)) {
        QStringDecoder decoder(*bom);
        return Decoded{decoder.decode(bytes), QByteArray(QStringConverter::nameForEncoding(*bom))};
    }
    // Text in an ASCII-based character set holds no zero byte.
    if (bytes.contains('\0'))
        return std::nullopt;
    const QByteArray declared = metaCharset(bytes);
    if (!declared.isEmpty()) {
        // Debian's Qt decodes every character set ICU knows by name.
        QStringDecoder decoder(declared.constData());
        if (decoder.isValid())
            return Decoded{decoder.decode(bytes), declared};
    }
    QStringDecoder utf8(QStringConverter::Utf8);
    QString text = utf8.decode(bytes);
    if (!utf8.hasError())
        return Decoded{text, "UTF-8"};
    QStringDecoder windows1251("windows-1251");
    return Decoded{windows1251.decode(bytes), "windows-1251"};
}

bool isInline(GumboTag tag)
{
    switch (tag) {
    case GUMBO_TAG_A:
    case GUMBO_TAG_ABBR:
    case GUMBO_TAG_ACRONYM:
    case GUMBO_TAG_B:
    case GUMBO_TAG_BDI:
    case GUMBO_TAG_BDO:
    case GUMBO_TAG_BIG:
    case GUMBO_TAG_CITE:
    case GUMBO_TAG_CODE:
    case GUMBO_TAG_DATA:
    case GUMBO_TAG_DFN:
    case GUMBO_TAG_EM:
    case GUMBO_TAG_FONT:
    case GUMBO_TAG_I:
    case GUMBO_TAG_IMG:
    case GUMBO_TAG_KBD:
    case GUMBO_TAG_LABEL:
    case GUMBO_TAG_MARK:
    case GUMBO_TAG_NOBR:
    case GUMBO_TAG_Q:
    case GUMBO_TAG_S:
    case GUMBO_TAG_SAMP:
    case GUMBO_TAG_SMALL:
    case GUMBO_TAG_SPAN:
    case GUMBO_TAG_STRIKE:
    case GUMBO_TAG_STRONG:
    case GUMBO_TAG_SUB:
    case GUMBO_TAG_SUP:
    case GUMBO_TAG_TIME:
    case GUMBO_TAG_TT:
    case GUMBO_TAG_U:
    case GUMBO_TAG_VAR:
    case GUMBO_TAG_WBR:
        return true;
    default:
        return false;
    }
}

bool isHidden(GumboTag tag)
{
    return tag == GUMBO_TAG_SCRIPT || tag == GUMBO_TAG_STYLE || tag == GUMBO_TAG_NOSCRIPT || tag == GUMBO_TAG_TEMPLATE;
}

// Elements whose text is never read for formulas, as the pane leaves it.
bool keepsTex(GumboTag tag)
{
    return tag == GUMBO_TAG_PRE || tag == GUMBO_TAG_CODE || tag == GUMBO_TAG_TEXTAREA || tag == GUMBO_TAG_OPTION;
}

// What stands for a formula in the text: "…" reads well in a passage, and
// parts the words around it as a space would.
constexpr char formulaMark[] = " \u2026 ";

// `text` with each TeX formula in it replaced by the mark.
void appendWithoutTex(const char *text, QByteArray &out)
{
    // Most runs of text hold no formula: they are copied as they are.
    if (!std::strchr(text, '\\') && !std::strstr(text, "$$"))
        out += text;
    else
        out += PageText::withoutFormulas(QString::fromUtf8(text)).toUtf8();
}

// The visible text under `root`, in UTF-8; a block element is set apart from
// its neighbours by a space. With `formulas` Formulas::Marked, each formula
// (TeX outside <pre>, <code>, <textarea> and <option>, MathML's <math>) is
// the mark, not its markup. Walked with a work list, not the call stack.
enum class Formulas { AsWritten, Marked };
void collectText(const GumboNode *root, QByteArray &out, Formulas formulas = Formulas::AsWritten)
{
    struct Item
    {
        const GumboNode *node; // null for the space after a block
        bool tex;              // whether TeX in its text is a formula
    };
    QList<Item> work{{root, formulas == Formulas::Marked}};
    while (!work.isEmpty()) {
        const auto [node, tex] = work.takeLast();
        if (!node) {
            out += ' ';
            continue;
        }
        switch (node->type) {
        case GUMBO_NODE_TEXT:
            if (tex)
                appendWithoutTex(node->v.text.text, out);
            else
                out += node->v.text.text;
            break;
        case GUMBO_NODE_CDATA:
        case GUMBO_NODE_WHITESPACE:
            out += node->v.text.text;
            break;
        case GUMBO_NODE_ELEMENT: {
            const GumboElement &element = node->v.element;
            if (isHidden(element.tag))
                break;
            if (formulas == Formulas::Marked && element.tag == GUMBO_TAG_MATH) {
                out += formulaMark;
                break;
            }
            if (!isInline(element.tag)) {
                out += ' ';
                work.append({nullptr, false});
            }
            const bool childTex = tex && !keepsTex(element.tag);
            for (unsigned i = element.children.length; i-- > 0;)
                work.append({static_cast<const GumboNode *>(element.children.data[i]), childTex});
            break;
        }
        default: // comments, templates
            break;
        }
    }
}

enum class Step { Descend, Skip, Stop };

// Visits the elements under `root` (itself included) in document order until
// `visit` says stop; answers the element it stopped at.
template <typename Visit> const GumboNode *walkElements(const GumboNode *root, Visit visit)
{
    QList<const GumboNode *> work{root};
    while (!work.isEmpty()) {
        const GumboNode *node = work.takeLast();
        if (node->type != GUMBO_NODE_ELEMENT)
            continue;
        switch (visit(node->v.element)) {
        case Step::Stop:
            return node;
        case Step::Skip:
            break;
        case Step::Descend: {
            const GumboVector &children = node->v.element.children;
            for (unsigned i = children.length; i-- > 0;)
                work << static_cast<const GumboNode *>(children.data[i]);
            break;
        }
        }
    }
    return nullptr;
}

const GumboNode *findElement(const GumboNode *root, GumboTag tag)
{
    return walkElements(root, [tag](const GumboElement &element) {
        if (element.tag == tag)
            return Step::Stop;
        return isHidden(element.tag) ? Step::Skip : Step::Descend;
    });
}

bool isHeading(GumboTag tag)
{
    return tag >= GUMBO_TAG_H1 && tag <= GUMBO_TAG_H6;
}

// The first heading under `root`, in document order.
const GumboNode *findHeading(const GumboNode *root)
{
    return walkElements(root, [](const GumboElement &element) {
        if (isHidden(element.tag))
            return Step::Skip;
        return isHeading(element.tag) ? Step::Stop : Step::Descend;
    });
}

void collectLinks(const GumboNode *root, QStringList &links)
{
    walkElements(root, [&links](const GumboElement &element) {
        for (const char *name : {"src", "href"}) {
            if (const GumboAttribute *attribute = gumbo_get_attribute(&element.attributes, name))
                links << QString::fromUtf8(attribute->value).trimmed();
        }
        return Step::Descend;
    });
}

QString textOf(const GumboNode *node, Formulas formulas = Formulas::AsWritten)
{
    if (!node)
        return {};
    QByteArray text;
    collectText(node, text, formulas);
    return QString::fromUtf8(text).simplified();
}

// The levels an open tag adds to the nesting, as far as a count of tags can
// tell: none for void elements and for ones another of their kind closes (a
// paragraph, a list item, a cell...) or that never nest in themselves; a
// list holds its items, a table its body, rows and cells.
int levelsOf(GumboTag tag)
{
    switch (tag) {
    case GUMBO_TAG_AREA:
    case GUMBO_TAG_BASE:
    case GUMBO_TAG_BASEFONT:
    case GUMBO_TAG_BGSOUND:
    case GUMBO_TAG_BR:
    case GUMBO_TAG_COL:
    case GUMBO_TAG_EMBED:
    case GUMBO_TAG_FRAME:
    case GUMBO_TAG_HR:
    case GUMBO_TAG_IMAGE:
    case GUMBO_TAG_IMG:
    case GUMBO_TAG_INPUT:
    case GUMBO_TAG_KEYGEN:
    case GUMBO_TAG_LINK:
    case GUMBO_TAG_META:
    case GUMBO_TAG_PARAM:
    case GUMBO_TAG_SOURCE:
    case GUMBO_TAG_TRACK:
    case GUMBO_TAG_WBR:
    case GUMBO_TAG_HTML:
    case GUMBO_TAG_HEAD:
    case GUMBO_TAG_BODY:
    case GUMBO_TAG_P:
    case GUMBO_TAG_LI:
    case GUMBO_TAG_DT:
    case GUMBO_TAG_DD:
    case GUMBO_TAG_OPTION:
    case GUMBO_TAG_TR:
    case GUMBO_TAG_TD:
    case GUMBO_TAG_TH:
    case GUMBO_TAG_THEAD:
    case GUMBO_TAG_TBODY:
    case GUMBO_TAG_TFOOT:
    case GUMBO_TAG_CAPTION:
    case GUMBO_TAG_COLGROUP:
    case GUMBO_TAG_A:
    case GUMBO_TAG_NOBR:
    case GUMBO_TAG_BUTTON:
    case GUMBO_TAG_FORM:
        return 0;
    case GUMBO_TAG_UL:
    case GUMBO_TAG_OL:
    case GUMBO_TAG_DL:
    case GUMBO_TAG_MENU:
    case GUMBO_TAG_DIR:
        return 2;
    case GUMBO_TAG_TABLE:
        return 4;
    default:
        return 1;
    }
}

// Elements whose content is text, not tags.
bool holdsText(GumboTag tag)
{
    switch (tag) {
    case GUMBO_TAG_SCRIPT:
    case GUMBO_TAG_STYLE:
    case GUMBO_TAG_TEXTAREA:
    case GUMBO_TAG_TITLE:
    case GUMBO_TAG_XMP:
    case GUMBO_TAG_IFRAME:
    case GUMBO_TAG_NOEMBED:
    case GUMBO_TAG_NOFRAMES:
        return true;
    default:
        return false;
    }
}

// Whether the tags of `html` nest deeper than `limit`, by a count of open
// tags less closed ones over the bytes, before the parser is given them (it
// slows with the square of the depth). The count errs towards reading: tags
// a parser closes on its own are not counted.
bool nestsDeeperThan(const QByteArray &html, int limit)
{
    const char *at = html.constData();
    const char *const end = at + html.size();
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
    const auto isLetter = [lower](char c) { return lower(c) >= 'a' && lower(c) <= 'z'; };
    // `what` in lower case; the end when it is not there.
    const auto find = [end, lower](const char *from, const char *what) {
        return std::search(from, end, what, what + std::strlen(what), [lower](char a, char b) { return lower(a) == b; });
    };
    // The end of a comment whose first '-' is at `from`: "-->" or "--!>",
    // the shortest being "<!-->".
    const auto commentEnd = [end, find](const char *from) {
        for (const char *dashes = find(from, "--"); dashes != end; dashes = find(dashes + 1, "--")) {
            if (end - dashes > 2 && dashes[2] == '>')
                return dashes + 2;
            if (end - dashes > 3 && dashes[2] == '!' && dashes[3] == '>')
                return dashes + 3;
        }
        return end;
    };
    int depth = 0;
    // Inside <svg> or <math>, where "/>" closes a tag; any tag HTML knows
    // may lead out of it, and is taken to.
    bool foreign = false;
    while ((at = static_cast<const char *>(std::memchr(at, '<', size_t(end - at))))) {
        ++at;
        if (at < end && *at == '!') {
            const bool comment = end - at >= 3 && at[1] == '-' && at[2] == '-';
            at = comment ? commentEnd(at + 1) : find(at, ">");
            continue;
        }
        const bool closing = at < end && *at == '/';
        if (closing)
            ++at;
        const char *name = at;
        if (at == end || !isLetter(*at))
            continue;
        while (at < end && (isLetter(*at) || (*at >= '0' && *at <= '9') || *at == '-'))
            ++at;
        const GumboTag tag = gumbo_tagn_enum(name, unsigned(at - name));
        const char *tagEnd = find(at, ">");
        const bool selfClosing = tagEnd < end && tagEnd[-1] == '/';
        if (closing) {
            if (tag != GUMBO_TAG_UNKNOWN)
                foreign = false;
            depth = std::max(0, depth - levelsOf(tag));
        } else if (!foreign && holdsText(tag)) {
            tagEnd = find(tagEnd, (QByteArray("</") + gumbo_normalized_tagname(tag)).constData());
        } else if (!foreign && tag == GUMBO_TAG_PLAINTEXT) {
            return false;
        } else if (tag == GUMBO_TAG_SVG || tag == GUMBO_TAG_MATH) {
            if (!selfClosing) {
                foreign = true;
                ++depth;
            }
        } else if (!(foreign && tag == GUMBO_TAG_UNKNOWN && selfClosing)) {
            if (tag != GUMBO_TAG_UNKNOWN)
                foreign = false;
            depth += levelsOf(tag);
        }
        if (depth > limit)
            return true;
        at = tagEnd;
    }
    return false;
}

} // namespace

PageText PageText::fromBytes(const QByteArray &bytes)
{
    PageText page;
    if (bytes.size() > maxBytes) {
        page.verdict = TooLarge;
        return page;
    }
    const std::optional<Decoded> decoded = decode(bytes);
    if (!decoded) {
        page.verdict = NotHtml;
        return page;
    }
    page.charset = decoded->charset;
    // The parser reads UTF-8 only.
    const QByteArray utf8 = decoded->text.toUtf8();
    if (nestsDeeperThan(utf8, maxDepth)) {
        page.verdict = TooDeep;
        return page;
    }
    page.verdict = Read;
    GumboOutput *output = gumbo_parse_with_options(&kGumboDefaultOptions, utf8.constData(), size_t(utf8.size()));
    page.title = textOf(findElement(output->root, GUMBO_TAG_TITLE));
    page.body = textOf(findElement(output->root, GUMBO_TAG_BODY), Formulas::Marked);
    if (const GumboNode *body = findElement(output->root, GUMBO_TAG_BODY))
        page.heading = textOf(findHeading(body));
    collectLinks(output->root, page.links);
    gumbo_destroy_output(&kGumboDefaultOptions, output);
    return page;
}

QString PageText::withoutFormulas(const QString &text)
{
    QString plain;
    qsizetype from = 0;
    for (const TexFormula &formula : texFormulas(text)) {
        plain += QStringView(text).sliced(from, formula.start - from);
        plain += QString::fromUtf8(formulaMark);
        from = formula.end;
    }
    plain += QStringView(text).sliced(from);
    return plain;
}

QByteArray PageText::charsetOf(const QByteArray &bytes)
{
    const std::optional<Decoded> decoded = decode(bytes);
    return decoded ? decoded->charset : QByteArray();
}

QByteArray PageText::declaredCharset(const QByteArray &bytes)
{
    return metaCharset(bytes);
}

PageText PageText::fromFile(const QString &file)
{
    const QFileInfo info(file);
    if (!info.exists() || info.isDir())
        return {};
    PageText refused;
    refused.verdict = TooLarge;
    if (info.size() > maxBytes)
        return refused;
    QFile page(file);
    if (!page.open(QIODevice::ReadOnly)) {
        refused.verdict = Unreadable;
        return refused;
    }
    // As big as it was found, and a byte more to tell a file grown past the
    // limit meanwhile.
    return fromBytes(page.read(info.size() + 1));
}

QString PageText::reasonOf(Verdict verdict)
{
    switch (verdict) {
    case Read:
        return {};
    case Missing:
        return QStringLiteral("файла нет");
    case Unreadable:
        return QStringLiteral("файл не открывается");
    case NotHtml:
        return QStringLiteral("это не страница HTML");
    case TooLarge:
        return QStringLiteral("страница больше %1 МБ").arg(maxBytes / (1024 * 1024));
    case TooDeep:
        return QStringLiteral("теги вложены глубже %1 уровней").arg(maxDepth);
    }
    return {};
}
