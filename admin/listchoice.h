#pragma once

class QComboBox;

// The entry a drop-down list with an edit box stands on: the entry whose
// text the edit box holds (letter case aside), or -1 when the text was typed
// over or erased so that it names no entry.
int selectedEntry(const QComboBox *list);
