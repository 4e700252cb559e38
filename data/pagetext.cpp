#include "data/pagetext.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringDecoder>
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
QByteArray declaredCharset(const QByteArray &bytes)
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
    const QByteArray declared = declaredCharset(bytes);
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

// The visible text under `node`, in UTF-8; a block element is set apart from
// its neighbours by a space.
void collectText(const GumboNode *node, QByteArray &out)
{
    switch (node->type) {
    case GUMBO_NODE_TEXT:
    case GUMBO_NODE_CDATA:
    case GUMBO_NODE_WHITESPACE:
        out += node->v.text.text;
        return;
    case GUMBO_NODE_ELEMENT: {
        const GumboElement &element = node->v.element;
        if (isHidden(element.tag))
            return;
        const bool block = !isInline(element.tag);
        if (block)
            out += ' ';
        for (unsigned i = 0; i < element.children.length; ++i)
            collectText(static_cast<const GumboNode *>(element.children.data[i]), out);
        if (block)
            out += ' ';
        return;
    }
    default: // comments, templates
        return;
    }
}

const GumboNode *findElement(const GumboNode *node, GumboTag tag)
{
    if (node->type != GUMBO_NODE_ELEMENT)
        return nullptr;
    if (node->v.element.tag == tag)
        return node;
    if (isHidden(node->v.element.tag))
        return nullptr;
    const GumboVector &children = node->v.element.children;
    for (unsigned i = 0; i < children.length; ++i) {
        if (const GumboNode *found = findElement(static_cast<const GumboNode *>(children.data[i]), tag))
            return found;
    }
    return nullptr;
}

bool isHeading(GumboTag tag)
{
    return tag >= GUMBO_TAG_H1 && tag <= GUMBO_TAG_H6;
}

// The first heading under `node`, in document order.
const GumboNode *findHeading(const GumboNode *node)
{
    if (node->type != GUMBO_NODE_ELEMENT || isHidden(node->v.element.tag))
        return nullptr;
    if (isHeading(node->v.element.tag))
        return node;
    const GumboVector &children = node->v.element.children;
    for (unsigned i = 0; i < children.length; ++i) {
        if (const GumboNode *found = findHeading(static_cast<const GumboNode *>(children.data[i])))
            return found;
    }
    return nullptr;
}

void collectLinks(const GumboNode *node, QStringList &links)
{
    if (node->type != GUMBO_NODE_ELEMENT)
        return;
    const GumboElement &element = node->v.element;
    for (const char *name : {"src", "href"}) {
        if (const GumboAttribute *attribute = gumbo_get_attribute(&element.attributes, name))
            links << QString::fromUtf8(attribute->value).trimmed();
    }
    for (unsigned i = 0; i < element.children.length; ++i)
        collectLinks(static_cast<const GumboNode *>(element.children.data[i]), links);
}

QString textOf(const GumboNode *node)
{
    if (!node)
        return {};
    QByteArray text;
    collectText(node, text);
    return QString::fromUtf8(text).simplified();
}

} // namespace

PageText PageText::fromBytes(const QByteArray &bytes)
{
    PageText page;
    const std::optional<Decoded> decoded = decode(bytes);
    if (!decoded) {
        page.verdict = NotHtml;
        return page;
    }
    page.verdict = Read;
    page.charset = decoded->charset;
    // The parser reads UTF-8 only.
    const QByteArray utf8 = decoded->text.toUtf8();
    GumboOutput *output = gumbo_parse_with_options(&kGumboDefaultOptions, utf8.constData(), size_t(utf8.size()));
    page.title = textOf(findElement(output->root, GUMBO_TAG_TITLE));
    page.body = textOf(findElement(output->root, GUMBO_TAG_BODY));
    if (const GumboNode *body = findElement(output->root, GUMBO_TAG_BODY))
        page.heading = textOf(findHeading(body));
    collectLinks(output->root, page.links);
    gumbo_destroy_output(&kGumboDefaultOptions, output);
    return page;
}

QByteArray PageText::charsetOf(const QByteArray &bytes)
{
    const std::optional<Decoded> decoded = decode(bytes);
    return decoded ? decoded->charset : QByteArray();
}

PageText PageText::fromFile(const QString &file)
{
    const QFileInfo info(file);
    if (!info.exists() || info.isDir())
        return {};
    QFile page(file);
    if (!page.open(QIODevice::ReadOnly)) {
        PageText unreadable;
        unreadable.verdict = Unreadable;
        return unreadable;
    }
    return fromBytes(page.readAll());
}
