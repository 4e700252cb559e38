/*
 * Scans text once from left to right for TeX formulas. texFormulas looks for an opening delimiter
 * and closingAt finds its end; the ranges found are in order and never overlap.
 */
#include "data/formulas.h"

#include <array>
#include <utility>

namespace {

using Delimiters = std::pair<QStringView, QStringView>;
constexpr std::array<Delimiters, 3> delimiters{Delimiters{u"$$", u"$$"}, Delimiters{u"\\(", u"\\)"}, Delimiters{u"\\[", u"\\]"}};

// The closing delimiter `close` at brace level 0 from `from` on; -1 for none.
qsizetype closingAt(QStringView text, QStringView close, qsizetype from)
{
    int braces = 0;
    for (qsizetype at = from; at < text.size(); ++at) {
        const QChar ch = text.at(at);
        // Tested before the backslash is skipped, because \) and \] themselves begin with one.
        // Below zero counts as outside too, so a stray } does not hide the end.
        if (braces <= 0 && text.sliced(at).startsWith(close))
            return at;
        if (ch == u'\\')
            ++at;
        else if (ch == u'{')
            ++braces;
        else if (ch == u'}')
            --braces;
    }
    return -1;
}

} // namespace

QList<TexFormula> texFormulas(QStringView text)
{
    QList<TexFormula> found;
    for (qsizetype at = 0; at + 1 < text.size(); ++at) {
        if (text.at(at) != u'$' && text.at(at) != u'\\')
            continue;
        for (const auto &[open, close] : delimiters) {
            if (!text.sliced(at).startsWith(open))
                continue;
            const qsizetype closing = closingAt(text, close, at + open.size());
            if (closing < 0)
                return found;
            found.append({at, closing + close.size()});
            // Stops on the closing delimiter's last character; the loop's ++at then steps past it.
            at = closing + close.size() - 1;
            break;
        }
    }
    return found;
}
