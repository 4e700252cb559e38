// Tells the program whether the page holds formulas, so that only such
// pages pay for drawing them: TeX between \( \), \[ \] or $$ $$ outside
// code, and MathML.
(function () {
    if (!document.body)
        return;
    var kinds = [];
    if (document.querySelector('math'))
        kinds.push('math');
    var skipped = /^(SCRIPT|NOSCRIPT|STYLE|TEXTAREA|PRE|CODE|OPTION)$/i;
    // A rejected element's text is skipped with it.
    var walker = document.createTreeWalker(document.body, NodeFilter.SHOW_ELEMENT | NodeFilter.SHOW_TEXT, {
        acceptNode: function (node) {
            return node.nodeType === 1 && skipped.test(node.nodeName) ? NodeFilter.FILTER_REJECT : NodeFilter.FILTER_ACCEPT;
        }
    });
    var tex = /\\\(|\\\[|\$\$/;
    for (var node = walker.nextNode(); node; node = walker.nextNode()) {
        if (node.nodeType === 3 && tex.test(node.data)) {
            kinds.push('tex');
            break;
        }
    }
    if (kinds.length)
        console.info('textbook-formulas ' + kinds.join(' '));
})();
