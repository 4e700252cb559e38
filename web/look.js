// Draws a page as the program's look says (WebEngine::Look), from the page's
// own script-free world. Whether a page has colours of its own is read from
// what it wrote: its style sheets' rules (those of the media shown), style
// attributes, and the colour attributes of old HTML; a value that names no
// colour (inherit, transparent, ...) is none. Checked again once the page and
// its styles are in. The program calls it with the look's colours.
(function (look) {
    var state = window.textbookLook || (window.textbookLook = { sheet: new CSSStyleSheet() });
    var sheet = state.sheet;
    state.look = look;
    if (!document.adoptedStyleSheets.includes(sheet))
        document.adoptedStyleSheets = document.adoptedStyleSheets.concat([sheet]);
    var night = { base: '#121212', text: '#e8e8e8', link: '#8ab4f8', visited: '#c58af9' };
    var inverted = 'invert(1) hue-rotate(180deg)';
    function follow(colours, dark) {
        return ':where(:root){color-scheme:' + (dark ? 'dark' : 'light') + ';background:' + colours.base +
            ';color:' + colours.text + '}:where(:link){color:' + colours.link + '}:where(:visited){color:' +
            colours.visited + '}';
    }
    function followed() { return state.look.night ? follow(night, true) : follow(state.look, state.look.dark); }
    function rgb(text) { return (text.match(/[\d.]+/g) || []).map(Number); }
    function luminance(c) {
        var w = [0.2126, 0.7152, 0.0722], sum = 0;
        for (var i = 0; i < 3; ++i) {
            var v = c[i] / 255;
            sum += w[i] * (v <= 0.03928 ? v / 12.92 : Math.pow((v + 0.055) / 1.055, 2.4));
        }
        return sum;
    }
    // The background an element paints: its colour, [] for a picture only,
    // null for none.
    function background(element) {
        if (!element)
            return null;
        var style = getComputedStyle(element), colour = rgb(style.backgroundColor);
        if (colour.length < 4 || colour[3] > 0)
            return colour;
        return style.backgroundImage !== 'none' ? [] : null;
    }
    var none = /^(|inherit|initial|unset|revert|revert-layer|transparent|currentcolor|none|rgba\(0, 0, 0, 0\))$/i;
    function colours(style) {
        return !none.test(style.getPropertyValue('color').trim()) ||
            !none.test(style.getPropertyValue('background-color').trim()) ||
            !none.test(style.getPropertyValue('background-image').trim());
    }
    function rulesColour(rules) {
        for (var i = 0; i < rules.length; ++i) {
            var rule = rules[i];
            try {
                if (rule.media && rule.media.mediaText && !matchMedia(rule.media.mediaText).matches)
                    continue;
                if ((rule.style && colours(rule.style)) || (rule.cssRules && rulesColour(rule.cssRules)) ||
                    (rule.styleSheet && rulesColour(rule.styleSheet.cssRules)))
                    return true;
            } catch (e) {
            }
        }
        return false;
    }
    function ownColours() {
        if (document.querySelector('[bgcolor], [background], body[text], body[link], body[vlink], body[alink], font[color]'))
            return true;
        var styled = document.querySelectorAll('[style]');
        for (var i = 0; i < styled.length; ++i) {
            if (styled[i].style && colours(styled[i].style))
                return true;
        }
        for (var j = 0; j < document.styleSheets.length; ++j) {
            var own = document.styleSheets[j];
            try {
                if ((!own.media.mediaText || matchMedia(own.media.mediaText).matches) && rulesColour(own.cssRules))
                    return true;
            } catch (e) {
            }
        }
        return false;
    }
    function fit() {
        sheet.replaceSync('');
        if (!ownColours()) {
            sheet.replaceSync(followed());
            return;
        }
        var own = background(document.documentElement) || background(document.body);
        // The paper the page was written for: white where it paints none.
        var paper = ':where(:root){color-scheme:light' + (own ? '' : ';background:#ffffff') + '}';
        // At night a light page is inverted, its pictures back again.
        if (state.look.night && !(own && own.length >= 3 && luminance(own) < 0.2))
            paper += ':root{filter:' + inverted + ' !important}:where(img, video, canvas, embed, object){filter:' + inverted + '}';
        sheet.replaceSync(paper);
    }
    state.fit = fit;
    if (!state.listening) {
        state.listening = true;
        document.addEventListener('DOMContentLoaded', function () { state.fit(); });
        window.addEventListener('load', function () { state.fit(); });
    }
    // Before the page is in, the look's sheet already, so no white flashes
    // on a dark base.
    if (document.readyState === 'loading')
        sheet.replaceSync(followed());
    else
        fit();
})
