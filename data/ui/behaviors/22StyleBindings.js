// Bindings written in a page's style sheets: a rule's "--binding0", "--binding1", … custom properties (each
// a CSS string) bind properties of the rule's own style, so that every element the rule matches follows the
// program, e.g. `.pane { --binding0: "display < vyn.ui.showBrowserPane ? '' : 'none'"; }`. They are set up
// once the page has loaded (its sheets are in) and let go when the page goes.
(function () {
  'use strict';
  const B = window.VynBehaviors;
  if (!B || !B.binding || B.styleBindings)
    return;
  const bindings = new B.binding.ElementBindings();

  // The text of a CSS string token as written in the sheet ('' when it is none).
  function cssString(value) {
    const text = value.trim();
    if (text.length < 2 || (text[0] !== '"' && text[0] !== "'") || text[text.length - 1] !== text[0])
      return '';
    return text.slice(1, -1).replace(/\\(?:([0-9a-fA-F]{1,6})\s?|([\s\S]))/g,
                                     (all, hex, other) => (hex ? String.fromCodePoint(parseInt(hex, 16)) : other));
  }

  // Only rules whose text names a binding have their declarations read: the engine gives a rule's text
  // as it is, but readies its sheet for changes (a copy, and the page's style computed anew) when a
  // script first takes a rule's declaration object.
  function bindRules(rules) {
    for (const rule of rules) {
      if (rule.cssText.indexOf('--binding') >= 0 && rule.style)
        for (let n = 0;; ++n) {
          const text = cssString(rule.style.getPropertyValue('--binding' + n));
          if (!text)
            break;
          bindings.addBinding(text, rule.style);
        }
      if (rule.cssRules)
        bindRules(Array.from(rule.cssRules)); // the rules inside a media rule
    }
  }

  function bindStyleSheets() {
    for (const sheet of Array.from(document.styleSheets)) {
      let rules = null;
      try { rules = sheet.cssRules; } catch (e) { continue; } // a sheet of another origin stays closed
      if (rules)
        bindRules(Array.from(rules));
    }
  }

  if (document.readyState === 'complete')
    queueMicrotask(bindStyleSheets);
  else
    window.addEventListener('load', bindStyleSheets, { once: true });
  window.addEventListener('pagehide', () => bindings.clear(), { once: true });
  B.styleBindings = bindings;
})();
