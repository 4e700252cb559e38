// Draws the page's TeX with KaTeX (loaded just before this, in the same
// world), from the page's script-free world: the page's scripts and its
// content policy cannot reach it, and its globals stay as they were.
// What the reader sees is drawn at once, the rest in small steps after, so
// that a long page shows as soon as a short one; printing draws it all
// first (textbookDrawAll).
(function (css) {
    if (window.textbookFormulas)
        return;
    window.textbookFormulas = true;
    // The fonts come from the program's own files at this page's origin.
    var fonts = location.protocol + '//' + location.host + '/.textbook/katex/fonts/';
    var sheet = new CSSStyleSheet();
    sheet.replaceSync(css.replace(/url\(fonts\//g, 'url(' + fonts));
    document.adoptedStyleSheets = document.adoptedStyleSheets.concat([sheet]);
    var ignored = ['script', 'noscript', 'style', 'textarea', 'pre', 'code', 'option'];
    var options = {
        delimiters: [
            { left: '$$', right: '$$', display: true },
            { left: '\\[', right: '\\]', display: true },
            { left: '\\(', right: '\\)', display: false }
        ],
        ignoredTags: ignored,
        throwOnError: false,
        errorColor: '#cc0000',
        errorCallback: function () {}
    };

    // The elements whose own text holds a formula, in the page's order.
    var skipped = new RegExp('^(' + ignored.join('|') + ')$', 'i');
    var walker = document.createTreeWalker(document.body, NodeFilter.SHOW_ELEMENT | NodeFilter.SHOW_TEXT, {
        acceptNode: function (node) {
            return node.nodeType === 1 && skipped.test(node.nodeName) ? NodeFilter.FILTER_REJECT : NodeFilter.FILTER_ACCEPT;
        }
    });
    var tex = /\\\(|\\\[|\$\$/;
    var holders = [];
    for (var node = walker.nextNode(); node; node = walker.nextNode()) {
        if (node.nodeType === 3 && tex.test(node.data) && holders[holders.length - 1] !== node.parentNode)
            holders.push(node.parentNode);
    }

    // A screen reader reads the formula's source as one picture's name; the
    // hidden MathML copy goes, so that find in page does not match it.
    function draw(holder) {
        renderMathInElement(holder, options);
        var drawn = holder.querySelectorAll('.katex');
        for (var i = 0; i < drawn.length; ++i) {
            var formula = drawn[i];
            var hidden = formula.querySelector('.katex-mathml');
            if (!hidden)
                continue;
            var source = hidden.querySelector('annotation');
            formula.setAttribute('role', 'img');
            formula.setAttribute('aria-label', source ? source.textContent : hidden.textContent);
            hidden.remove();
        }
    }

    // The visible ones now (their places read in one layout), then those
    // below, where the reader goes next, then those above.
    var below = [], above = [], visible = [];
    var places = holders.map(function (holder) { return holder.getBoundingClientRect(); });
    holders.forEach(function (holder, i) {
        (places[i].top >= innerHeight ? below : places[i].bottom <= 0 ? above : visible).push(holder);
    });
    visible.forEach(draw);
    var rest = below.concat(above);
    var next = 0;
    window.textbookDrawAll = function () {
        while (next < rest.length)
            draw(rest[next++]);
    };
    function step() {
        var end = performance.now() + 10;
        while (next < rest.length && performance.now() < end)
            draw(rest[next++]);
        if (next < rest.length)
            setTimeout(step, 0);
    }
    if (rest.length)
        setTimeout(step, 0);
})
