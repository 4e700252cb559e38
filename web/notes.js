// The student's own marks in a page: the quote of a selection, highlights
// drawn where their quotes stand, the page's outline and where the reader
// is in it. Runs in the program's own script world, once per page (the
// state lives in that world's window). A highlight is a <mark> around each
// piece of text it covers: the page's text stays as it was, its text nodes
// only split.
var textbookNotes = window.textbookNotes || (window.textbookNotes = (function () {
    'use strict';
    // Characters kept on each side of a quote.
    var context = 32;
    // Text that is no text of the page: code, styles, a form's field.
    var skipped = /^(script|style|noscript|template|textarea)$/i;
    var markClass = 'textbook-highlight';
    var flashClass = 'textbook-highlight-flash';
    var html = 'http://www.w3.org/1999/xhtml';
    // Translucent, so that the page's own colours read through, on a light
    // paper and a dark one (at night too: an inverted page inverts its
    // marks with it, light on dark stays light on dark).
    var sheet = new CSSStyleSheet();
    sheet.replaceSync(
        'mark.textbook-highlight{background-color:rgba(255,214,0,.32);color:inherit;padding:0;border-radius:2px}' +
        'mark.textbook-highlight-1{background-color:rgba(0,200,83,.3)}' +
        'mark.textbook-highlight-2{background-color:rgba(255,64,160,.3)}' +
        'mark.textbook-highlight[title]{text-decoration:underline;text-decoration-thickness:1px;text-underline-offset:2px}' +
        'mark.textbook-highlight-flash{animation:textbook-highlight-flash .35s ease-in-out 4 alternate}' +
        '@keyframes textbook-highlight-flash{to{box-shadow:0 0 0 3px rgba(255,140,0,.9)}}');

    function addSheet() {
        if (!document.adoptedStyleSheets.includes(sheet))
            document.adoptedStyleSheets = document.adoptedStyleSheets.concat([sheet]);
    }

    // The page's text: its text nodes in document order, but for code,
    // styles and the program's own layers; each node with where its text
    // starts. Formulas still waiting to be drawn are drawn first, so the
    // text is the same whenever it is read.
    function pageText() {
        if (window.textbookDrawAll)
            window.textbookDrawAll();
        var page = { text: '', nodes: [], starts: [] };
        if (!document.body)
            return page;
        var walker = document.createTreeWalker(document.body, NodeFilter.SHOW_ELEMENT | NodeFilter.SHOW_TEXT, {
            acceptNode: function (node) {
                if (node.nodeType === Node.TEXT_NODE)
                    return NodeFilter.FILTER_ACCEPT;
                return skipped.test(node.localName) || (node.id && node.id.indexOf('textbook-') === 0)
                    ? NodeFilter.FILTER_REJECT : NodeFilter.FILTER_SKIP;
            }
        });
        var parts = [], at = 0;
        for (var node = walker.nextNode(); node; node = walker.nextNode()) {
            page.nodes.push(node);
            page.starts.push(at);
            parts.push(node.data);
            at += node.data.length;
        }
        page.text = parts.join('');
        return page;
    }

    function quote() {
        var none = { exact: '', prefix: '', suffix: '', start: -1 };
        var selection = window.getSelection();
        if (!selection || selection.rangeCount === 0 || selection.isCollapsed)
            return none;
        var range = selection.getRangeAt(0), page = pageText(), from = -1, to = -1;
        page.nodes.forEach(function (node, i) {
            if (!range.intersectsNode(node))
                return;
            var start = page.starts[i] + (node === range.startContainer ? range.startOffset : 0);
            var end = page.starts[i] + (node === range.endContainer ? range.endOffset : node.data.length);
            if (from < 0 || start < from)
                from = start;
            to = Math.max(to, end);
        });
        var text = page.text;
        while (from < to && /\s/.test(text[from]))
            ++from;
        while (to > from && /\s/.test(text[to - 1]))
            --to;
        if (from < 0 || from >= to)
            return none;
        return { exact: text.slice(from, to), prefix: text.slice(Math.max(0, from - context), from),
                 suffix: text.slice(to, to + context), start: from };
    }

    // Where the quote `q` stands in `text`, -1 for nowhere. Of several
    // places, the one whose surroundings match its prefix and suffix over
    // the most characters (counted from the quote outwards), then the one
    // nearest where it was.
    function locate(text, q) {
        if (!q.exact)
            return -1;
        var prefix = q.prefix || '', suffix = q.suffix || '', hint = q.start >= 0 ? q.start : 0;
        var best = -1, bestScore = -1, bestDistance = 0;
        for (var at = text.indexOf(q.exact); at >= 0; at = text.indexOf(q.exact, at + 1)) {
            var before = 0, after = 0, end = at + q.exact.length;
            while (before < prefix.length && before < at && text[at - 1 - before] === prefix[prefix.length - 1 - before])
                ++before;
            while (after < suffix.length && end + after < text.length && text[end + after] === suffix[after])
                ++after;
            var score = before + after, distance = Math.abs(at - hint);
            if (score > bestScore || (score === bestScore && distance < bestDistance)) {
                best = at;
                bestScore = score;
                bestDistance = distance;
            }
        }
        return best;
    }

    function clear() {
        var marks = document.querySelectorAll('mark.' + markClass);
        if (!marks.length)
            return;
        var parents = new Set();
        marks.forEach(function (mark) {
            var parent = mark.parentNode;
            if (!parent)
                return;
            while (mark.firstChild)
                parent.insertBefore(mark.firstChild, mark);
            parent.removeChild(mark);
            parents.add(parent);
        });
        parents.forEach(function (parent) {
            if (parent.isConnected)
                parent.normalize();
        });
    }

    // Whether a piece of white space may be wrapped: only where it is a
    // space between words. Between blocks, or rows of a table, a mark would
    // be a box of its own and change the page's shape.
    function wrappable(node, piece) {
        if (!node.parentNode || node.parentNode.namespaceURI !== html)
            return false;
        if (/\S/.test(piece) || /\S/.test(node.data))
            return true;
        return [node.previousSibling, node.nextSibling].every(function (side) {
            return side && (side.nodeType === Node.TEXT_NODE ||
                (side.nodeType === Node.ELEMENT_NODE && getComputedStyle(side).display.indexOf('inline') === 0));
        });
    }

    function makeMark(item) {
        var mark = document.createElement('mark');
        mark.className = markClass + ' ' + markClass + '-' + Math.min(2, Math.max(0, item.colour | 0));
        mark.setAttribute('data-textbook-note', String(item.id));
        if (item.note)
            mark.title = item.note.slice(0, 500);
        return mark;
    }

    // Wraps each piece of text the spans cover, one mark per span over it
    // (spans that overlap nest their marks).
    function wrap(page, spans) {
        var pieces = new Map(); // node index -> spans over it
        spans.forEach(function (span) {
            var low = 0, high = page.nodes.length - 1;
            while (low < high) { // the last node starting at or before the span
                var middle = (low + high + 1) >> 1;
                if (page.starts[middle] <= span.from)
                    low = middle;
                else
                    high = middle - 1;
            }
            for (var i = low; i < page.nodes.length && page.starts[i] < span.to; ++i) {
                if (page.starts[i] + page.nodes[i].data.length <= span.from)
                    continue;
                if (!pieces.has(i))
                    pieces.set(i, []);
                pieces.get(i).push(span);
            }
        });
        pieces.forEach(function (over, i) {
            var node = page.nodes[i], start = page.starts[i], length = node.data.length;
            var cuts = [0, length];
            over.forEach(function (span) {
                cuts.push(Math.max(0, Math.min(length, span.from - start)), Math.max(0, Math.min(length, span.to - start)));
            });
            cuts = Array.from(new Set(cuts)).sort(function (a, b) { return a - b; });
            // From the end, so that `node` always holds the text before the
            // piece at hand.
            for (var k = cuts.length - 2; k >= 0; --k) {
                var a = cuts[k], b = cuts[k + 1];
                var covering = over.filter(function (span) { return span.from <= start + a && span.to >= start + b; });
                var part = a > 0 ? node.splitText(a) : node;
                if (!covering.length || !wrappable(part, part.data))
                    continue;
                var inner = part;
                for (var m = covering.length - 1; m >= 0; --m) {
                    var mark = makeMark(covering[m].item);
                    inner.parentNode.insertBefore(mark, inner);
                    mark.appendChild(inner);
                    inner = mark;
                }
            }
        });
    }

    // Draws `list` ({id, exact, prefix, suffix, start, colour, note}) in
    // place of the marks drawn before; returns the ids not found.
    function show(list) {
        clear();
        if (!list.length)
            return [];
        addSheet();
        var page = pageText(), lost = [], spans = [];
        list.forEach(function (item) {
            var at = locate(page.text, item);
            if (at < 0)
                lost.push(item.id);
            else
                spans.push({ item: item, from: at, to: at + item.exact.length });
        });
        wrap(page, spans);
        return lost;
    }

    function marksOf(id) {
        return document.querySelectorAll('mark.' + markClass + '[data-textbook-note="' + CSS.escape(String(id)) + '"]');
    }

    // The highlight in the middle of the window, flashed for a moment.
    function scrollToHighlight(id) {
        var marks = marksOf(id);
        if (!marks.length)
            return false;
        marks[0].scrollIntoView({ block: 'center', inline: 'nearest' });
        marks.forEach(function (mark) {
            mark.classList.remove(flashClass);
            void mark.offsetWidth; // a flash again restarts
            mark.classList.add(flashClass);
        });
        setTimeout(function () {
            marksOf(id).forEach(function (mark) { mark.classList.remove(flashClass); });
        }, 1500);
        return true;
    }

    function headingText(heading) {
        return heading.textContent.replace(/\s+/g, ' ').trim();
    }

    // The headings h1 to h4 that are shown, in the page's order.
    function headings() {
        return Array.prototype.filter.call(document.querySelectorAll('h1, h2, h3, h4'), function (heading) {
            return heading.getClientRects().length > 0 && headingText(heading) !== '';
        });
    }

    return {
        quote: quote,
        show: show,
        scrollToHighlight: scrollToHighlight,
        outline: function () {
            return headings().map(function (heading) {
                return { level: Number(heading.localName.charAt(1)), text: headingText(heading) };
            });
        },
        scrollToHeading: function (index) {
            var heading = headings()[index];
            if (!heading)
                return false;
            heading.scrollIntoView({ block: 'start', inline: 'nearest' });
            return true;
        },
        // The last heading whose top is above the window's upper third (-1:
        // none), and whether the page's end is in view.
        place: function () {
            var third = window.innerHeight / 3, found = -1;
            headings().forEach(function (heading, i) {
                if (heading.getBoundingClientRect().top <= third)
                    found = i;
            });
            var root = document.scrollingElement || document.documentElement;
            return { heading: found, atEnd: window.scrollY + window.innerHeight >= root.scrollHeight - 2 };
        }
    };
})());
