// Utilities of the behaviours: CSS lengths, boxes and colours as the pages write them, display and
// visibility, element rectangles, script calls into a page, page preparation; the readers of an element's
// style properties ("--name" in its computed style), the display switch, persistence of command-page
// controls and UI events; and the measurement of a page's natural content size.
(function () {
  'use strict';
  const B = window.VynBehaviors;
  if (!B || B.css)
    return;
  const host = B.host;
  // The computed style in the element's own document (measurements reach into frames).
  const styleOf = (element) => (element.ownerDocument.defaultView || window).getComputedStyle(element);

  // --- lengths, boxes, colours -------------------------------------------------------------------------

  const kUnits = ['px', 'em', 'ex', '%', 'in', 'cm', 'mm', 'pt', 'pc'];
  function cssUnitCode(text) {
    const index = kUnits.indexOf(String(text).toLowerCase());
    return index < 0 ? 0 : index + 1;
  }

  // Round half to even, as the floating-point unit rounds.
  function roundEven(x) {
    const r = Math.round(x);
    return Math.abs(x % 1) === 0.5 && r % 2 !== 0 ? r - 1 : r;
  }

  // The leading number of a text, as the C library reads one (0 when there is none).
  function leadingNumber(text) {
    const m = /^\s*[+-]?(\d+\.?\d*|\.\d+)([eE][+-]?\d+)?/.exec(text);
    return m ? parseFloat(m[0]) : 0;
  }

  const screenDpi = { x: 96, y: 96, read: false };
  function dpi(horizontal) {
    if (!screenDpi.read) {
      screenDpi.read = true;
      try {
        const h = host();
        if (h) {
          screenDpi.x = Number(h.dpiX()) || 96;
          screenDpi.y = Number(h.dpiY()) || 96;
        }
      } catch (e) { }
    }
    return horizontal ? screenDpi.x : screenDpi.y;
  }

  // The em cache: one element and its font height, only while a measurement runs.
  const emCache = { on: false, element: null, height: 0 };

  // The font height in pixels of the element (its computed font size); null when it has none.
  function getElementFontInfo(element) {
    if (!element || element.nodeType !== Node.ELEMENT_NODE || !element.isConnected)
      return null;
    const size = parseFloat(styleOf(element).fontSize);
    return isFinite(size) && size > 0 ? { height: size } : null;
  }

  // Pixels of a CSS length; null when it does not parse. font: { height } or null; horizontal: widths.
  function parseCssLength(element, font, text, horizontal) {
    text = String(text);
    let last = text.length - 1;
    while (last >= 0 && text[last] === ' ')
      --last;
    if (last <= 0)
      return null;
    const unitStart = text[last] === '%' ? last : last - 1;
    const unit = text.substring(unitStart, last + 1).toLowerCase();
    let end = unitStart;
    while (end > 0 && text[end - 1] === ' ')
      --end;
    let begin = end;
    while (begin > 0 && text[begin - 1] !== ' ')
      --begin;
    const number = leadingNumber(text.substring(begin, end).toLowerCase());
    const perInch = { in: 1, cm: 0.39370078740157477, mm: 0.03937007874015748, pt: 0.013888888888888888,
                      pc: 0.16666666666666666 };
    switch (unit) {
    case 'px':
      return roundEven(number);
    case 'em': {
      let height;
      if (emCache.on && emCache.element === element && element) {
        height = emCache.height;
      } else {
        const info = font || getElementFontInfo(element);
        if (!info)
          return null;
        height = Math.abs(info.height);
        if (emCache.on) {
          emCache.element = element;
          emCache.height = height;
        }
      }
      return roundEven(Math.ceil(number * height));
    }
    case '%': {
      const parent = element && element.offsetParent;
      if (!parent)
        return null;
      return roundEven(number * 0.01 * (horizontal ? parent.clientWidth : parent.clientHeight));
    }
    default:
      if (perInch[unit] === undefined)
        return null;
      return roundEven(number * dpi(horizontal) * perInch[unit]);
    }
  }

  // { left, top, right, bottom } of a box of 1, 2 or 4 lengths; null when it does not parse.
  function parseCssBox(element, font, text) {
    const tokens = String(text).split(' ').filter((t) => t.length > 0);
    const v = (t) => parseCssLength(element, font, t, false);
    const h = (t) => parseCssLength(element, font, t, true);
    let box;
    if (tokens.length === 1)
      box = { top: v(tokens[0]), bottom: v(tokens[0]), left: h(tokens[0]), right: h(tokens[0]) };
    else if (tokens.length === 2)
      box = { top: v(tokens[0]), bottom: v(tokens[0]), left: h(tokens[1]), right: h(tokens[1]) };
    else if (tokens.length === 4)
      box = { top: v(tokens[0]), right: h(tokens[1]), bottom: v(tokens[2]), left: h(tokens[3]) };
    else
      return null;
    return box.top === null || box.left === null || box.right === null || box.bottom === null ? null : box;
  }

  // { red, green, blue, colorref } of "#" and 3 or 6 hexadecimal digits; null otherwise.
  function parseHtmlColor(text) {
    text = String(text);
    if ((text.length !== 4 && text.length !== 7) || text[0] !== '#' || !/^#[0-9a-fA-F]+$/.test(text))
      return null;
    const digits = text.length === 4 ? text.substring(1).replace(/./g, (d) => d + d) : text.substring(1);
    const red = parseInt(digits.substring(0, 2), 16), green = parseInt(digits.substring(2, 4), 16),
          blue = parseInt(digits.substring(4, 6), 16);
    return { red, green, blue, colorref: red + green * 256 + blue * 65536 };
  }
  function formatHtmlColor(value) {
    return '#' + ((value >>> 0) & 0xFFFFFF).toString(16).toUpperCase().padStart(6, '0');
  }

  const kInsertPositions = ['beforeBegin', 'afterBegin', 'beforeEnd', 'afterEnd'];
  function insertPositionText(code) { return kInsertPositions[code] || ''; }

  // --- borders, padding, margins (side: 0 top, 1 left, 2 right, 3 bottom) -------------------------------

  const kSides = ['Top', 'Left', 'Right', 'Bottom'];
  function sideLength(element, value, side) {
    const pixels = parseCssLength(element, null, value, side === 1 || side === 2);
    return pixels === null ? 0 : pixels;
  }
  function getBorderWidth(element, side) {
    if (!kSides[side])
      return 0;
    const style = styleOf(element);
    const kind = style['border' + kSides[side] + 'Style'];
    if (!kind || kind === 'none')
      return 0;
    const width = style['border' + kSides[side] + 'Width'];
    return { thin: 2, medium: 4, thick: 6 }[width] || sideLength(element, width, side);
  }
  function getPadding(element, side) {
    if (!kSides[side])
      return 0;
    const value = styleOf(element)['padding' + kSides[side]];
    return value === 'auto' ? 0 : sideLength(element, value, side);
  }
  function getMargin(element, side) {
    if (!kSides[side])
      return 0;
    const value = styleOf(element)['margin' + kSides[side]];
    return value === 'auto' ? 0 : sideLength(element, value, side);
  }

  // --- display and visibility -------------------------------------------------------------------------

  function isShownNode(element) {
    return element.nodeType === Node.ELEMENT_NODE &&
           styleOf(element).display.toLowerCase() !== 'none';
  }
  function isElementDisplayed(element) {
    let visibleSeen = false;
    for (let e = element; e; e = e.parentElement) {
      if (e.nodeType !== Node.ELEMENT_NODE)
        return false;
      const body = e.ownerDocument.body;
      const style = styleOf(e);
      if (style.display === 'none')
        return false;
      if (!visibleSeen) {
        // Computed visibility is inherited, so "visible" here also covers an element between that says so.
        if (style.visibility === 'hidden' || style.visibility === 'collapse')
          return false;
        if (style.visibility === 'visible')
          visibleSeen = true;
      }
      if (e === body)
        return true;
    }
    return false;
  }
  function setRuntimeDisplay(element, text) { element.style.display = text; }
  function showElement(element) { setRuntimeDisplay(element, 'block'); }
  function hideElement(element) { setRuntimeDisplay(element, 'none'); }
  function setElementShown(element, show) {
    if (isElementDisplayed(element) === !!show)
      return;
    (show ? showElement : hideElement)(element);
  }
  function isBlockLevel(element) {
    const style = styleOf(element);
    return style.display === 'block' || element.localName === 'legend' || element.style.width === '100%';
  }
  function hasNoTrackWidth(element) {
    return styleOf(element).getPropertyValue('--notrackwidth').trim().toLowerCase() === 'true';
  }

  // --- rectangles -------------------------------------------------------------------------------------

  function getElementClientRect(element) {
    const r = element.getBoundingClientRect();
    return { left: r.left, top: r.top, right: r.right, bottom: r.bottom };
  }
  // In the outermost page's coordinates: moved by the frame element of every frame it is in.
  function getElementRect(element) {
    const rect = getElementClientRect(element);
    let view = element.ownerDocument.defaultView;
    while (view && view.frameElement) {
      const frame = view.frameElement.getBoundingClientRect();
      rect.left += frame.left; rect.right += frame.left;
      rect.top += frame.top; rect.bottom += frame.top;
      view = view.frameElement.ownerDocument.defaultView;
    }
    return rect;
  }

  // --- script of a page -------------------------------------------------------------------------------

  function callScriptFunction(doc, name) {
    if (!doc || !name)
      return undefined;
    const view = doc.defaultView;
    const f = view && view[name];
    if (typeof f !== 'function')
      return undefined;
    try {
      return f.call(view);
    } catch (e) {
      B.reportError(name + ' of ' + doc.URL, e);
      return undefined;
    }
  }
  function setScriptGlobal(doc, name, value) {
    if (doc && doc.defaultView && name)
      doc.defaultView[name] = value;
  }

  // Removes text runs that are one blank between the body's elements. Found by the engine (an XPath
  // query), which makes script objects for those alone rather than for every text of the page.
  function removeBlankTextRuns(doc) {
    if (!doc || !doc.body)
      return;
    const blanks = doc.evaluate("descendant::text()[. = ' ']", doc.body, null, 7 /* ordered snapshot */, null);
    for (let i = 0; i < blanks.snapshotLength; ++i)
      blanks.snapshotItem(i).remove();
  }

  // Text outside inputs and text areas cannot be selected.
  function blockTextSelection(doc) {
    if (!doc || doc.__vynSelectionBlocked)
      return;
    doc.__vynSelectionBlocked = true;
    doc.addEventListener('selectstart', (event) => {
      const source = event.target && event.target.nodeType === Node.ELEMENT_NODE ? event.target
                                                                                    : event.target.parentElement;
      const tag = source ? source.localName : '';
      if (tag !== 'input' && tag !== 'textarea' && !(source && source.isContentEditable))
        event.preventDefault();
      event.stopPropagation();
    }, true);
  }

  // --- readers of the behaviour element's style ---------------------------------------------------------

  const P = B.ElementBehavior.prototype;
  P.getCurrentStyle = function () {
    const site = this.site;
    return !site || !site.element ? null : site.computedStyle ? site.computedStyle() : styleOf(site.element);
  };
  P.getRuntimeStyle = function () { return this.element ? this.element.style : null; };
  P.getStyleProperty = function (name) {
    const site = this.site;
    if (site && site.element && site.styleValue) {
      const value = site.styleValue('--' + name).trim();
      return value.length > 0 ? value : null;
    }
    const style = this.getCurrentStyle();
    if (!style)
      return null;
    const value = style.getPropertyValue('--' + name).trim();
    return value.length > 0 ? value : null;
  };
  P.getBoolStyleProperty = function (name) { return toBool(this.getStyleProperty(name)); };
  P.getIntStyleProperty = function (name) {
    const text = this.getStyleProperty(name);
    if (text === null || !/^\s*[+-]?\d+(\.\d*)?\s*$/.test(text))
      return null;
    return roundEven(parseFloat(text)) | 0;
  };
  P.getColorStyleProperty = function (name) {
    const color = parseHtmlColor(this.getStyleProperty(name) || '');
    return color ? color.colorref : null;
  };
  P.getStyleBox = function (name) {
    const text = this.getStyleProperty(name);
    const font = getElementFontInfo(this.element);
    return text === null || !font ? null : parseCssBox(this.element, font, text);
  };
  P.getPaddingBox = function () { return this.getStyleBox('padding'); };
  P.getRect = function () { return this.element ? getElementClientRect(this.element) : null; };

  // 0 none, 1 block, 2 inline, 3 inline-block; false for any other mode (nothing changes).
  P.setDisplayMode = function (mode) {
    const text = ['none', 'block', 'inline', 'inline-block'][mode];
    if (text === undefined || !this.element)
      return false;
    this.element.style.display = text;
    return true;
  };

  // What the behaviours of one attach pass ask of their document (its address, whether it is a command
  // page, its panel), asked of the engine once in the pass; outside a pass, asked anew each time.
  let passDocuments = null; // { pass, facts: document -> { url, view, commandPage, panel } }
  function documentFacts(doc) {
    const pass = B.currentPass();
    if (pass && (!passDocuments || passDocuments.pass !== pass))
      passDocuments = { pass, facts: new Map() };
    let facts = pass ? passDocuments.facts.get(doc) : null;
    if (!facts) {
      const view = doc.defaultView;
      facts = { url: doc.URL, view, commandPage: !!view && 'vynCommandUI' in view,
                panel: view ? view.vynCommandUI : null };
      if (pass)
        passDocuments.facts.set(doc, facts);
    }
    return facts;
  }

  P.isInCommandPage = function () {
    return !!this.element && documentFacts(this.element.ownerDocument).commandPage;
  };
  P.isPersistent = function () {
    if (!this.isInCommandPage())
      return false;
    const value = this.getBoolStyleProperty('persist');
    return value === null ? true : value;
  };
  P.buildPersistenceKey = function () {
    const element = this.element;
    const url = element ? documentFacts(element.ownerDocument).url : '';
    return url && element.id ? url + element.id : null;
  };
  // The answers of getOptions for the keys: [value] stored ([number, its text] for a number), null none
  // stored; anything else is left out (asked for alone). Null when the answer does not fit the keys. The
  // numbers' texts serve the fields that show them within the same task (givenNumberText).
  const givenNumberTexts = new Map(); // number -> its text as the program shows numbers
  function parseOptionAnswers(keys, text) {
    let answers;
    try { answers = JSON.parse(text); } catch (e) { return null; }
    if (!Array.isArray(answers) || !Array.isArray(keys) || answers.length !== keys.length)
      return null;
    const map = new Map();
    keys.forEach((key, i) => {
      const answer = answers[i];
      if (answer !== null && !Array.isArray(answer))
        return;
      map.set(key, answer === null ? null : answer[0]);
      if (answer && typeof answer[0] === 'number' && typeof answer[1] === 'string') {
        if (!givenNumberTexts.size)
          queueMicrotask(() => givenNumberTexts.clear());
        givenNumberTexts.set(answer[0], answer[1]);
      }
    });
    return map;
  }
  // The text of a number the program gave with the stored options just read; undefined when it gave none.
  function givenNumberText(value) { return givenNumberTexts.get(value); }

  // The keys this page's controls asked for; the command panel asks for their options again while the
  // page loads the next time (handed to the page's frame as "__vynLoadAnswers"). Those answers serve the
  // controls of the first pass only, each once.
  const askedOptionKeys = new Set();
  let loadAnswers; // undefined until taken, then a Map while the first pass runs, then null
  function takeLoadAnswers() {
    if (loadAnswers !== undefined)
      return loadAnswers;
    loadAnswers = null;
    let given = null;
    try {
      const frame = window.frameElement;
      given = frame && frame.__vynLoadAnswers;
      if (given)
        frame.__vynLoadAnswers = null;
    } catch (e) { /* a frame of another origin hands nothing */ }
    if (given && !B.isDocumentReady()) {
      loadAnswers = parseOptionAnswers(given.keys, given.text);
      if (loadAnswers)
        queueMicrotask(() => { loadAnswers = null; });
    }
    return loadAnswers;
  }

  // The program objects' properties this page's bindings took as sources through a global of the page
  // ("grid.size"); the command panel asks the program for them while the page loads the next time, as it
  // does for the options (handed to the page's frame as "__vynBindAnswers", taken by the bindings).
  const askedBindSources = new Map(); // "global.name" -> { global, name }
  function noteBindSource(global, name) {
    if (typeof global === 'string' && typeof name === 'string' && global && name)
      askedBindSources.set(global + '.' + name, { global, name });
  }

  // The options that controls about to become ready will ask for (named before their content-ready
  // steps) come in one call to the program; each answer is used once, within the same pass.
  const optionPrefetch = { pending: [], answers: new Map() };
  P.prefetchPersistedValue = function (key) {
    if (!key || key.indexOf('\n') >= 0)
      return;
    const given = takeLoadAnswers();
    if (given && given.has(key))
      return;
    if (optionPrefetch.pending.length === 0)
      queueMicrotask(() => { optionPrefetch.pending = []; });
    optionPrefetch.pending.push(key);
  };
  function fetchPendingOptions(h) {
    const keys = optionPrefetch.pending;
    optionPrefetch.pending = [];
    if (keys.length < 2)
      return;
    let text;
    try { text = h.getOptions(keys.join('\n')); } catch (e) { return; }
    const answers = parseOptionAnswers(keys, text);
    if (!answers)
      return;
    for (const [key, value] of answers)
      optionPrefetch.answers.set(key, value);
    queueMicrotask(() => optionPrefetch.answers.clear());
  }
  function readOption(h, key) {
    if (typeof key === 'string' && key && key.indexOf('\n') < 0)
      askedOptionKeys.add(key);
    const given = takeLoadAnswers();
    if (given && given.has(key)) {
      const answer = given.get(key);
      given.delete(key);
      return answer;
    }
    if (!optionPrefetch.answers.has(key) && optionPrefetch.pending.includes(key))
      fetchPendingOptions(h);
    if (optionPrefetch.answers.has(key)) {
      const answer = optionPrefetch.answers.get(key);
      optionPrefetch.answers.delete(key);
      return answer;
    }
    return h.getOption(key);
  }
  // The command option under the key, else the attribute "default"; undefined when neither.
  P.getPersistedValue = function (key) {
    try {
      const h = host();
      const stored = h ? readOption(h, key) : null;
      if (stored !== null && stored !== undefined)
        return stored;
    } catch (e) { B.reportError('getOption', e); }
    const fallback = this.getStringAttribute('default');
    return fallback === null ? undefined : fallback;
  };
  // Values the controls of a page store while it unloads go to the program in one call, in the order
  // they were stored (batchOptionWrites around the saves; nested batches go with the outermost).
  const optionWrites = { depth: 0, keys: [], values: [] };
  function batchOptionWrites(work) {
    ++optionWrites.depth;
    try {
      work();
    } finally {
      if (--optionWrites.depth === 0)
        flushOptionWrites();
    }
  }
  function flushOptionWrites() {
    const { keys, values } = optionWrites;
    optionWrites.keys = [];
    optionWrites.values = [];
    const h = keys.length ? host() : null;
    if (!h)
      return;
    if (keys.length === 1)
      h.setOption(keys[0], values[0]);
    else
      h.setOptions(keys.join('\n'), ...values);
  }
  P.storePersistedValue = function (key, value) {
    if (optionWrites.depth > 0 && typeof key === 'string' && key.indexOf('\n') < 0) {
      optionWrites.keys.push(key);
      optionWrites.values.push(value);
      return;
    }
    const h = host();
    if (h)
      h.setOption(key, value);
  };
  // Ties the behaviour to the command page it is in: the page tells it when it unloads. The behaviours of
  // one pass register together at its end, in the order they asked. (The end is a microtask, which the
  // engine may hold back while a synchronous call to the program runs a nested loop: the panel takes
  // what is still waiting before it initializes or unloads the page, flushPageObjects.)
  const pendingPageObjects = { panel: null, view: null, objects: [] };
  function registerPendingPageObjects() {
    const { panel, view, objects } = pendingPageObjects;
    pendingPageObjects.panel = pendingPageObjects.view = null;
    pendingPageObjects.objects = [];
    if (objects.length)
      panel.AddPageObjects(objects, view);
  }
  P.registerPageObject = function () {
    const facts = this.element ? documentFacts(this.element.ownerDocument) : null;
    const view = facts && facts.view;
    const panel = facts && facts.panel;
    if (!panel)
      return;
    if (typeof panel.AddPageObjects !== 'function') {
      if (typeof panel.AddPageObject === 'function')
        panel.AddPageObject(this, view);
      return;
    }
    if (pendingPageObjects.objects.length && (pendingPageObjects.panel !== panel || pendingPageObjects.view !== view))
      registerPendingPageObjects();
    if (!pendingPageObjects.objects.length)
      queueMicrotask(registerPendingPageObjects);
    pendingPageObjects.panel = panel;
    pendingPageObjects.view = view;
    pendingPageObjects.objects.push(this);
  };
  P.fireUIEvent = function () {
    const element = this.element;
    if (!element || !element.id)
      return false;
    if (this.getBoolStyleProperty('fireUIEvent') !== true && !this.isInCommandPage())
      return false;
    const h = host();
    if (h)
      h.fireUIEvent(element.id);
    return true;
  };
  P.shouldDismissFlyout = function () {
    const own = this.getBoolStyleProperty('dismissFlyout');
    if (own !== null)
      return own;
    const body = this.element && this.element.ownerDocument.body;
    const fromBody = body ? toBool(styleOf(body).getPropertyValue('--dismissFlyout').trim() || null) : null;
    return fromBody === null ? true : fromBody;
  };
  P.findFocusableTextInput = function () {
    return !!this.element && isElementDisplayed(this.element) && !document.hidden;
  };

  // A text as a boolean by the automation rules: "true", "false" (any case) or a number; null otherwise.
  function toBool(text) {
    if (text === null || text === undefined)
      return null;
    const t = String(text).trim().toLowerCase();
    if (t === 'true' || t === '#true#')
      return true;
    if (t === 'false' || t === '#false#')
      return false;
    if (t.length > 0 && isFinite(Number(t)))
      return Number(t) !== 0;
    return null;
  }

  // Painters draw below the content (background layers); layout behaviours follow the engine's layout.
  // A painter's expansion and size are made when first read (most controls never paint).
  const ownField = (object, name, value) =>
    (Object.defineProperty(object, name, { value, writable: true, configurable: true, enumerable: true }), value);
  class PainterBehavior extends B.ElementBehavior {
    get expansion() { return ownField(this, 'expansion', { left: 0, top: 0, right: 0, bottom: 0 }); }
    set expansion(value) { ownField(this, 'expansion', value); }
    get size() { return ownField(this, 'size', { width: 0, height: 0 }); }
    set size(value) { ownField(this, 'size', value); }
  }
  class LayoutBehavior extends B.ElementBehavior {
    onContentReady() {
      if (!window.ResizeObserver || !this.element)
        return;
      this.resizeObserver = new ResizeObserver(() => { if (this.element && this.onLayout) this.onLayout(); });
      this.resizeObserver.observe(this.element);
    }
    onDetach() { if (this.resizeObserver) this.resizeObserver.disconnect(); }
  }
  B.PainterBehavior = PainterBehavior;
  B.LayoutBehavior = LayoutBehavior;
  B.defineKindBase('painter', PainterBehavior);
  B.defineKindBase('layout', LayoutBehavior);

  B.css = {
    cssUnitCode, parseCssLength, parseCssBox, parseHtmlColor, formatHtmlColor, insertPositionText,
    getBorderWidth, getPadding, getMargin, isShownNode, isElementDisplayed, setRuntimeDisplay, showElement,
    hideElement, setElementShown, isBlockLevel, hasNoTrackWidth, getElementClientRect, getElementRect,
    callScriptFunction, setScriptGlobal, removeBlankTextRuns, blockTextSelection, getElementFontInfo, toBool,
    roundEven, screenDpi, emCache, styleOf, batchOptionWrites,
    askedOptionKeys() { return Array.from(askedOptionKeys); },
    givenNumberText,
    noteBindSource,
    askedBindSources() { return Array.from(askedBindSources.values(), (s) => ({ global: s.global, name: s.name })); },
    flushPageObjects: registerPendingPageObjects,
  };
})();
