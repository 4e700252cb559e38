#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <string_view>
#include <utility>

// A passage of a page as the search results show it: plain text, and where
// in it the words searched for stand, to be drawn in bold.
struct Snippet
{
    QString text; // "…" where text is left out
    // Each matched word's start in `text` and its length, in order.
    QList<std::pair<int, int>> matches;

    bool operator==(const Snippet &other) const = default;
};

// The passage of UTF-8 `text` of at most `length` bytes holding the most of
// `words` (each found at a word's start, written in lower case or with a
// capital), every word found matched whole; "…" where text is left out.
Snippet snippetOf(std::string_view text, const QStringList &words, size_t length);

// Whether the byte at `at` of UTF-8 `text` continues a character.
bool continuationByte(std::string_view text, size_t at);
