// The behaviour runtime of the program's pages. It runs at document start in every frame of every vyn://
// page and attaches behaviours to elements: an element names its behaviour with the style property
// "--behavior" (or is one of the vyn: tags), and the behaviour then draws, lays out and reacts for it.
//
// Lifecycle of one behaviour: init (the site is stored) -> load (the element's attributes) -> content ready
// -> document ready -> detach. Elements present when the document has been parsed attach then, in document
// order; elements that join later attach when they join (a MutationObserver) and detach when they leave.
(function () {
  'use strict';
  if (location.protocol !== 'vyn:' || window.VynBehaviors)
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

  // The style properties the runtime reads are registered as not inherited, so that a child does not take
  // its parent's behaviour or flags, by the runtime's style sheet (StyleProperties.css), which every frame of
  // the program's pages has before its style is computed.
  const stylePropertiesRegistered = typeof kStylePropertiesInSheet !== 'undefined' && kStylePropertiesInSheet;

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

  let lookup = null; // lower-cased name -> row, filled on first use
  const implementations = new Map(); // table name -> class
  const kindBases = new Map(); // kind -> class

  function findRow(name) {
    if (typeof name !== 'string' || name.length === 0)
      return null;
    if (!lookup) {
      lookup = new Map();
      kBehaviorTable.forEach((row, index) => {
        const key = row[0].toLowerCase();
        if (!lookup.has(key))
          lookup.set(key, { name: row[0], kind: row[1], index: index + 1 });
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
  // Declares a module: declared.exports (members of VynBehaviors it sets), declared.names (behaviour
  // names it defines), declared.kinds (kinds whose base it defines).
  function declareModule(name, declared, body) {
    if (modules.has(name) || typeof body !== 'function')
      return;
    const module = { name, body, exports: declared.exports || [], state: 0 };
    modules.set(name, module);
    for (const key of module.exports) {
      if (Object.prototype.hasOwnProperty.call(api, key))
        continue;
      Object.defineProperty(api, key, {
        configurable: true,
        enumerable: true,
        get() {
          loadModule(module);
          const now = Object.getOwnPropertyDescriptor(api, key);
          return now && 'value' in now ? now.value : undefined; // undefined while the module runs
        },
        set(value) {
          Object.defineProperty(api, key, { value, writable: true, configurable: true, enumerable: true });
        },
      });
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

  // What a behaviour holds of its element; dropped at detach, so a late event finds no element. The
  // element's computed style (a live view of it) is kept, read once when the behaviour was looked up.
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
  }

  class ElementBehavior {
    constructor() {
      this.site = null;
      this.behaviorName = '';
      this.eventCookies = new Map();
      this.exposed = [];
    }
    // The element, or null before init and after detach.
    get element() { return this.site ? this.site.element : null; }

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
        for (const name of this.exposed)
          if (this.site) delete this.site.element[name];
        this.exposed = [];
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
      for (const name in descriptors) {
        descriptors[name].configurable = true;
        descriptors[name].enumerable = false;
        this.exposed.push(name);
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
      for (const name of names)
        this.exposed.push(name);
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
    const event = new CustomEvent(type, { bubbles: false, cancelable: true, detail: properties || {} });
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
    if (window.console) console.error(text);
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

  // The behaviour name of the element: a vyn: tag names its own; else the style property "--behavior" of
  // the computed style, which the lookup keeps (lookup.style) for the behaviour's site.
  function behaviorNameOf(element, lookup) {
    const tag = namespaceTag(element);
    if (tag)
      return tag.tag;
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

  // The element's attributes as they are when the behaviour loads; copied at the first read, since most
  // behaviours read none.
  function attributeBag(element) {
    let bag = null;
    return {
      Read(name) {
        if (!bag) {
          bag = {};
          for (const attribute of element.attributes)
            bag[attribute.name] = attribute.value;
        }
        return Object.prototype.hasOwnProperty.call(bag, name) ? bag[name] : undefined;
      }
    };
  }

  // Attaches the behaviours of the subtree: init and load in document order, content ready children first,
  // document ready (when the document is ready) in document order. Answers the behaviours attached.
  function attachTree(root) {
    const made = [], ready = [];
    // The children of a vyn:Template are never visited, so only the root can lie inside one.
    const visit = (element) => {
      if (!element.isConnected || attached.has(element) || plainElements.has(element))
        return;
      const lookup = { style: null };
      const name = behaviorNameOf(element, lookup);
      const behavior = name ? createBehavior(name) : null;
      if (behavior) {
        attached.set(element, behavior);
        try {
          behavior.init(new BehaviorSite(element, lookup.style));
          behavior.load(attributeBag(element));
        } catch (e) {
          reportError('init of ' + describe(element), e);
        }
        made.push(behavior);
      }
      if (element.localName !== 'vyn:template')
        for (let child = element.firstElementChild; child; child = child.nextElementSibling)
          visit(child);
      if (behavior)
        ready.push(behavior); // after its children: content ready comes when the end tag is passed
    };
    if (root.nodeType === Node.ELEMENT_NODE && !insideLiteral(root))
      visit(root);
    // Style is read for all before any content-ready step writes to an element, so the engine computes
    // the page's style once rather than once per behaviour.
    for (const b of ready)
      if (b.element && b.prepare)
        try { b.prepare(); } catch (e) { reportError('prepare of ' + describe(b.element), e); }
    for (const b of ready)
      if (b.element)
        guarded(b, 0);
    if (documentReady)
      for (const b of made)
        if (b.element)
          guarded(b, 1);
    return made;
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
    for (const element of elements) {
      const behavior = attached.get(element);
      if (!behavior || element.isConnected)
        continue;
      attached.delete(element);
      try { behavior.detach(); } catch (e) { reportError('detach of ' + describe(element), e); }
    }
  }

  function detachAll() {
    for (const [element, behavior] of Array.from(attached)) {
      attached.delete(element);
      try { behavior.detach(); } catch (e) { reportError('detach of ' + describe(element), e); }
    }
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
    Promise.resolve().then(onParsed);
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
    table: kBehaviorTable.map((row) => row[0]),
    namespaceTags: kNamespaceTags.map((t) => t.tag),
    host,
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
    keepPlain(element) { plainElements.add(element); },
    leavePage,
    isDocumentReady() { return documentReady; },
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
