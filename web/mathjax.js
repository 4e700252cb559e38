// Draws the page's MathML with MathJax. MathJax loads its parts by script
// elements from its own folder, so it runs in the page's world. Its hidden
// MathML copies stay off (find in page would match them): a screen reader
// reads each formula as one picture named by its alttext, or by a short
// line of text made from it.
(function (root) {
    if (window.MathJax)
        return;

    function elements(node) {
        return Array.prototype.filter.call(node.childNodes, function (child) { return child.nodeType === 1; });
    }
    // A part of a fraction, power or root keeps brackets when it is more
    // than one sign.
    function grouped(text) {
        return text.length > 1 ? '(' + text + ')' : text;
    }
    function linear(node) {
        var parts = elements(node).map(linear);
        switch (node.localName) {
        case 'mfrac': return '(' + parts[0] + ')/(' + parts[1] + ')';
        case 'msup': return grouped(parts[0]) + '^' + grouped(parts[1]);
        case 'msub': return grouped(parts[0]) + '_' + grouped(parts[1]);
        case 'msubsup': return grouped(parts[0]) + '_' + grouped(parts[1]) + '^' + grouped(parts[2]);
        case 'msqrt': return '√(' + parts.join('') + ')';
        case 'mroot': return grouped(parts[1]) + '√(' + parts[0] + ')';
        case 'mtr': return parts.join(', ');
        case 'mtable': return parts.join('; ');
        case 'semantics': return parts[0] || '';
        case 'annotation': case 'annotation-xml': return '';
        }
        return parts.length ? parts.join('') : node.textContent.replace(/\s+/g, ' ').trim();
    }
    // Alttext that says nothing: empty, or a converter's placeholder.
    var placeholder = /^\s*(alternative text not available|no alt(ernative)? text)?\s*$/i;
    function label() {
        MathJax.Hub.getAllJax().forEach(function (jax) {
            var frame = document.getElementById(jax.inputID + '-Frame');
            if (!frame)
                return;
            var source = new DOMParser().parseFromString(jax.originalText, 'text/html').querySelector('math');
            var alttext = source ? source.getAttribute('alttext') || '' : '';
            frame.setAttribute('role', 'img');
            frame.setAttribute('aria-label', !placeholder.test(alttext) ? alttext.trim() : source ? linear(source) : '');
        });
    }

    window.MathJax = {
        showMathMenu: false,
        messageStyle: 'none',
        menuSettings: { assistiveMML: false },
        CommonHTML: { linebreaks: { automatic: true } },
        AuthorInit: function () {
            MathJax.Hub.Register.StartupHook('End', label);
        }
    };
    var script = document.createElement('script');
    script.src = root + 'MathJax.js?config=MML_CHTML';
    (document.head || document.documentElement).appendChild(script);
})(location.protocol + '//' + location.host + '/.textbook/mathjax/');
