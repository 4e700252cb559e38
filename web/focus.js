// Moves the focus to the page's next link or field (back: the one before);
// false when there is none, and the window's next control is to get it. The
// program calls it with `back`.
(function (back) {
    var all = document.querySelectorAll('a[href], area[href], button, input, select, textarea, summary, [tabindex], [contenteditable]');
    var list = Array.prototype.filter.call(all, function (e) {
        return e.tabIndex >= 0 && !e.disabled && e.getClientRects().length > 0;
    });
    var at = list.indexOf(document.activeElement);
    var next = back ? (at < 0 ? list.length - 1 : at - 1) : at + 1;
    if (next < 0 || next >= list.length) {
        if (document.activeElement)
            document.activeElement.blur();
        return false;
    }
    list[next].focus();
    return true;
})
