#include "data/snippet.h"

#include <QChar>
#include <algorithm>
#include <cctype>
#include <functional>

namespace {

// The code point that starts at `at` in UTF-8 `text` (none past its end).
char32_t codePointAt(std::string_view text, size_t at)
{
    if (at >= text.size())
        return 0;
    const auto byte = [&](size_t i) { return i < text.size() ? char32_t(static_cast<unsigned char>(text[i])) : char32_t(0); };
    const char32_t lead = byte(at);
    if (lead < 0x80)
        return lead;
    if (lead >= 0xF0)
        return ((lead & 0x07) << 18) | ((byte(at + 1) & 0x3F) << 12) | ((byte(at + 2) & 0x3F) << 6) | (byte(at + 3) & 0x3F);
    if (lead >= 0xE0)
        return ((lead & 0x0F) << 12) | ((byte(at + 1) & 0x3F) << 6) | (byte(at + 2) & 0x3F);
    return ((lead & 0x1F) << 6) | (byte(at + 1) & 0x3F);
}

// Whether a letter or digit ends just before `at`.
bool wordBefore(std::string_view text, size_t at)
{
    if (at == 0)
        return false;
    size_t start = at - 1;
    while (start > 0 && continuationByte(text, start))
        --start;
    return QChar::isLetterOrNumber(codePointAt(text, start));
}

size_t nextCodePoint(std::string_view text, size_t at)
{
    ++at;
    while (continuationByte(text, at))
        ++at;
    return at;
}

} // namespace

bool continuationByte(std::string_view text, size_t at)
{
    return at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80;
}

// It looks for bytes, so a long page costs little: Xapian's own snippets
// stem the whole text.
Snippet snippetOf(std::string_view text, const QStringList &words, size_t length)
{
    struct Found
    {
        size_t start, end;
        int word;
    };
    QList<Found> found;
    for (int word = 0; word < words.size(); ++word) {
        // The word less its first letter is looked for, and that letter
        // checked in either case: one pass over the text finds "указатель"
        // and "Указатель". In Russian text every other byte starts a letter
        // as the word does, so a plain find() would compare at each of them.
        const QString &lower = words.at(word);
        if (lower.size() < 2 || lower.at(0).isSurrogate())
            continue;
        const std::string tail = lower.mid(1).toStdString();
        const std::boyer_moore_horspool_searcher searcher(tail.begin(), tail.end());
        for (auto from = text.begin(); found.size() < 2000;) {
            const auto hit = std::search(from, text.end(), searcher);
            if (hit == text.end() || hit == text.begin())
                break;
            from = hit + 1;
            size_t at = size_t(hit - text.begin()) - 1;
            while (at > 0 && continuationByte(text, at))
                --at;
            const char32_t first = codePointAt(text, at);
            if (first > 0xFFFF || QChar(char16_t(first)).toLower() != lower.at(0) || wordBefore(text, at))
                continue;
            size_t end = size_t(hit - text.begin()) + tail.size();
            while (end < text.size() && QChar::isLetterOrNumber(codePointAt(text, end)))
                end = nextCodePoint(text, end);
            found << Found{at, end, word};
        }
    }
    std::sort(found.begin(), found.end(), [](const Found &a, const Found &b) { return a.start < b.start; });

    // The window starting at a found word with the most different words.
    size_t best = found.isEmpty() ? 0 : found.first().start;
    int bestCount = 0;
    for (qsizetype first = 0; first < found.size() && bestCount < words.size(); ++first) {
        QList<bool> seen(words.size(), false);
        int count = 0;
        for (qsizetype next = first; next < found.size() && found.at(next).end - found.at(first).start <= length; ++next)
            count += !std::exchange(seen[found.at(next).word], true);
        if (count > bestCount) {
            bestCount = count;
            best = found.at(first).start;
        }
    }
    // A little context before the first word, from a word's start, and an
    // end between words.
    size_t start = best > length / 6 ? best - length / 6 : 0;
    while (start > 0 && start < best && !std::isspace(static_cast<unsigned char>(text[start - 1])))
        ++start;
    size_t end = std::min(text.size(), start + length);
    while (end < text.size() && end > start && !std::isspace(static_cast<unsigned char>(text[end])))
        --end;
    if (end <= start) {
        end = std::min(text.size(), start + length);
        while (continuationByte(text, end))
            --end;
    }

    Snippet snippet;
    const auto add = [&](size_t from, size_t to) { snippet.text += QString::fromUtf8(text.data() + from, qsizetype(to - from)); };
    if (start > 0)
        snippet.text = QStringLiteral("…");
    size_t at = start;
    for (const Found &word : std::as_const(found)) {
        if (word.start < at || word.start >= end)
            continue;
        add(at, word.start);
        const int matchStart = int(snippet.text.size());
        at = std::min(word.end, end);
        add(word.start, at);
        snippet.matches.append({matchStart, int(snippet.text.size()) - matchStart});
    }
    add(at, end);
    if (end < text.size())
        snippet.text += QStringLiteral("…");
    return snippet;
}
