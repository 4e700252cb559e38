// Reading a page aloud: its sentences in reading order, and a mark on the
// one being read. Runs in the program's own script world, once per page
// (the state lives in that world's window). The page's text is never
// changed: the mark is a layer of boxes drawn over the text.
var textbookReadAloud = window.textbookReadAloud || (window.textbookReadAloud = (function () {
    'use strict';
    var markId = 'textbook-read-mark';
    // Never read: code and styles, form fields, and a formula's source.
    var skipped = /^(script|style|noscript|template|textarea|select|iframe|object|embed|canvas|annotation|annotation-xml)$/;
    // Words that end in a full stop without ending the sentence ("т. е.",
    // "см. рис. 2"); a single letter ("А. С. Пушкин") never ends one either.
    var abbreviations = new Set(['т', 'е', 'д', 'п', 'др', 'пр', 'см', 'рис', 'стр', 'с', 'гл', 'г', 'гг', 'в', 'вв', 'им', 'напр',
        'ок', 'тыс', 'млн', 'млрд', 'руб', 'коп', 'проф', 'доц', 'акад', 'ул', 'каб', 'табл', 'ср', 'мин', 'макс',
        'etc', 'e.g', 'i.e', 'vs', 'fig', 'mr', 'mrs', 'dr', 'prof', 'no']);
    var sentences = [];
    var marked = -1;

    function shown(element) {
        if (skipped.test(element.localName) || element.hidden || element.getAttribute('aria-hidden') === 'true')
            return false;
        var style = getComputedStyle(element);
        return style.display !== 'none';
    }

    // The page's text, a piece per block (a heading, a paragraph, a list's
    // item), white space collapsed; every character keeps the text node and
    // offset it came from.
    function blocks() {
        var found = [], blockOf = new Map(), current = null, block = null;
        var walker = document.createTreeWalker(document.body || document.documentElement,
            NodeFilter.SHOW_ELEMENT | NodeFilter.SHOW_TEXT, {
                acceptNode: function (node) {
                    if (node.nodeType === Node.TEXT_NODE)
                        return NodeFilter.FILTER_ACCEPT;
                    return shown(node) ? NodeFilter.FILTER_SKIP : NodeFilter.FILTER_REJECT;
                }
            });
        function nearestBlock(node) {
            for (var e = node.parentElement; e; e = e.parentElement) {
                if (!blockOf.has(e))
                    blockOf.set(e, !getComputedStyle(e).display.startsWith('inline'));
                if (blockOf.get(e))
                    return e;
            }
            return null;
        }
        for (var node = walker.nextNode(); node; node = walker.nextNode()) {
            if (!node.parentElement || getComputedStyle(node.parentElement).visibility !== 'visible')
                continue;
            var owner = nearestBlock(node);
            if (!current || owner !== block) {
                current = { text: '', nodes: [], offsets: [] };
                found.push(current);
                block = owner;
            }
            var data = node.data;
            for (var i = 0; i < data.length; ++i) {
                var space = /\s/.test(data[i]);
                if (space && (current.text === '' || current.text.endsWith(' ')))
                    continue;
                current.text += space ? ' ' : data[i];
                current.nodes.push(node);
                current.offsets.push(i);
            }
        }
        return found;
    }

    // Ends of sentences in a block's text: . ! ? … (with the quotes and
    // brackets closing after them) followed by a space or the end, unless a
    // full stop follows an abbreviation, or the text goes on in lower case.
    function split(piece) {
        var ends = /[.!?…]+["'»”)\]]*(?= |$)/g, start = 0, found = [], match;
        var text = piece.text;
        while ((match = ends.exec(text)) !== null) {
            var end = match.index + match[0].length;
            var next = text.slice(end).trimStart();
            if (next && next[0] !== next[0].toUpperCase())
                continue;
            if (match[0][0] === '.' && !/[!?…]/.test(match[0])) {
                var word = (/([^\s(«"']+)$/.exec(text.slice(start, match.index)) || ['', ''])[1].toLowerCase();
                if ((word.length === 1 && /\p{L}/u.test(word)) || abbreviations.has(word))
                    continue;
            }
            found.push([start, end]);
            start = end;
        }
        if (start < text.length)
            found.push([start, text.length]);
        return found;
    }

    function rangeOf(piece, from, to) {
        var range = document.createRange();
        range.setStart(piece.nodes[from], piece.offsets[from]);
        range.setEnd(piece.nodes[to - 1], piece.offsets[to - 1] + 1);
        return range;
    }

    // The boxes the sentence's text is drawn in, a range per text node (a
    // range over whole elements would give their boxes too).
    function boxes(sentence) {
        var found = [], piece = sentence.piece, from = sentence.from;
        for (var i = sentence.from; i <= sentence.to; ++i) {
            if (i === sentence.to || piece.nodes[i] !== piece.nodes[from]) {
                var rects = rangeOf(piece, from, i).getClientRects();
                for (var j = 0; j < rects.length; ++j) {
                    if (rects[j].width > 0 && rects[j].height > 0)
                        found.push(rects[j]);
                }
                from = i;
            }
        }
        return found;
    }

    function draw() {
        var layer = document.getElementById(markId);
        if (marked < 0 || !sentences[marked]) {
            if (layer)
                layer.remove();
            return [];
        }
        if (!layer) {
            layer = document.createElement('div');
            layer.id = markId;
            layer.setAttribute('aria-hidden', 'true');
            layer.style.cssText = 'position:absolute;left:0;top:0;width:0;height:0;pointer-events:none;z-index:2147483647';
            document.documentElement.appendChild(layer);
        }
        layer.replaceChildren();
        var found = boxes(sentences[marked]);
        found.forEach(function (r) {
            var box = document.createElement('div');
            box.style.cssText = 'position:absolute;border-radius:2px;background:rgba(255,200,0,0.4);' +
                'left:' + (r.left + scrollX) + 'px;top:' + (r.top + scrollY) + 'px;width:' + r.width + 'px;height:' + r.height + 'px';
            layer.appendChild(box);
        });
        return found;
    }

    window.addEventListener('resize', draw);

    return {
        // The sentences from the one the selection starts in, or from the
        // page's start.
        sentences: function () {
            sentences = [];
            blocks().forEach(function (piece) {
                split(piece).forEach(function (bounds) {
                    var from = bounds[0], to = bounds[1];
                    while (from < to && piece.text[from] === ' ')
                        ++from;
                    while (to > from && piece.text[to - 1] === ' ')
                        --to;
                    // Punctuation alone (a dash, a bullet) is not read.
                    if (/[\p{L}\p{N}]/u.test(piece.text.slice(from, to)))
                        sentences.push({ piece: piece, from: from, to: to, text: piece.text.slice(from, to) });
                });
            });
            var selection = window.getSelection();
            if (selection.rangeCount > 0 && !selection.isCollapsed) {
                var at = selection.getRangeAt(0);
                var first = sentences.findIndex(function (s) {
                    return rangeOf(s.piece, s.from, s.to).comparePoint(at.startContainer, at.startOffset) <= 0;
                });
                sentences = first < 0 ? [] : sentences.slice(first);
            }
            return sentences.map(function (s) { return s.text; });
        },
        // Marks the sentence `index` (-1: none) and scrolls it into view;
        // false when this page gave no such sentence (another page is in).
        mark: function (index) {
            marked = index;
            var found = draw();
            if (index < 0)
                return true;
            if (!sentences[index])
                return false;
            if (found.length > 0) {
                var top = found[0].top, bottom = found[found.length - 1].bottom;
                if (top < 0 || bottom > innerHeight)
                    window.scrollBy(0, top - innerHeight / 3);
                draw();
            }
            return true;
        }
    };
})());
