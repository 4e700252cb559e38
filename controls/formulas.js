// Draws the page's TeX with KaTeX (loaded just before this, in the same
// world), from the page's script-free world: the page's scripts and its
// content policy cannot reach it, and its globals stay as they were.
(function (css) {
    if (window.textbookFormulas)
        return;
    window.textbookFormulas = true;
    // The fonts come from the program's own files at this page's origin.
    var fonts = location.protocol + '//' + location.host + '/.textbook/katex/fonts/';
    var sheet = new CSSStyleSheet();
    sheet.replaceSync(css.replace(/url\(fonts\//g, 'url(' + fonts));
    document.adoptedStyleSheets = document.adoptedStyleSheets.concat([sheet]);
    renderMathInElement(document.body, {
        delimiters: [
            { left: '$$', right: '$$', display: true },
            { left: '\\[', right: '\\]', display: true },
            { left: '\\(', right: '\\)', display: false }
        ],
        ignoredTags: ['script', 'noscript', 'style', 'textarea', 'pre', 'code', 'option'],
        throwOnError: false,
        errorColor: '#cc0000',
        errorCallback: function () {}
    });
    // A screen reader reads the formula's source as one picture's name; the
    // hidden MathML copy goes, so that find in page does not match it.
    var drawn = document.querySelectorAll('.katex');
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
})
