// Property binding: keeps a property of one object equal to a property of another whenever the source
// announces a change. Sources are program objects (their change notices come over the bridge: a page sink
// advised on the object) or page objects that notify (controls). Elements carry "binding0", "binding1", …
// attributes of the form "target < source" (one way) or "target = source" (both ways); a right-hand side
// that is not a simple path is an expression, re-run when a property it names with a dotted path changes.
window.VynBehaviors && window.VynBehaviors.module && window.VynBehaviors.module('20Binding', {
  exports: ['binding'], names: ['PropertyBinder']
}, function () {
  'use strict';
  const B = window.VynBehaviors;
  if (!B || B.binding)
    return;
  const host = B.host;
  const ALL = -1; // any property may have changed

  // A program object's handle is a fixed member of its wrapper, whose every member read is a call into
  // the bridge's code: each wrapper is asked once.
  const programObjects = new WeakSet();
  function isProgramObject(object) {
    if (!object || typeof object !== 'object')
      return false;
    if (programObjects.has(object))
      return true;
    if (typeof object.__vynHandle !== 'number')
      return false;
    programObjects.add(object);
    return true;
  }

  // Page objects that notify: a notifier on the object (controls put one on their element).
  class PropertyNotifier {
    constructor() { this.sinks = new Map(); this.next = 1; }
    advise(sink) { const cookie = this.next++; this.sinks.set(cookie, sink); return cookie; }
    unadvise(cookie) { this.sinks.delete(cookie); }
    fire(name) {
      if (this.sinks.size === 0)
        return;
      for (const sink of Array.from(this.sinks.values()))
        try { sink.OnChanged(name); } catch (e) { B.reportError('change notice of ' + name, e); }
    }
  }

  // The key by which change notices name the property (a program object's dispid, a page object's name);
  // null when the object has no such property. A program object's dispids are asked once per name.
  const dispidCache = new WeakMap();
  function propertyKey(object, name) {
    if (!object || (typeof object !== 'object' && typeof object !== 'function') || !name)
      return null;
    if (isProgramObject(object)) {
      let names = dispidCache.get(object);
      if (!names)
        dispidCache.set(object, (names = new Map()));
      if (!names.has(name)) {
        const h = host();
        const id = h ? h.dispid(object, name) : null;
        names.set(name, typeof id === 'number' ? id : null);
      }
      return names.get(name);
    }
    return name in object ? name : null;
  }

  // What bindings read of program objects within one pass of the page's script (until its next
  // microtask), so that sixty controls bound to one setting as a page becomes ready ask the program once.
  // A bound source announces its changes: every notice, and every write of a program object through a
  // binding, forgets them.
  let passReads = null; // program object -> Map(name -> value)
  function forgetReads() { passReads = null; }
  function readsOf(object) {
    if (!passReads) {
      passReads = new Map();
      queueMicrotask(forgetReads);
    }
    let names = passReads.get(object);
    if (!names)
      passReads.set(object, (names = new Map()));
    return names;
  }
  function readSource(object, name) {
    if (!isProgramObject(object))
      return object[name];
    const names = readsOf(object);
    if (!names.has(name))
      names.set(name, object[name]);
    return names.get(name);
  }

  // One sink of the page per program object, advised once, hands each notice to every local sink.
  const programSinks = new WeakMap(); // program object -> { cookie, sinks }
  function makeFanOut(sinks) {
    return {
      OnChanged(key) {
        forgetReads();
        for (const s of Array.from(sinks))
          try { s.OnChanged(key); } catch (e) { B.reportError('change notice ' + key, e); }
      }
    };
  }
  function adviseProgramObject(object, sink) {
    let entry = programSinks.get(object);
    if (!entry) {
      const sinks = new Set();
      const h = host();
      const cookie = h ? h.advise(object, makeFanOut(sinks)) : 0;
      if (!cookie)
        return null;
      entry = { cookie, sinks };
      programSinks.set(object, entry);
    }
    entry.sinks.add(sink);
    return () => {
      entry.sinks.delete(sink);
      releaseIfUnused(object, entry);
    };
  }
  // The object's page sink goes once no binding of the page uses it.
  function releaseIfUnused(object, entry) {
    if (entry.sinks.size === 0 && programSinks.get(object) === entry) {
      programSinks.delete(object);
      const h = host();
      if (h)
        h.unadvise(entry.cookie);
    }
  }

  // A program object's property about to become a binding's source: what the binding will ask of the
  // program (the dispid, the object's page sink advised, and with read the value, read after the sink
  // was advised so that a later change still reaches the page) comes in one call, into the caches that
  // propertyKey, adviseProgramObject and readSource keep; or from what the command panel bound for the
  // page while it loaded. A sink that no binding took by the end of the pass is unadvised.
  function prefetchSource(object, name, read) {
    const names = dispidCache.get(object);
    const advised = programSinks.has(object);
    const readDone = !read || (passReads && passReads.has(object) && passReads.get(object).has(name));
    if ((names && names.has(name) && advised && readDone) || (names && names.get(name) === null))
      return;
    if (takeHandedSource(object, name, read, advised))
      return;
    const h = host();
    if (!h)
      return;
    const sinks = advised ? null : new Set();
    let answer;
    try {
      answer = h.bindSource(object, name, sinks ? makeFanOut(sinks) : null, !readDone);
    } catch (e) {
      return; // asked for alone
    }
    let parsed = null;
    try { parsed = typeof answer === 'string' ? JSON.parse(answer) : null; } catch (e) { }
    if (!names)
      dispidCache.set(object, new Map());
    if (!Array.isArray(parsed) || parsed.length !== 3 || typeof parsed[0] !== 'number') {
      dispidCache.get(object).set(name, null);
      return;
    }
    dispidCache.get(object).set(name, parsed[0]);
    const cookie = parsed[1];
    if (sinks && typeof cookie === 'number' && cookie)
      keepProgramSink(object, cookie, sinks);
    if (!readDone && Array.isArray(parsed[2]) && (advised || cookie))
      keepPassRead(object, name, parsed[2]);
  }
  // The page sink advised on the program object for this page's bindings, let go at the end of the pass
  // when no binding took it.
  function keepProgramSink(object, cookie, sinks) {
    const entry = { cookie, sinks };
    programSinks.set(object, entry);
    queueMicrotask(() => releaseIfUnused(object, entry));
  }
  // A source's value as the program read it within this pass ([value], or [] for none).
  function keepPassRead(object, name, answer) {
    const names = readsOf(object);
    if (!names.has(name))
      names.set(name, answer.length ? answer[0] : undefined);
  }

  // Advises a sink { OnChanged(key) } on the object; answers a function that unadvises, or null when the
  // object sends no notices.
  function advise(object, sink) {
    if (isProgramObject(object))
      return adviseProgramObject(object, sink);
    const notifier = object && object.__vynNotify;
    if (!notifier || typeof notifier.advise !== 'function')
      return null;
    const cookie = notifier.advise(sink);
    return () => notifier.unadvise(cookie);
  }

  // Values compare as the automation comparison does: nulls equal, numbers against numeric texts.
  function valuesEqual(a, b) {
    const isNull = (v) => v === null || v === undefined;
    if (isNull(a) || isNull(b))
      return isNull(a) && isNull(b);
    if (typeof a === typeof b)
      return a === b;
    if (typeof a === 'boolean')
      a = a ? -1 : 0;
    if (typeof b === 'boolean')
      b = b ? -1 : 0;
    if (typeof a === 'number' || typeof b === 'number') {
      const x = Number(a), y = Number(b);
      return !isNaN(x) && !isNaN(y) && x === y;
    }
    return String(a) === String(b);
  }

  // One direction of a property binding.
  class PropertyLink {
    constructor() {
      this.active = false;
      this.updating = false;
      this.suppressed = false;
      this.partner = null;
      this.unadvise = null;
      this.target = this.source = null;
      this.targetName = this.sourceName = '';
      this.targetKey = this.sourceKey = null;
    }
    setUp(target, targetName, targetKey, source, sourceName, sourceKey) {
      if (!target || !source)
        return false;
      this.unadvise = advise(source, this);
      if (!this.unadvise)
        return false;
      this.target = target;
      this.targetName = targetName;
      this.targetKey = targetKey;
      this.source = source;
      this.sourceName = sourceName;
      this.sourceKey = sourceKey;
      this.active = true;
      return true;
    }
    // The link is its own sink on the source.
    OnChanged(key) { this.onSourceChanged(key); }
    onSourceChanged(key) {
      if ((key !== this.sourceKey && key !== ALL) || this.suppressed || this.updating)
        return;
      this.updating = true;
      try {
        const value = readSource(this.source, this.sourceName);
        let current, read = true;
        try { current = this.target[this.targetName]; } catch (e) { read = false; }
        if (!read || !valuesEqual(current, value)) {
          if (this.partner)
            this.partner.suppressed = true;
          try { this.target[this.targetName] = value; } finally {
            if (isProgramObject(this.target))
              forgetReads();
            if (this.partner)
              this.partner.suppressed = false;
          }
        }
      } catch (e) {
        B.reportError('binding of ' + this.targetName, e);
      } finally {
        this.updating = false;
      }
    }
    destroy() {
      if (this.unadvise)
        this.unadvise();
      this.unadvise = null;
      this.active = false;
      this.target = this.source = this.partner = null;
    }
  }

  // A property computed by a page function, re-run when one of the watched properties changes.
  class FunctionBinding {
    constructor() { this.updating = false; this.watchers = []; }
    setUp(target, targetName, fn, thisObject, sources) {
      for (const source of sources) {
        const watcher = { key: source.key };
        watcher.unadvise = advise(source.object, {
          OnChanged: (key) => { if (key === watcher.key) this.evaluate(); }
        });
        if (!watcher.unadvise) {
          this.destroy();
          return false;
        }
        this.watchers.push(watcher);
      }
      if (typeof fn !== 'function' || typeof fn.call !== 'function') {
        this.destroy();
        return false;
      }
      Object.assign(this, { target, targetName, fn, thisObject });
      this.evaluate();
      return true;
    }
    evaluate() {
      if (this.updating || !this.target)
        return;
      this.updating = true;
      try {
        const value = this.fn.call(this.thisObject, this.thisObject);
        const current = this.target[this.targetName];
        if (!valuesEqual(current, value))
          this.target[this.targetName] = value;
      } catch (e) {
        B.reportError('binding function of ' + this.targetName, e);
      } finally {
        this.updating = false;
      }
    }
    destroy() {
      for (const w of this.watchers)
        if (w.unadvise) w.unadvise();
      this.watchers = [];
      this.target = this.fn = this.thisObject = null;
    }
  }

  // The parts of a dotted path (null when one is empty), split once per text.
  const pathParts = new Map();
  function splitPath(path) {
    let parts = pathParts.get(path);
    if (parts === undefined) {
      parts = path.split('.');
      if (!path || parts.some((p) => p.length === 0))
        parts = null;
      if (pathParts.size > 1000)
        pathParts.clear();
      pathParts.set(path, parts);
    }
    return parts;
  }

  // The object and property a path names, seen from the element; null when it does not resolve. A
  // binding's source (source: 1 watched, 2 watched and read) asks the program for all it needs at once.
  function resolvePropertyPath(element, path, source) {
    const parts = splitPath(String(path));
    if (!parts)
      return null;
    let object = element;
    let global = null; // the window's global the path starts from, for a path of two parts
    let fromWindow = false; // the element is of this runtime's window
    const isHtml = element && element.nodeType === Node.ELEMENT_NODE;
    if (parts.length > 1) {
      const first = parts[0];
      const view = isHtml ? element.ownerDocument.defaultView : null;
      fromWindow = view === window;
      if (first === 'vyn') {
        object = window.vyn;
        global = parts.length === 2 ? first : null;
      } else if (first === 'this') {
        object = element;
      } else if (first === 'window' && isHtml) {
        object = view;
      } else if (first === 'document' && isHtml) {
        object = element.ownerDocument;
      } else {
        let found = element ? element[first] : undefined;
        if ((found === undefined || found === null) && isHtml && view) {
          found = view[first];
          global = parts.length === 2 ? first : null;
        }
        object = found;
      }
      for (let i = 1; i < parts.length - 1; ++i) {
        if (!object || (typeof object !== 'object' && typeof object !== 'function'))
          return null;
        object = object[parts[i]];
      }
    }
    if (!object || (typeof object !== 'object' && typeof object !== 'function'))
      return null;
    const name = parts[parts.length - 1];
    if (source && isProgramObject(object)) {
      if (global && fromWindow && B.css && B.css.noteBindSource)
        B.css.noteBindSource(global, name);
      prefetchSource(object, name, source === 2);
    }
    const key = propertyKey(object, name);
    return key === null ? null : { object, name, key };
  }

  function isSimplePropertyPath(text) { return /^[A-Za-z0-9_.]+$/.test(text); }

  function collectPathReferences(text, element) {
    const references = [];
    const pattern = /[A-Za-z_][A-Za-z0-9_.]*/g;
    let m;
    while ((m = pattern.exec(text)) !== null) {
      if (m.index > 0 && /[0-9]/.test(text[m.index - 1]))
        continue; // part of a number such as 1e5
      if (m[0].indexOf('.') >= 0) {
        const resolved = resolvePropertyPath(element, m[0], 1);
        if (resolved)
          references.push(resolved);
      }
    }
    return references;
  }

  // A page function of the body; an expression without "return" returns its value.
  function compileScriptFunction(element, body) {
    const view = element && element.ownerDocument ? element.ownerDocument.defaultView : window;
    try {
      const text = /\breturn\b/.test(body) ? body : 'return (' + body + ');';
      return new view.Function(text);
    } catch (e) {
      B.reportError('binding expression ' + body, e);
      return null;
    }
  }

  // A binding text's two sides, read once per text: null when "=" or "<" is missing, first or last.
  const parsedBindings = new Map();
  function parseBinding(text) {
    let parsed = parsedBindings.get(text);
    if (parsed === undefined) {
      const at = text.search(/[=<]/);
      if (at <= 0 || at === text.length - 1) {
        parsed = null;
      } else {
        const right = text.substring(at + 1).trim();
        parsed = { twoWay: text[at] === '=', left: text.substring(0, at).trim(), right,
                   simple: isSimplePropertyPath(right) };
      }
      if (parsedBindings.size > 1000)
        parsedBindings.clear();
      parsedBindings.set(text, parsed);
    }
    return parsed;
  }

  // A source the command panel bound for this page while it loaded (see the panel's askBindSources): its
  // dispid, the value read unless a notice came since, and for an object the page has no sink on yet, the
  // panel's sink (which from now on passes its notices to this page's). False when the panel handed none
  // for the object and name, or only one whose sink a binding took and let go.
  function takeHandedSource(object, name, read, advised) {
    let handed = null;
    try { handed = window.frameElement && window.frameElement.__vynBindAnswers; } catch (e) { return false; }
    if (!Array.isArray(handed))
      return false;
    const entry = handed.find((e) => !e.taken && e.handle === object.__vynHandle && e.name === name);
    // Without a sink of its own yet, the binding needs the object's sink from the answers as well.
    if (!entry || (!advised && entry.sink.taken))
      return false;
    entry.taken = true;
    let names = dispidCache.get(object);
    if (!names)
      dispidCache.set(object, (names = new Map()));
    names.set(name, entry.dispid);
    if (!advised) {
      const sinks = new Set();
      keepProgramSink(object, entry.sink.cookie, sinks);
      entry.sink.taken = true;
      entry.sink.target = makeFanOut(sinks);
    }
    if (read && !entry.changed && Array.isArray(entry.value))
      keepPassRead(object, name, entry.value);
    return true;
  }

  // The bindings a control, window or panel owns.
  class ElementBindings {
    constructor() { this.links = []; this.functions = []; }

    bind(target, targetName, source, sourceName, twoWay) {
      const t = propertyKey(target, targetName), s = propertyKey(source, sourceName);
      if (t === null || s === null)
        return false;
      return this.bindByKey(target, targetName, t, source, sourceName, s, twoWay);
    }
    bindByKey(target, targetName, targetKey, source, sourceName, sourceKey, twoWay) {
      const link = new PropertyLink();
      this.links.push(link);
      if (!link.setUp(target, targetName, targetKey, source, sourceName, sourceKey))
        return false;
      link.onSourceChanged(sourceKey);
      if (twoWay) {
        const back = new PropertyLink();
        this.links.push(back);
        if (back.setUp(source, sourceName, sourceKey, target, targetName, targetKey)) {
          link.partner = back;
          back.partner = link;
        }
      }
      return true;
    }
    // One binding text; false when it does not parse or resolve (nothing is bound then).
    addBinding(text, element) {
      const parsed = parseBinding(String(text));
      if (!parsed)
        return false;
      const { twoWay, left, right } = parsed;
      const target = resolvePropertyPath(element, left);
      if (!target || !right)
        return false;
      if (!twoWay && !parsed.simple) {
        const fn = compileScriptFunction(element, right);
        if (!fn)
          return false;
        const binding = new FunctionBinding();
        if (!binding.setUp(target.object, target.name, fn, element, collectPathReferences(right, element)))
          return false;
        this.functions.push(binding);
        return true;
      }
      const source = resolvePropertyPath(element, right, 2);
      if (!source)
        return false;
      return this.bindByKey(target.object, target.name, target.key, source.object, source.name, source.key,
                            twoWay);
    }
    // "binding0", "binding1", … until the first missing or empty one.
    bindElementAttributes(element) {
      for (let n = 0;; ++n) {
        const text = element.getAttribute('binding' + n);
        if (typeof text !== 'string' || text.length === 0)
          break;
        this.addBinding(text, element);
      }
    }
    clear() {
      for (const link of this.links)
        link.destroy();
      for (const f of this.functions)
        f.destroy();
      this.links = [];
      this.functions = [];
    }
    get count() { return this.links.length + this.functions.length; }
  }

  // The "PropertyBinder" behaviour: binds its element's attributes; draws nothing.
  class PropertyBinderBehavior extends B.ElementBehavior {
    constructor() { super(); this.bindings = new ElementBindings(); }
    onInit() {
      const self = this;
      this.expose({
        bind(target, targetProperty, source, sourceProperty, twoWay) {
          self.bindings.bind(target, targetProperty, source, sourceProperty, !!twoWay);
          return 0;
        },
      });
    }
    onDocumentReady() { if (this.element) this.bindings.bindElementAttributes(this.element); }
    onDetach() { this.bindings.clear(); }
  }
  B.define('PropertyBinder', PropertyBinderBehavior);

  B.binding = {
    ALL, PropertyNotifier, PropertyLink, FunctionBinding, ElementBindings, resolvePropertyPath,
    collectPathReferences, isSimplePropertyPath, valuesEqual, isProgramObject, advise, propertyKey,
  };
});
