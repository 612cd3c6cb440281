// The behaviour runtime of the program's pages. It runs at document start in every frame of every vyn://
// page and attaches behaviours to elements: an element names its behaviour with the style property
// "--behavior" (or is one of the vyn: tags), and the behaviour then draws, lays out and reacts for it.
//
// Lifecycle of one behaviour: init (the site is stored) -> load (the element's attributes) -> content ready
// -> document ready -> detach. Elements present when the document has been parsed attach then, in document
// order; elements that join later attach when they join (a MutationObserver) and detach when they leave.
(function () {
  'use strict';
  if (!/^vyn:/i.test(document.URL) || window.VynBehaviors)
    return;

  // Globals a containing page hands to this frame (a command page gets "vynCommandUI", a page in a
  // dialog's container its "vynWindow"); set before the page's own scripts run.
  try {
    const given = window.frameElement && window.frameElement.__vynFrameGlobals;
    if (given)
      for (const name of Object.keys(given))
        window[name] = given[name];
  } catch (e) { /* a frame of another origin: nothing handed */ }

  const host = () => window.__vynBehaviorHost || null;
  // A service the program gives behaviours, by name ("texts", "textInputs", …): the program hands each to
  // every page as a global of its own, so that no page asks for it; one the program added after the page
  // started is asked of the behaviour host. Kept once found.
  const services = new Map();
  function service(name) {
    let found = services.get(name);
    if (!found) {
      found = window['__vynService_' + name] || null;
      if (!found) {
        const h = host();
        found = h ? h.service(name) || null : null;
      }
      if (found)
        services.set(name, found);
    }
    return found;
  }

  // Calls a method of a program object without waiting for it to be made, where the answer is not needed:
  // the program makes the calls of a frame in the order they were made, waited for or not.
  const postCall = typeof window.__vynPost === 'function' ? window.__vynPost : null;
  function post(object, name, ...args) {
    if (postCall && object && typeof object.__vynHandle === 'number')
      postCall(object, name, ...args);
    else
      object[name](...args);
  }

  // A new token of the frame's own, unique among the program's pages: the name under which the program
  // keeps something of the page that the page tells it of by a posted call.
  let tokenPrefix = '', lastToken = 0;
  function pageToken() {
    if (!tokenPrefix) {
      const words = new Uint32Array(2);
      crypto.getRandomValues(words);
      tokenPrefix = words[0].toString(36) + words[1].toString(36) + '.';
    }
    return tokenPrefix + ++lastToken;
  }

  // The style properties the runtime reads are registered as not inherited, so that a child does not take
  // its parent's behaviour or flags, by the runtime's style sheet (StyleProperties.css), which every frame of
  // the program's pages has before its style is computed.
  const stylePropertiesRegistered = typeof kStylePropertiesInSheet !== 'undefined' && kStylePropertiesInSheet;
  // Those the sheet registers as not inherited and without an initial value: their value is what the
  // element's own declarations give (read from the page's declarations while the first pass reads style).
  const notInheritedProperties = new Set(
    stylePropertiesRegistered && typeof kNotInheritedStyleProperties !== 'undefined' ? kNotInheritedStyleProperties : []);

  // The element namespace "vyn": its tags, and whether the engine keeps the content as written.
  const kNamespaceTags = [
    { tag: 'CommandUIContainer', literal: false },
    { tag: 'ViewlinkContainer', literal: false },
    { tag: 'Title', literal: false },
    { tag: 'Option', literal: false },
    { tag: 'Template', literal: true },
  ];

  // The behaviour table: name, kind. The implementation of a name is defined by the script that builds
  // it (define below); a name without one gets the base of its kind.
  const kBehaviorTable = [
    ['CommandButton', 'button'], ['CommandMenuButton', 'button'], ['CommandSplitButton', 'button'],
    ['IconButton', 'button'], ['Slider', 'control'], ['MenuItem', 'button'], ['SubMenuItem', 'button'],
    ['PropertyBinder', 'plain'], ['TabButton', 'button'], ['TabContainer', 'plain'], ['VynImage', 'painter'],
    ['PaletteHeader', 'painter'], ['BackgroundPainter', 'painter'], ['StateButton', 'button'],
    ['ColorButton', 'button'], ['CommandUIContainer', 'painter'], ['DistanceCoordinateText', 'control'],
    ['AngleCoordinateText', 'control'], ['XYZCoordinateText', 'control'], ['TextInput', 'control'],
    ['NumericTextInput', 'control'], ['IntegerTextInput', 'control'], ['UnsignedIntegerTextInput', 'control'],
    ['PointTextInput', 'control'], ['ContentLoader', 'plain'], ['Template', 'plain'], ['Spacer', 'plain'],
    ['ContextAreaSizer', 'layout'], ['SelectControl', 'plain'], ['ViewlinkContainer', 'plain'],
    ['FocusNotify', 'plain'], ['StringTableText', 'plain'], ['Title', 'plain'], ['Option', 'plain'],
    ['UnitsLabel', 'plain'], ['ProgressBar', 'control'], ['LimitMaxHeight', 'layout'], ['SceneBrowser', 'layout'],
  ];

  const implementations = new Map(); // table name -> class
  const kindBases = new Map(); // kind -> class

  function findRow(name) {
    if (typeof name !== 'string' || name.length === 0)
      return null;
    let lookup = shared.behaviorRows; // lower-cased name -> row, made once for all the frames the runtime serves
    if (!lookup) {
      lookup = shared.behaviorRows = new Map();
      kBehaviorTable.forEach((row, index) => {
        const key = row[0].toLowerCase();
        if (!lookup.has(key))
          lookup.set(key, Object.freeze({ name: row[0], kind: row[1], index: index + 1 }));
      });
    }
    return lookup.get(name.toLowerCase()) || null;
  }

  // A new behaviour object for the name, or null when the table has no such name (then the element stays
  // plain).
  function createBehavior(name) {
    const row = findRow(name);
    if (!row)
      return null;
    if (!implementations.has(row.name) && moduleOfName.has(row.name))
      loadModule(moduleOfName.get(row.name));
    let Class = implementations.get(row.name);
    if (!Class) {
      for (const module of modulesOfKind.get(row.kind) || [])
        loadModule(module);
      Class = kindBases.get(row.kind) || ElementBehavior;
    }
    const behavior = new Class();
    behavior.behaviorName = row.name;
    return behavior;
  }

  // --- modules -------------------------------------------------------------------------------------------
  //
  // The scripts that build the behaviours are modules whose bodies run when first needed: when a member of
  // VynBehaviors they give is read, or an element needs a behaviour name or kind base they define. Each
  // declares those with its body, so a page evaluates the code of the behaviours it uses and no more (every
  // frame of every page evaluates the runtime anew). A module's definitions never replace those a page made
  // before the module ran, as a page's definitions, made after the runtime's, always won.
  const modules = new Map(); // name -> { name, body, exports, names, kinds, state: 0 waiting, 1 running, 2 ran }
  const moduleOfExport = new Map(); // member of VynBehaviors -> the module that gives it
  const moduleOfName = new Map(); // table name -> module
  const modulesOfKind = new Map(); // kind -> modules defining its base, in the order they were declared
  const pageDefined = { names: new Set(), kinds: new Set() };
  let runningModules = 0;

  function loadModule(module) {
    if (module.state !== 0)
      return;
    module.state = 1;
    ++runningModules;
    try {
      module.body();
    } catch (e) {
      reportError('the module ' + module.name, e);
    } finally {
      --runningModules;
      module.state = 2;
    }
    for (const key of module.exports) {
      const now = Object.getOwnPropertyDescriptor(api, key);
      if (!now || !('value' in now))
        reportError('the module ' + module.name, 'it did not give ' + key);
    }
  }
  // The members modules give are accessors on the prototype of VynBehaviors, made once for all the frames
  // the runtime serves: read, one runs the module of the frame it is read in; written (by the module, or a
  // page), the frame's VynBehaviors takes the value as its own.
  const lazyMembers = shared.lazyMembers || (shared.lazyMembers = { prototype: {}, read: Symbol('read') });
  function lazyMember(key) {
    if (Object.prototype.hasOwnProperty.call(lazyMembers.prototype, key))
      return;
    Object.defineProperty(lazyMembers.prototype, key, {
      configurable: true,
      enumerable: true,
      get() { return typeof this[lazyMembers.read] === 'function' ? this[lazyMembers.read](key) : undefined; },
      set(value) { Object.defineProperty(this, key, { value, writable: true, configurable: true, enumerable: true }); },
    });
  }
  function readLazyMember(key) {
    const module = moduleOfExport.get(key);
    if (module)
      loadModule(module);
    const now = Object.getOwnPropertyDescriptor(api, key);
    return now && 'value' in now ? now.value : undefined; // undefined while the module runs
  }
  // Declares a module: declared.exports (members of VynBehaviors it sets), declared.names (behaviour
  // names it defines), declared.kinds (kinds whose base it defines).
  function declareModule(name, declared, body) {
    if (modules.has(name) || typeof body !== 'function')
      return;
    const module = { name, body, exports: declared.exports || [], state: 0 };
    modules.set(name, module);
    for (const key of module.exports) {
      if (Object.prototype.hasOwnProperty.call(api, key) || moduleOfExport.has(key))
        continue;
      moduleOfExport.set(key, module);
      lazyMember(key);
    }
    for (const behaviorName of declared.names || []) {
      const row = findRow(behaviorName);
      if (row && !moduleOfName.has(row.name))
        moduleOfName.set(row.name, module);
    }
    for (const kind of declared.kinds || []) {
      if (!modulesOfKind.has(kind))
        modulesOfKind.set(kind, []);
      modulesOfKind.get(kind).push(module);
    }
  }

  // --- the style a page declares ---------------------------------------------------------------------
  //
  // Reading an element's computed style before the page is first drawn makes the engine compute the style
  // of the whole page there and then (a frame not yet shown is laid out as well), work a page on its own
  // does only when it is drawn. While the behaviours of a page's first pass are looked up and read their
  // style, the runtime reads instead what the page declares: the custom properties of its style rules,
  // taken from the rules' text (the declaration object of a rule would have the engine copy the sheet for
  // changes and compute its style anew), and those of its style attributes, in the cascade's order
  // (importance, the style attribute, specificity, order). What it cannot be sure of (a value with functions,
  // strings or keywords, a selector or rule it does not read, a media query beyond the media types, a sheet
  // it may not read, a property given an initial value) it leaves to the computed style.

  // The stretches of the text between top-level separators (outside strings, brackets and parentheses); null
  // for a text with an escape, a comment or unbalanced brackets.
  function splitTopLevel(text, separator) {
    const chunks = [];
    let depth = 0, quote = '', start = 0;
    for (let i = 0; i < text.length; ++i) {
      const c = text[i];
      if (c === '\\')
        return null;
      if (quote) {
        if (c === quote)
          quote = '';
      } else if (c === '"' || c === "'") {
        quote = c;
      } else if (c === '/' && text[i + 1] === '*') {
        return null;
      } else if (c === '(' || c === '[' || c === '{') {
        ++depth;
      } else if (c === ')' || c === ']' || c === '}') {
        if (--depth < 0)
          return null;
      } else if (c === separator && depth === 0) {
        chunks.push(text.substring(start, i));
        start = i + 1;
      }
    }
    if (quote || depth !== 0)
      return null;
    chunks.push(text.substring(start));
    return chunks;
  }

  // The custom properties a declaration block declares: name -> { value, keyword, important }, value null
  // where it is more than plain words (the computed style tells) or a keyword of the cascade ("initial",
  // "inherit" and the like, in keyword); null for a block the runtime does not read.
  function parseCustomDeclarations(text) {
    const declarations = new Map();
    if (text.indexOf('--') < 0)
      return declarations;
    const chunks = splitTopLevel(text, ';');
    if (!chunks)
      return null;
    for (const chunk of chunks) {
      const colon = chunk.indexOf(':');
      const name = colon < 0 ? '' : chunk.substring(0, colon).trim();
      if (!name.startsWith('--'))
        continue;
      let value = chunk.substring(colon + 1);
      const important = /!\s*important\s*$/i.exec(value);
      if (important)
        value = value.substring(0, important.index);
      value = value.trim().replace(/\s+/g, ' ');
      const keyword = kCssWideKeywords.has(value.toLowerCase()) ? value.toLowerCase() : null;
      if (keyword || /[!"'()[\]{}]/.test(value))
        value = null;
      const earlier = declarations.get(name);
      if (!earlier || !earlier.important || important)
        declarations.set(name, { value, keyword, important: !!important });
    }
    return declarations;
  }
  const kCssWideKeywords = new Set(['initial', 'inherit', 'unset', 'revert', 'revert-layer']);

  // Whether the media apply: media types alone are read ("all" and "screen" apply, "print" and "speech"
  // do not); undefined for a query of media features.
  function mediaApplies(mediaText) {
    let applies = false;
    for (const query of String(mediaText || '').toLowerCase().split(',')) {
      const type = query.trim();
      if (type === '' || type === 'all' || type === 'screen' || type === 'not print' || type === 'not speech')
        applies = true;
      else if (type !== 'print' && type !== 'speech' && type !== 'not all' && type !== 'not screen')
        return undefined;
    }
    return applies;
  }

  // The specificity [ids, classes, types] of a complex selector; null for one the runtime does not read.
  function selectorSpecificity(text) {
    const s = [0, 0, 0];
    const kIdent = /-?(?:[_a-zA-Z\u00a0-\uffff]|--)[-_a-zA-Z0-9\u00a0-\uffff]*/y;
    const ident = (at) => { kIdent.lastIndex = at; const m = kIdent.exec(text); return m ? m[0] : null; };
    // The end of the bracketed text that opens at i (its closing bracket's index).
    const closing = (i, open, close) => {
      let depth = 0, quote = '';
      for (let j = i; j < text.length; ++j) {
        const c = text[j];
        if (quote) { if (c === quote) quote = ''; } else if (c === '"' || c === "'") quote = c;
        else if (c === open) ++depth;
        else if (c === close && --depth === 0) return j;
      }
      return -1;
    };
    let i = 0;
    while (i < text.length) {
      const c = text[i];
      if (c === ' ' || c === '\t' || c === '\n' || c === '>' || c === '+' || c === '~' || c === '*') {
        ++i;
      } else if (c === '#' || c === '.') {
        const name = ident(i + 1);
        if (!name)
          return null;
        ++s[c === '#' ? 0 : 1];
        i += 1 + name.length;
      } else if (c === '[') {
        const end = closing(i, '[', ']');
        if (end < 0)
          return null;
        ++s[1];
        i = end + 1;
      } else if (c === ':') {
        if (text[i + 1] === ':')
          return null; // a pseudo-element: not the element's own style
        const name = ident(i + 1);
        if (!name)
          return null;
        const lower = name.toLowerCase();
        if (kLegacyPseudoElements.has(lower) || kUnreadPseudoClasses.has(lower))
          return null;
        i += 1 + name.length;
        if (text[i] !== '(') {
          ++s[1];
          continue;
        }
        const end = closing(i, '(', ')');
        if (end < 0)
          return null;
        const argument = text.substring(i + 1, end);
        i = end + 1;
        if (lower === 'where')
          continue;
        if (lower === 'is' || lower === 'not' || lower === 'has' || lower === 'matches' || lower === '-webkit-any') {
          const inner = listSpecificity(argument);
          if (!inner)
            return null;
          for (let k = 0; k < 3; ++k)
            s[k] += inner[k];
          continue;
        }
        const of = /\sof\s/i.exec(argument);
        if (of && (lower === 'nth-child' || lower === 'nth-last-child')) {
          const inner = listSpecificity(argument.substring(of.index + of[0].length));
          if (!inner)
            return null;
          for (let k = 0; k < 3; ++k)
            s[k] += inner[k];
        }
        ++s[1];
      } else {
        const name = ident(i);
        if (!name || text[i + name.length] === '|')
          return null;
        ++s[2];
        i += name.length;
      }
    }
    return s;
  }
  const kLegacyPseudoElements = new Set(['before', 'after', 'first-line', 'first-letter']);
  const kUnreadPseudoClasses = new Set(['host', 'host-context', 'slotted', 'part', 'scope', 'global']);
  // The greatest specificity of a selector list; null when one of them is not read.
  function listSpecificity(text) {
    const selectors = splitTopLevel(text, ',');
    if (!selectors)
      return null;
    let best = [0, 0, 0];
    for (const selector of selectors) {
      const s = selectorSpecificity(selector.trim());
      if (!s)
        return null;
      if (compareSpecificity(s, best) > 0)
        best = s;
    }
    return best;
  }
  function compareSpecificity(a, b) {
    return a[0] - b[0] || a[1] - b[1] || a[2] - b[2];
  }

  // The custom-property rules of a document's style sheets, in cascade order; null when a sheet or rule
  // is not read.
  function readDeclaredStyle(doc) {
    const rules = [];
    const initialValued = new Set();
    const readRules = (list, depth) => {
      if (!list || depth > 16)
        return false;
      for (let i = 0; i < list.length; ++i) {
        const rule = list[i];
        switch (rule.type) {
        case 1: { // a style rule
          const text = rule.cssText;
          if (text.indexOf('--') < 0)
            break;
          if (rule.cssRules && rule.cssRules.length)
            return false; // nested rules
          const selector = rule.selectorText;
          const open = text.indexOf('{', selector.length), close = text.lastIndexOf('}');
          const declarations = open < 0 || close < open ? null : parseCustomDeclarations(text.substring(open + 1, close));
          if (!declarations)
            return false;
          if (declarations.size)
            rules.push({ selector, declarations, order: rules.length, specificity: undefined });
          break;
        }
        case 3: { // @import
          const applies = mediaApplies(rule.media && rule.media.mediaText);
          if (applies === undefined || rule.layerName != null || rule.supportsText)
            return false;
          if (applies && (!rule.styleSheet || !readSheet(rule.styleSheet, depth + 1)))
            return false;
          break;
        }
        case 4: { // @media
          const applies = mediaApplies(rule.media && rule.media.mediaText);
          if (applies === undefined || (applies && !readRules(rule.cssRules, depth + 1)))
            return false;
          break;
        }
        case 12: // @supports
          if (window.CSS.supports(rule.conditionText) && !readRules(rule.cssRules, depth + 1))
            return false;
          break;
        case 2: case 5: case 6: case 11: case 14: // charset, font face, page, counter style, font features
          break;
        case 7: // @keyframes: an animation may set a custom property
          if (rule.cssText.indexOf('--') >= 0)
            return false;
          break;
        default:
          if (rule.constructor && rule.constructor.name === 'CSSPropertyRule') {
            if (rule.initialValue != null && String(rule.initialValue).trim() !== '')
              initialValued.add(rule.name);
            break;
          }
          return false; // namespaces, layers, containers, scopes and whatever else
        }
      }
      return true;
    };
    const readSheet = (sheet, depth) => {
      if (sheet.disabled)
        return true;
      const applies = mediaApplies(sheet.media && sheet.media.mediaText);
      if (applies === undefined)
        return false;
      if (!applies)
        return true;
      let list;
      try { list = sheet.cssRules; } catch (e) { return false; } // a sheet of another origin
      return readRules(list, depth);
    };
    try {
      const sheets = doc.styleSheets;
      for (let i = 0; i < sheets.length; ++i)
        if (!readSheet(sheets[i], 0))
          return null;
      for (const sheet of doc.adoptedStyleSheets || [])
        if (!readSheet(sheet, 0))
          return null;
    } catch (e) {
      return null;
    }
    return new DeclaredStyle(doc, rules, initialValued);
  }

  class DeclaredStyle {
    constructor(doc, rules, initialValued) {
      this.document = doc;
      this.rules = rules;
      this.initialValued = initialValued;
      this.byName = new Map(); // name -> { rules, selector (all of them as one list) }
      this.inlineNames = null; // the custom properties style attributes declare
      this.attributes = null; // the style attributes' declarations, once read at once
    }
    rulesDeclaring(name) {
      let entry = this.byName.get(name);
      if (!entry) {
        const rules = this.rules.filter((rule) => rule.declarations.has(name));
        entry = { rules, selector: rules.map((rule) => rule.selector).join(', ') };
        this.byName.set(name, entry);
      }
      return entry;
    }
    declaredInAttribute(name) {
      if (!this.inlineNames) {
        this.inlineNames = new Set();
        for (const element of this.document.querySelectorAll('[style*="--"]')) {
          const declarations = parseCustomDeclarations(element.getAttribute('style') || '');
          if (!declarations) {
            this.inlineNames = null;
            return true;
          }
          for (const key of declarations.keys())
            this.inlineNames.add(key);
        }
      }
      return this.inlineNames.has(name);
    }

    // The element's custom property as its computed style gives it, or undefined where the runtime cannot
    // tell. notInherited: the property is registered as not inherited (else only a property no rule or
    // style attribute declares is told: it is empty).
    value(element, name, notInherited) {
      if (this.initialValued.has(name))
        return undefined;
      const entry = this.rulesDeclaring(name);
      if (!notInherited)
        return entry.rules.length || this.declaredInAttribute(name) || this.ownDeclaration(element, name) !== null
          ? undefined : '';
      let best = this.ownDeclaration(element, name);
      if (best === undefined)
        return undefined;
      if (!(best && best.important) && entry.rules.length) {
        let matches;
        try { matches = element.matches(entry.selector); } catch (e) { return undefined; }
        if (matches && entry.rules.length === 1 && !best) {
          best = entry.rules[0].declarations.get(name);
        } else if (matches) {
          const candidates = [];
          for (const rule of entry.rules) {
            const declaration = rule.declarations.get(name);
            if (best && !declaration.important)
              continue; // the style attribute beats every rule of its importance
            try {
              if (element.matches(rule.selector))
                candidates.push({ rule, declaration });
            } catch (e) {
              return undefined;
            }
          }
          const important = candidates.filter((c) => c.declaration.important);
          const contenders = important.length ? important : candidates;
          if (contenders.length) {
            let winner = contenders[contenders.length - 1];
            if (contenders.length > 1) {
              let top = null;
              for (const c of contenders) {
                const s = this.specificity(c.rule, element);
                if (!s)
                  return undefined;
                if (!top || compareSpecificity(s, top) >= 0) {
                  top = s;
                  winner = c;
                }
              }
            }
            best = winner.declaration;
          }
        }
      }
      if (!best)
        return '';
      if (best.keyword === 'inherit')
        return element.parentElement ? this.value(element.parentElement, name, true) : '';
      if (best.keyword)
        return ''; // initial, unset, revert: no value (nothing below the page's own sheets sets one)
      return best.value === null ? undefined : best.value;
    }
    // The declarations of every style attribute that names a custom property, read at once (those of the
    // others are empty): for the steps of a pass that read style and write nothing.
    readStyleAttributes() {
      this.attributes = new Map(); // element -> declarations (null: not read)
      for (const element of this.document.querySelectorAll('[style*="--"]'))
        this.attributes.set(element, parseCustomDeclarations(element.getAttribute('style') || ''));
    }
    // The declaration of the element's style attribute: null for none, undefined for one not read.
    ownDeclaration(element, name) {
      if (this.attributes) {
        const declarations = this.attributes.get(element);
        if (declarations === undefined)
          return null;
        return declarations ? declarations.get(name) || null : undefined;
      }
      const text = element.getAttribute('style');
      if (!text || text.indexOf(name) < 0)
        return null;
      const declarations = parseCustomDeclarations(text);
      return declarations ? declarations.get(name) || null : undefined;
    }
    // The greatest specificity among the rule's selectors that match the element.
    specificity(rule, element) {
      const selectors = splitTopLevel(rule.selector, ',');
      if (!selectors)
        return null;
      if (selectors.length === 1)
        return rule.specificity !== undefined ? rule.specificity : (rule.specificity = selectorSpecificity(rule.selector.trim()));
      let best = null;
      for (const selector of selectors) {
        if (!element.matches(selector))
          continue;
        const s = selectorSpecificity(selector.trim());
        if (!s)
          return null;
        if (!best || compareSpecificity(s, best) > 0)
          best = s;
      }
      return best;
    }
  }
  // The declared style of the pass being attached, while its behaviours are looked up and read their style
  // (before any writes to the page).
  let declaredStyle = null;

  // What a behaviour holds of its element; dropped at detach, so a late event finds no element. The
  // element's computed style (a live view of it) is kept once read.
  class BehaviorSite {
    constructor(element, style) {
      this.element = element;
      this.style = style || null;
      this.styleDocument = style ? element.ownerDocument : null;
    }
    computedStyle() {
      const element = this.element;
      if (!this.style || this.styleDocument !== element.ownerDocument) {
        this.style = (element.ownerDocument.defaultView || window).getComputedStyle(element);
        this.styleDocument = element.ownerDocument;
      }
      return this.style;
    }
    // The element's style property ("--name") as its computed style gives it: while the page's first pass
    // reads its style, from what the page declares where that tells.
    styleValue(name) {
      const element = this.element;
      const declared = declaredStyle && declaredStyle.document === element.ownerDocument
        ? declaredStyle.value(element, name, notInheritedProperties.has(name)) : undefined;
      return declared !== undefined ? declared : this.computedStyle().getPropertyValue(name);
    }
  }

  class ElementBehavior {
    constructor() {
      this.site = null;
      this.behaviorName = '';
      this.ownEventCookies = null;
      this.exposed = null; // the names expose put on the element
    }
    // The element, or null before init and after detach.
    get element() { return this.site ? this.site.element : null; }
    // The events registered (name -> cookie), made when first needed (most behaviours register none).
    get eventCookies() { return this.ownEventCookies || (this.ownEventCookies = new Map()); }

    init(site) {
      if (!site)
        return false;
      this.site = site;
      this.onInit();
      return true;
    }
    notify(event) {
      if (event === 0)
        this.onContentReady();
      else if (event === 1)
        this.onDocumentReady();
    }
    load(bag) {
      if (bag)
        this.onLoad(bag);
    }
    detach() {
      try { this.onDetach(); } finally {
        for (const name of this.exposed || [])
          if (this.site) delete this.site.element[name];
        this.exposed = null;
        this.site = null;
      }
    }

    onContentReady() {}
    onDocumentReady() {}
    onInit() {}
    onDetach() {}
    saveState() {}
    onLoad(bag) {}

    // The element's attribute as a non-empty string, else null.
    getStringAttribute(name) {
      const element = this.element;
      if (!element)
        return null;
      const value = element.getAttribute(name);
      return typeof value === 'string' && value.length > 0 ? value : null;
    }
    getDocument() { return this.element ? this.element.ownerDocument : null; }
    setInnerHtml(text) { if (this.element) this.element.innerHTML = text; }
    insertAdjacentHtml(where, html) { if (this.element) this.element.insertAdjacentHTML(where, html); }

    // Members of the behaviour's scripting interface, put on its element (and taken off at detach).
    expose(members) {
      const element = this.element;
      if (!element)
        return;
      const descriptors = Object.getOwnPropertyDescriptors(members);
      const exposed = this.exposed || (this.exposed = []);
      for (const name in descriptors) {
        descriptors[name].configurable = true;
        descriptors[name].enumerable = false;
        exposed.push(name);
      }
      Object.defineProperties(element, descriptors);
    }
    // Members made once for every behaviour of a kind (property descriptors whose functions find the
    // behaviour of the element they are called on), put on its element as expose puts them.
    exposeShared(descriptors, names) {
      const element = this.element;
      if (!element)
        return;
      Object.defineProperties(element, descriptors);
      const exposed = this.exposed || (this.exposed = []);
      for (const name of names)
        exposed.push(name);
    }
    // The behaviour's name on its element ("ViewlinkContainer" reads the behaviour's interface).
    registerName(name, object) { this.expose({ get [name]() { return object; } }); }

    // Fires the behaviour event "on…" with the event object's properties: its handler attribute (compiled
    // with the event as "event" and the element as this) and listeners of the event type without "on".
    // The event is registered once per behaviour (its cookie).
    registerEvent(name, properties) {
      const element = this.element;
      if (!element)
        return;
      if (!this.eventCookies.has(name))
        this.eventCookies.set(name, this.eventCookies.size + 1);
      fireElementEvent(element, name, properties);
    }
    // The element's "oninit", when it has a non-empty one.
    fireOnInit() {
      if (this.getStringAttribute('oninit'))
        fireElementEvent(this.element, 'oninit', {});
    }
    invalidatePainter() { if (this.element && this.draw) this.draw(); }
  }

  function fireElementEvent(element, name, properties) {
    const type = name.replace(/^on/i, '').toLowerCase();
    const event = new window.CustomEvent(type, { bubbles: false, cancelable: true, detail: properties || {} });
    Object.assign(event, properties || {});
    const text = element.getAttribute(name);
    if (text) {
      try {
        new Function('event', text).call(element, event);
      } catch (e) {
        reportError(name + ' of ' + describe(element), e);
      }
    }
    element.dispatchEvent(event);
    return event;
  }

  function describe(element) {
    return element ? element.tagName + (element.id ? '#' + element.id : '') : '(none)';
  }

  function reportError(what, error) {
    const text = 'Behaviour error in ' + what + ': ' + (error && error.message ? error.message : error);
    try { const h = host(); if (h) h.log(text); } catch (e) { }
    if (window.console) window.console.error(text);
  }

  // --- attaching --------------------------------------------------------------------------------------

  const attached = new Map(); // element -> behaviour
  const plainElements = new WeakSet(); // made by the runtime for itself: never a behaviour's element
  let documentReady = false;

  function namespaceTag(element) {
    const name = element.localName;
    if (!name || name.length < 5 || name.charCodeAt(3) !== 58 || !name.startsWith('vyn:'))
      return null;
    const tag = name.substring(4);
    for (const entry of kNamespaceTags)
      if (entry.tag.toLowerCase() === tag)
        return entry;
    return null;
  }

  // The behaviour name of the element: a vyn: tag names its own; else the style property "--behavior",
  // as the page declares it where that tells (the first pass), else from the computed style, which the
  // lookup keeps (lookup.style) for the behaviour's site.
  function behaviorNameOf(element, lookup) {
    const tag = namespaceTag(element);
    if (tag)
      return tag.tag;
    if (declaredStyle && declaredStyle.document === element.ownerDocument) {
      const declared = declaredStyle.value(element, '--behavior', true);
      if (declared !== undefined)
        return declared.trim();
    }
    const style = getComputedStyle(element);
    if (lookup)
      lookup.style = style;
    const name = style.getPropertyValue('--behavior').trim();
    if (!name)
      return '';
    if (!stylePropertiesRegistered && element.parentElement &&
        getComputedStyle(element.parentElement).getPropertyValue('--behavior').trim() === name)
      return ''; // inherited from the parent
    return name;
  }

  function insideLiteral(element) {
    for (let p = element.parentElement; p; p = p.parentElement)
      if (p.localName === 'vyn:template')
        return true;
    return false;
  }

  // The element's attributes as the behaviour loads, each read by name as the engine matches names (without
  // case on an HTML element); undefined for one it lacks.
  class AttributeBag {
    constructor(element) { this.element = element; }
    Read(name) {
      const value = this.element.getAttribute(String(name));
      return value === null ? undefined : value;
    }
  }

  // The elements of the document that can have a behaviour by what the page declares, in document order:
  // the vyn: tags, the elements a rule declaring "--behavior" matches and those whose style attribute
  // names it. No other element has one, so the first pass need not look at the others (the engine makes a
  // script object for every element a pass looks at). Null where the declarations do not tell that.
  const kDeclaredCandidates = ['[style*="--behavior"]'].concat(kNamespaceTags.map((t) => 'vyn\\:' + t.tag.toLowerCase()));
  function declaredCandidates(doc) {
    if (!declaredStyle || declaredStyle.document !== doc || declaredStyle.initialValued.has('--behavior'))
      return null;
    const rules = declaredStyle.rulesDeclaring('--behavior').selector;
    try {
      return doc.querySelectorAll(rules ? rules + ', ' + kDeclaredCandidates.join(', ') : kDeclaredCandidates.join(', '));
    } catch (e) {
      return null; // a selector the engine does not take: each element is asked in turn
    }
  }
  let plainMarked = false; // an element was kept plain (then a pass walks the whole tree)
  let passes = 0, passDepth = 0; // attach passes made, and running

  // Attaches the behaviours of the subtree: init and load in document order, content ready children first,
  // document ready (when the document is ready) in document order. Answers the behaviours attached.
  function attachTree(root) {
    ++passes;
    ++passDepth;
    try {
      return attachPass(root);
    } finally {
      --passDepth;
    }
  }
  function attachPass(root) {
    const made = [], ready = [];
    const attachOne = (element) => {
      const lookup = { style: null };
      const name = behaviorNameOf(element, lookup);
      const behavior = name ? createBehavior(name) : null;
      if (!behavior)
        return null;
      attached.set(element, behavior);
      try {
        behavior.init(new BehaviorSite(element, lookup.style));
        behavior.load(new AttributeBag(element));
      } catch (e) {
        reportError('init of ' + describe(element), e);
      }
      made.push(behavior);
      return behavior;
    };
    // The children of a vyn:Template are never visited, so only the root can lie inside one. again: a
    // second walk of the tree, which looks inside the elements attached before it.
    const visit = (element, again) => {
      if (!element.isConnected || (attached.has(element) && !again) || plainElements.has(element))
        return;
      const behavior = attached.has(element) ? null : attachOne(element);
      if (element.localName !== 'vyn:template')
        for (let child = element.firstElementChild; child; child = child.nextElementSibling)
          visit(child, again);
      if (behavior)
        ready.push(behavior); // after its children: content ready comes when the end tag is passed
    };
    const doc = root.ownerDocument;
    const candidates = doc && root === doc.documentElement && attached.size === 0 && !plainMarked
      ? declaredCandidates(doc) : null;
    if (candidates) {
      // The first pass over what the page declares. Should a behaviour's init or load add elements, the
      // tree is walked once more for those.
      observer.observe(doc, { childList: true, subtree: true });
      const open = []; // the behaviours whose element's content is being passed, innermost last
      let literal = null; // the last vyn:Template passed, whose content is never visited
      for (const element of candidates) {
        if (literal && literal.contains(element))
          continue;
        while (open.length && !open[open.length - 1].element.contains(element))
          ready.push(open.pop());
        if (!element.isConnected || attached.has(element))
          continue;
        const behavior = attachOne(element);
        if (behavior)
          open.push(behavior);
        if (element.localName === 'vyn:template')
          literal = element;
      }
      while (open.length)
        ready.push(open.pop());
      const added = observer.takeRecords().some((record) => record.addedNodes.length > 0);
      observer.disconnect();
      if (added)
        visit(root, true);
    } else if (root.nodeType === Node.ELEMENT_NODE && !insideLiteral(root)) {
      visit(root, false);
    }
    // Style is read for all before any content-ready step writes to an element, so the engine computes
    // the page's style once rather than once per behaviour (and, in the first pass, from what the page
    // declares, not at all).
    if (declaredStyle)
      declaredStyle.readStyleAttributes();
    for (const b of ready)
      if (b.element && b.prepare)
        try { b.prepare(); } catch (e) { reportError('prepare of ' + describe(b.element), e); }
    declaredStyle = null;
    runSteps(() => {
      for (const b of ready)
        if (b.element)
          guarded(b, 0);
    });
    if (documentReady)
      for (const b of made)
        if (b.element)
          guarded(b, 1);
    return made;
  }

  // What behaviours put off until the steps now running are done (the content-ready steps of a pass, before
  // its document-ready steps; the detach steps of a leave or a removal): work their steps ask of the
  // program together. Each runs once, when the steps end.
  let stepsEnd = null;
  function runSteps(steps) {
    const outer = stepsEnd;
    stepsEnd = [];
    try {
      steps();
    } finally {
      const after = stepsEnd;
      stepsEnd = outer;
      for (const callback of after)
        try { callback(); } catch (e) { reportError('the end of the steps', e); }
    }
  }
  function afterSteps(callback) {
    if (stepsEnd)
      stepsEnd.push(callback);
    else
      callback();
  }

  function guarded(behavior, event) {
    try {
      behavior.notify(event);
    } catch (e) {
      reportError((event === 0 ? 'content ready' : 'document ready') + ' of ' + describe(behavior.element), e);
    }
  }

  function detachTree(root) {
    if (root.nodeType !== Node.ELEMENT_NODE)
      return;
    const elements = [root, ...root.querySelectorAll('*')];
    runSteps(() => {
      for (const element of elements) {
        const behavior = attached.get(element);
        if (!behavior || element.isConnected)
          continue;
        attached.delete(element);
        try { behavior.detach(); } catch (e) { reportError('detach of ' + describe(element), e); }
      }
    });
  }

  function detachAll() {
    runSteps(() => {
      for (const [element, behavior] of Array.from(attached)) {
        attached.delete(element);
        try { behavior.detach(); } catch (e) { reportError('detach of ' + describe(element), e); }
      }
    });
  }

  const observer = new MutationObserver((records) => {
    if (!documentReady)
      return;
    for (const record of records)
      for (const node of record.removedNodes)
        detachTree(node);
    for (const record of records)
      for (const node of record.addedNodes)
        if (node.nodeType === Node.ELEMENT_NODE)
          attachTree(node);
  });

  let left = false;
  function onParsed() {
    if (documentReady || left)
      return;
    // A page without script is parsed before its style sheets have come: the behaviours those sheets
    // name attach once they are in.
    const sheetsPending = Array.from(document.querySelectorAll('link[rel~="stylesheet" i]')).some((l) => !l.sheet);
    // Only properties registered as not inherited are read from the declarations (an inherited one would
    // be told apart from its parent's by the computed style).
    declaredStyle = notInheritedProperties.has('--behavior') && !sheetsPending ? readDeclaredStyle(document) : null;
    const made = attachTree(document.documentElement);
    documentReady = true;
    for (const b of made)
      if (b.element)
        guarded(b, 1);
    observer.observe(document, { childList: true, subtree: true });
    if (sheetsPending) {
      const late = () => attachTree(document.documentElement);
      if (document.readyState === 'complete')
        late();
      else
        window.addEventListener('load', late, { once: true });
    }
  }

  if (document.readyState === 'loading')
    document.addEventListener('DOMContentLoaded', onParsed, { once: true });
  else
    queueMicrotask(onParsed);
  // The page goes: every behaviour detaches, those of its frames first. Runs at "pagehide", and when the
  // program takes a page's view away (the engine may close such a page without that event). A page left
  // before it was parsed attaches nothing afterwards.
  function leavePage() {
    if (left)
      return;
    left = true;
    for (let i = 0; i < window.frames.length; ++i) {
      try {
        const frame = window.frames[i].VynBehaviors;
        if (frame && frame.leavePage)
          frame.leavePage();
      } catch (e) { /* a frame of another origin has nothing of ours */ }
    }
    observer.disconnect();
    detachAll();
  }
  window.addEventListener('pagehide', leavePage);

  // A timer whose tick after stop does nothing (also one the engine had already queued).
  class CallbackTimer {
    constructor(callback) { this.callback = callback; this.id = 0; this.generation = 0; }
    start(ms, repeat) {
      this.stop();
      const generation = ++this.generation;
      const tick = () => {
        if (generation !== this.generation)
          return;
        if (!repeat)
          this.id = 0;
        this.callback();
      };
      this.id = repeat ? setInterval(tick, ms) : setTimeout(tick, ms);
      this.repeat = !!repeat;
      return this.id;
    }
    stop() {
      if (this.id)
        (this.repeat ? clearInterval : clearTimeout)(this.id);
      this.id = 0;
      ++this.generation;
    }
    get running() { return this.id !== 0; }
  }

  // Logs a failing engine step the way the program's checked results do, and throws it.
  class CheckedFailure extends Error {
    constructor(hr, what) { super(what || 'FAILED(m_hr), hr = ' + hr); this.hr = hr; }
  }
  function checked(ok, hr) {
    if (ok)
      return ok;
    const code = hr === undefined ? -2147467259 : hr; // E_FAIL
    try { const h = host(); if (h) h.log('FAILED(m_hr), hr = ' + code); } catch (e) { }
    throw new CheckedFailure(code);
  }

  const api = {
    __proto__: lazyMembers.prototype,
    [lazyMembers.read]: readLazyMember,
    table: kBehaviorTable.map((row) => row[0]),
    namespaceTags: kNamespaceTags.map((t) => t.tag),
    host,
    service,
    post,
    pageToken,
    findRow,
    createBehavior,
    // Gives a table name its implementation (from the scripts that build the behaviours, or a page).
    define(name, Class) {
      const row = findRow(name);
      if (!row)
        throw new Error('no behaviour is named ' + name);
      if (runningModules === 0)
        pageDefined.names.add(row.name);
      else if (pageDefined.names.has(row.name))
        return;
      implementations.set(row.name, Class);
    },
    defineKindBase(kind, Class) {
      if (runningModules === 0)
        pageDefined.kinds.add(kind);
      else if (pageDefined.kinds.has(kind))
        return;
      kindBases.set(kind, Class);
    },
    module: declareModule,
    behaviorOf(element) { return attached.get(element) || null; },
    attachTree,
    // The element (one the runtime makes for its own use, such as a viewlink's frame) stays plain, and
    // its style is never read for a behaviour name.
    keepPlain(element) { plainElements.add(element); plainMarked = true; },
    leavePage,
    isDocumentReady() { return documentReady; },
    // The attach pass running (a number of its own), else 0.
    currentPass() { return passDepth > 0 ? passes : 0; },
    // Runs the callback once the steps now running are done (a pass's content-ready steps, before its
    // document-ready steps; the detach steps of a leave or a removal), or at once when none are running.
    afterSteps,
    // What the document's style sheets and style attributes declare, as the first pass reads it (its
    // value(element, name, notInherited) is undefined where the computed style has to tell); null when a
    // sheet is not read.
    declaredStyle(doc) { return readDeclaredStyle(doc || document); },
    ElementBehavior,
    CallbackTimer,
    CheckedFailure,
    checked,
    fireElementEvent,
    reportError,
    S_OK: 0,
    E_FAIL: -2147467259,
    E_INVALIDARG: -2147024809,
    E_POINTER: -2147467261,
    E_ABORT: -2147467260,
  };
  window.VynBehaviors = api;
  kindBases.set('plain', ElementBehavior);
})();
