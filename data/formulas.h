#pragma once

#include <QList>
#include <QStringView>

// Where formulas written in TeX stand in a run of text, found as the page
// pane finds them before drawing: between \( and \) (inline), \[ and \] or
// $$ and $$ (display). A single $ starts nothing: program listings use it.
// The closing delimiter counts only outside braces, and a backslash escapes
// the character after it, so \{ and \\ never open or close anything. An
// opening delimiter without its closing one ends the search: the rest is
// text. Which runs of text are scanned (not those in <pre>, <code>, <script>,
// <textarea>) is the caller's concern.
struct TexFormula
{
    qsizetype start = 0; // at the opening delimiter
    qsizetype end = 0;   // just past the closing delimiter
};

QList<TexFormula> texFormulas(QStringView text);
