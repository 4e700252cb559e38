// Tells the program which formulas the page holds, so that only such pages
// pay for drawing them: "tex" for TeX between \( \), \[ \] or $$ $$
// outside code, "chem" when that TeX names chemistry, "math" for MathML.
(function () {
    var kinds = [];
    if (!document.body)
        return;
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
    var chem = /\\(ce|pu)\s*\{/;
    for (var node = walker.nextNode(); node; node = walker.nextNode()) {
        if (node.nodeType !== 3)
            continue;
        if (kinds.indexOf('tex') < 0 && tex.test(node.data))
            kinds.push('tex');
        if (chem.test(node.data)) {
            kinds.push('chem');
            break;
        }
    }
    if (kinds.length)
        console.info('textbook-formulas ' + kinds.join(' '));
})();
