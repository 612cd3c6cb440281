// Pages inside pages. A vyn:ViewlinkContainer shows a separately loaded vyn:// page as its content (an
// iframe that follows the page's height), calls the page's "Initialize" once it is shown and its
// "Shutdown" once before it is replaced; objects of the page (persisted controls) are told first when it
// unloads. A vyn:CommandUIContainer is the command panel of the side pane: it loads a command's page in
// the background and shows it in a fresh viewlink container once complete; shown pages form a stack
// (push and pop). The program reaches the panels through the object each registers with it.
window.VynBehaviors && window.VynBehaviors.module && window.VynBehaviors.module('40Viewlink', {
  exports: ['viewlinks'], names: ['ViewlinkContainer', 'CommandUIContainer']
}, function () {
  'use strict';
  const B = window.VynBehaviors;
  if (!B || !B.css || B.viewlinks)
    return;
  const host = B.host;
  const C = B.css;
  const { S_OK, E_FAIL, E_INVALIDARG, E_ABORT } = B;

  function log(text) {
    try { const h = host(); if (h) h.log(text); } catch (e) { }
  }

  function frameDocument(frame) {
    try { return frame && frame.contentDocument; } catch (e) { return null; }
  }

  // The frame's height follows its page's content. The first height comes with the observer's first
  // notice, from the engine's own layout of the shown page (after its "Initialize" has changed it), not
  // from a layout forced here.
  function followContentHeight(frame) {
    const doc = frameDocument(frame);
    const view = doc && doc.defaultView;
    if (!doc || !doc.body || !view || !view.ResizeObserver)
      return;
    const fit = () => {
      if (!doc.body)
        return;
      const style = view.getComputedStyle(doc.body);
      // From the top of the frame: a first child's top margin that collapses through the body lies above it.
      const height = doc.body.getBoundingClientRect().bottom + view.scrollY + parseFloat(style.marginBottom || 0);
      frame.style.height = Math.ceil(height) + 'px';
    };
    new view.ResizeObserver(fit).observe(doc.body);
  }

  // Whether the program serves the URL, the stored options of the keys, and the sources the page's
  // bindings took when it was last shown (see askBindSources), in one call: asked once the page's frame
  // has joined the document, so that the program answers while the engine fetches the page (in its own
  // processes) rather than holding the start of the load; the answers reach the frame long before the
  // page's scripts run.
  function askToLoad(url, optionKeys, sources) {
    const asked = { canLoad: true, answers: null, handed: [] };
    try {
      const h = host();
      const keys = optionKeys || [];
      const binding = h ? askBindSources(sources) : null;
      if (h && (keys.length || binding.args.length)) {
        const answer = h.pageOptions(url, keys.join('\n'), ...binding.args);
        asked.canLoad = answer !== null;
        if (asked.canLoad) {
          const text = String(answer);
          const cut = binding.args.length ? text.indexOf('\n') : -1;
          if (keys.length)
            asked.answers = { keys, text: cut >= 0 ? text.slice(0, cut) : text };
          if (cut >= 0)
            asked.handed = binding.take(text.slice(cut + 1));
        }
      } else {
        asked.canLoad = !h || h.canLoad(url) !== false;
      }
    } catch (e) { /* loaded; the page's controls ask for their options themselves */ }
    return asked;
  }
  // Whether the frame may start to fetch the URL before the program has answered: only a page of the
  // program's own scheme (which the program refuses, if it does, as it serves it); any other URL waits
  // for the answer and is never fetched when the program does not serve it.
  function fetchesBeforeAsking(url) {
    return /^vyn:\/\//i.test(url);
  }
  // Puts the page's frame into parent (in the document) and asks the program for the page: the frame
  // joins first when it may fetch before the answer, else only once the program serves the URL; a page
  // the program refuses leaves no frame. Answers askToLoad's answer.
  function joinAndAsk(parent, frame, url, optionKeys, sources) {
    const early = fetchesBeforeAsking(url);
    if (early)
      parent.appendChild(frame);
    const asked = askToLoad(url, optionKeys, sources);
    if (!asked.canLoad)
      frame.remove();
    else if (!early)
      parent.appendChild(frame);
    return asked;
  }

  // The sources the page's bindings took through globals when it was last shown, bound anew for the page
  // about to load with the program's other answers: the program advises a sink on each object and reads
  // each value while the engine fetches the page, so that the page's bindings find them ready (handed to
  // its frame as "__vynBindAnswers", an entry for each property, with its object's sink). A notice marks
  // the object's values not yet taken as old; once a binding took the sink, it passes the notices on to
  // the binding's. Answers the arguments to ask with, and take(answer text) -> the entries handed.
  function askBindSources(sources) {
    const asked = [], args = [];
    const sinks = new Map(); // handle -> the object's sink
    for (const { global, name } of sources || []) {
      let object = null;
      try { object = window[global]; } catch (e) { }
      if (!object || typeof object !== 'object' || typeof object.__vynHandle !== 'number')
        continue;
      const handle = object.__vynHandle;
      let sink = sinks.get(handle);
      const first = !sink;
      if (first) {
        sink = { cookie: 0, target: null, taken: false, entries: [] };
        sink.page = { OnChanged(key) {
          for (const entry of sink.entries)
            entry.changed = true;
          if (sink.target)
            sink.target.OnChanged(key);
        } };
        sinks.set(handle, sink);
      }
      asked.push({ handle, name, dispid: 0, value: null, changed: false, taken: false, sink });
      args.push(object, name, first ? sink.page : null, true);
    }
    return { args, take: (text) => takeBindAnswers(asked, args, text) };
  }
  function takeBindAnswers(asked, args, text) {
    const handed = [];
    let answers = null;
    try { answers = JSON.parse(text); } catch (e) { }
    if (!Array.isArray(answers) || answers.length !== asked.length)
      return handed;
    asked.forEach((entry, i) => {
      const answer = answers[i];
      if (!Array.isArray(answer) || answer.length !== 3 || typeof answer[0] !== 'number')
        return;
      if (args[i * 4 + 2] && typeof answer[1] === 'number')
        entry.sink.cookie = answer[1];
      if (!entry.sink.cookie)
        return; // an object that sends no notices: its values could not be kept
      entry.dispid = answer[0];
      entry.value = Array.isArray(answer[2]) ? answer[2] : null;
      entry.sink.entries.push(entry);
      handed.push(entry);
    });
    return handed;
  }
  // The sinks no binding of the page took are let go (and their values can no longer be taken).
  function releaseBindSources(handed) {
    if (!handed)
      return;
    const h = host();
    for (const entry of handed) {
      entry.taken = true;
      const sink = entry.sink;
      if (sink.taken)
        continue;
      sink.taken = true;
      try { if (h) h.unadvise(sink.cookie); } catch (e) { }
    }
  }

  class ViewlinkContainerBehavior extends B.ElementBehavior {
    constructor() {
      super();
      this.initialized = false;
      this.shutDown = false;
      this.frame = null; // the shown page's frame
      this.pending = null; // { frame, url, done }
      this.pageObjects = [];
    }
    onInit() {
      const self = this;
      this.iface = { load(url) { self.loadPage(url); return S_OK; } };
      this.registerName('ViewlinkContainer', this.iface);
    }

    // A hidden frame that loads the URL once it joins the document; globals reach the page's window before
    // its scripts run.
    static createFrame(doc, url, globals) {
      const frame = doc.createElement('iframe');
      frame.style.cssText = 'display:none;border:0;width:100%;height:0;margin:0;padding:0';
      frame.setAttribute('scrolling', 'no');
      frame.__vynFrameGlobals = globals || {};
      B.keepPlain(frame);
      frame.src = url;
      return frame;
    }

    // Starts loading the URL in a hidden frame of this element; done(failed) runs when the page is complete
    // or cannot load. globals reach the page's window before its scripts run. The stored options of the
    // keys (those the page asked for when it was last shown) come with the page. prepared: the frame made
    // by createFrame (already in the document) and the program's answer of askToLoad, when the caller
    // started the load itself.
    beginLoad(url, globals, done, optionKeys, prepared) {
      this.discardPending();
      const element = this.element;
      if (!element)
        return false;
      const frame =
        prepared ? prepared.frame : ViewlinkContainerBehavior.createFrame(element.ownerDocument, url, globals);
      const asked = prepared ? prepared.asked : joinAndAsk(element, frame, url, optionKeys);
      if (asked.answers)
        frame.__vynLoadAnswers = asked.answers;
      const pending = { frame, url, done, finished: false };
      this.pending = pending;
      const finish = (failed) => {
        if (pending.finished)
          return;
        pending.finished = true;
        done(failed);
      };
      frame.addEventListener('load', () => {
        const doc = frameDocument(frame);
        if (this.pending !== pending || pending.finished)
          return;
        if (!doc || doc.URL === 'about:blank' || doc.URL !== url && !doc.body) {
          finish(true);
          return;
        }
        if (doc.readyState === 'complete')
          finish(false);
      });
      if (!asked.canLoad) {
        log('The page ' + url + ' cannot be loaded');
        queueMicrotask(() => { if (this.pending === pending) finish(true); });
        return false;
      }
      return true;
    }
    discardPending() {
      if (this.pending) {
        this.pending.finished = true;
        this.pending.frame.remove();
      }
      this.pending = null;
    }
    takePending() {
      const pending = this.pending;
      this.pending = null;
      return pending;
    }

    // IVynViewlinkContainer.load: the new page replaces the shown one when it is complete.
    loadPage(url) {
      const view = this.element && this.element.ownerDocument.defaultView;
      const globals = view && view.vynWindow ? { vynWindow: view.vynWindow } : {};
      this.beginLoad(String(url), globals, (failed) => {
        const pending = this.takePending();
        if (failed || !pending) {
          if (pending)
            pending.frame.remove();
          return;
        }
        this.unload();
        this.setViewlink(pending.frame);
        this.initialize();
      });
    }

    getViewlink() {
      const doc = frameDocument(this.frame);
      if (!doc)
        log('GetViewlink(), spDoc == NULL');
      return doc || null;
    }
    setViewlink(frame) {
      if (this.frame && this.frame !== frame)
        this.frame.remove();
      this.frame = frame || null;
      if (!frame)
        return;
      frame.style.display = 'block';
      const doc = frameDocument(frame);
      C.blockTextSelection(doc);
      followContentHeight(frame);
      this.initialized = false;
      this.shutDown = false;
    }
    initialize() {
      const doc = this.getViewlink();
      if (this.initialized || !doc)
        return;
      this.initialized = true;
      this.flushPageObjects();
      C.callScriptFunction(doc, 'Initialize');
    }
    // The page objects are told (in order), then the page's "Shutdown" runs once. What the page's own
    // controls store reaches the program in one call.
    unload() {
      this.flushPageObjects();
      const objects = this.pageObjects;
      this.pageObjects = [];
      const saveAll = () => {
        for (const object of objects)
          try { object.saveState(); } catch (e) { B.reportError('saving a page object', e); }
      };
      let runtime = null;
      try { const view = this.pageWindow(); runtime = view && view.VynBehaviors; } catch (e) { }
      if (runtime && runtime.css && runtime.css.batchOptionWrites) {
        try {
          runtime.css.batchOptionWrites(saveAll);
        } catch (e) { B.reportError('storing the page\'s values', e); }
      } else {
        saveAll();
      }
      const doc = this.frame ? frameDocument(this.frame) : null;
      if (!this.shutDown && doc) {
        this.shutDown = true;
        C.callScriptFunction(doc, 'Shutdown');
      }
    }
    // The page's controls that asked to register and are still waiting for the end of their pass.
    flushPageObjects() {
      try {
        const view = this.pageWindow();
        const css = view && view.VynBehaviors && view.VynBehaviors.css;
        if (css && css.flushPageObjects)
          css.flushPageObjects();
      } catch (e) { /* a page of another origin has no controls of ours */ }
    }
    getUrl() { const doc = frameDocument(this.frame); return doc && doc.URL ? doc.URL : ''; }
    pageWindow() { const doc = frameDocument(this.frame); return doc ? doc.defaultView : null; }
  }
  B.define('ViewlinkContainer', ViewlinkContainerBehavior);

  class CommandUIContainer extends B.PainterBehavior {
    constructor() {
      super();
      this.kind = 1;
      this.loading = null; // { element, behavior, ready, failed, url }
      this.stack = [];
      this.running = false;
      this.pushPending = false;
      this.pushResolve = null;
      this.pushResult = S_OK;
      this.token = 0;
      this.home = null;
      this.optionKeys = new Map(); // page URL -> the option keys its controls asked for when last shown
      this.bindSources = new Map(); // page URL -> the global sources its bindings took when last shown
      this.atHome = true;
      this.away = null;
      this.hostingButton = null; // the button behaviour that shows the panel in its palette
      this.lastPageObjectPage = null; // { view, page, frame } of the last AddPageObject
    }

    onInit() {
      const self = this;
      const panel = {
        push(url) { return self.push(url); },
        pop() { self.PopUI(); return S_OK; },
        LoadUI(url) { return self.LoadUI(url); },
        IsUIReady() { return self.IsUIReady(); },
        ShowUI() { return self.ShowUI(); },
        Clear() { return self.Clear(); },
        PopUI() { return self.PopUI(); },
        isPushPending() { return self.pushPending; },
        lastPushResult() { return self.pushResult; },
        cancelPush() { self.cancelPush(); return S_OK; },
        GetElementById(id) { return self.GetElementById(id); },
        GetElementBoolProperty(id, name) { return self.GetElementBoolProperty(id, name); },
        BindElementToInput(id, property, binding) { return self.BindElementToInput(id, property, binding); },
        GetActiveViewlink() { return self.stack.length ? self.top().behavior.getViewlink() : null; },
        AddPageObject(object, view) { self.AddPageObjects([object], view); },
        AddPageObjects(objects, view) { self.AddPageObjects(Array.from(objects), view); },
        SaveCommandPaletteState() { C.callScriptFunction(self.containingDocument(), 'SaveCommandPaletteState'); },
        RestoreCommandPaletteState() { C.callScriptFunction(self.containingDocument(), 'RestoreCommandPaletteState'); },
        CallCompactPaletteHeaders() { self.callCompactPaletteHeaders(); },
        SetDontCompactSceneBrowser(value) {
          const view = self.containingDocument() && self.containingDocument().defaultView;
          if (view && 'g_DontCompactSceneBrowser' in view)
            view.g_DontCompactSceneBrowser = !!value;
        },
        // What the command manager asks of a panel beyond the calls above.
        DropLoadingPage() { self.releaseLoading(); return S_OK; },
        HasLoadingPage() { return !!self.loading; },
        PageCount() { return self.stack.length; },
        GetTopPageUrl() { return self.stack.length ? self.top().url : ''; },
        UnloadPages() { self.unloadPages(); return S_OK; },
        ShutdownPages() { for (const page of self.stack) page.behavior.unload(); return S_OK; },
        IsElementEnabled(id) { return self.isElementEnabled(id); },
        HasElement(id) { return !!self.findElement(id); },
        SetElementDisplay(id, shown) { return self.setElementDisplay(id, !!shown); },
        GetElementValue(id) { return self.getElementValue(id); },
        SetElementValue(id, value) { return self.setElementValue(id, value); },
        MoveTo(node) { self.MoveTo(node); },
        RestorePosition() { self.RestorePosition(); },
        get pageCount() { return self.stack.length; },
        get kind() { return self.kind; },
      };
      this.panel = panel;
      this.expose({ push: panel.push, pop: panel.pop, CommandUIContainer: panel });
    }

    onContentReady() {
      const element = this.element;
      if (!element)
        return;
      this.kind = element.getAttribute('type') === 'commandset' ? 0 : 1;
      this.home = element.ownerDocument.createComment('vyn:CommandUIContainer home');
      element.parentNode.insertBefore(this.home, element);
      try {
        const h = host();
        this.token = h ? h.registerCommandUIContainer(this.kind, this.panel) : 0;
      } catch (e) { B.reportError('registering the command panel', e); }
    }

    onDetach() {
      for (const page of this.stack)
        this.unloadDocument(page);
      if (this.loading) {
        releaseBindSources(this.loading.handed);
        this.loading.element.remove();
        this.loading = null;
      }
      this.stack = [];
      this.finishPush(E_ABORT);
      try {
        const h = host();
        if (h && this.token)
          h.unregisterCommandUIContainer(this.token);
      } catch (e) { }
      this.token = 0;
      if (this.home)
        this.home.remove();
    }

    containingDocument() { return this.element ? this.element.ownerDocument : null; }
    top() { return this.stack[this.stack.length - 1]; }

    // --- loading and showing --------------------------------------------------------------------------

    LoadUI(url) {
      this.releaseLoading();
      const element = this.element;
      if (!element)
        return E_FAIL;
      const doc = element.ownerDocument;
      const globals = { vynCommandUI: this.panel };
      if (window.vynWindow)
        globals.vynWindow = window.vynWindow;
      // The engine starts to fetch the page as its frame joins the document, before the program is asked
      // anything (a page of the program's scheme) and before the container's behaviour is set up: the
      // program answers while the engine goes on with the load in its own processes. A page the program
      // does not serve is dropped at once.
      const page = doc.createElement('vyn:ViewlinkContainer');
      page.style.display = 'none';
      const frame = ViewlinkContainerBehavior.createFrame(doc, String(url), globals);
      element.insertBefore(page, element.firstChild);
      const asked = joinAndAsk(page, frame, String(url), this.optionKeys.get(String(url)),
                               this.bindSources.get(String(url)));
      const handed = asked.handed;
      if (handed.length)
        frame.__vynBindAnswers = handed;
      B.attachTree(page);
      const behavior = B.behaviorOf(page);
      if (!behavior || !behavior.beginLoad) {
        releaseBindSources(handed);
        page.remove();
        log('LoadUI() - m_spLoadingDoc == NULL');
        return E_FAIL;
      }
      const loading = { element: page, behavior, ready: false, failed: false, url: String(url), handed };
      this.loading = loading;
      const started = behavior.beginLoad(String(url), globals, (failed) => {
        if (this.loading !== loading)
          return;
        loading.ready = true;
        loading.failed = failed;
        this.checkPush();
      }, null, { frame, asked });
      if (!started) {
        log('LoadUI() - createDocumentFromUrl failed, hr = ' + E_FAIL);
        return E_FAIL;
      }
      return S_OK;
    }

    releaseLoading() {
      if (!this.loading)
        return;
      releaseBindSources(this.loading.handed);
      this.loading.behavior.discardPending();
      this.loading.element.remove();
      this.loading = null;
    }

    IsUIReady() {
      if (this.loading)
        return this.loading.ready;
      if (this.stack.length) {
        const doc = this.top().behavior.getViewlink();
        return !doc || doc.readyState === 'complete';
      }
      return true;
    }

    // Shows the loaded page as the new top page.
    ShowUI() {
      const loading = this.loading;
      if (!loading || !loading.ready)
        return E_FAIL;
      this.loading = null;
      // The page is complete: its bindings have taken what they bind.
      releaseBindSources(loading.handed);
      const pending = loading.behavior.takePending();
      const doc = pending ? frameDocument(pending.frame) : null;
      if (loading.failed || !doc) {
        loading.element.remove();
        return E_FAIL;
      }
      this.releaseFocus();
      // Through the attribute: a write through the body's style object has the engine compute the page's
      // style and layout there and then, before the page is shown.
      if (doc.body) {
        const own = doc.body.getAttribute('style');
        doc.body.setAttribute('style', own ? own + '; overflow: hidden' : 'overflow: hidden');
      }
      C.removeBlankTextRuns(doc);
      loading.element.style.display = 'block';
      loading.behavior.setViewlink(pending.frame);
      this.stack.push(loading);
      this.element.style.display = 'block';
      loading.behavior.initialize();
      return S_OK;
    }

    releaseFocus() {
      if (!this.stack.length)
        return;
      const doc = this.top().behavior.getViewlink();
      if (doc && doc.hasFocus() && doc.activeElement)
        doc.activeElement.blur();
    }

    unloadDocument(page) {
      const view = page.behavior.pageWindow();
      if (view) {
        try {
          view.vyn = null;
          view.vynWindow = null;
          view.vynCommandUI = null;
        } catch (e) { }
      }
      if (page.behavior.frame)
        page.behavior.frame.src = 'about:blank';
    }

    UnloadUI(page) {
      this.releaseFocus();
      try {
        const view = page.behavior.pageWindow();
        const runtime = view && view.VynBehaviors;
        const asked = runtime && runtime.css && runtime.css.askedOptionKeys;
        const keys = asked ? runtime.css.askedOptionKeys() : [];
        if (keys.length)
          this.optionKeys.set(page.url, Array.from(keys, String)); // nothing of the page's own kept
        const sources = runtime && runtime.css && runtime.css.askedBindSources ? runtime.css.askedBindSources() : [];
        if (sources.length)
          this.bindSources.set(page.url, sources.map((s) => ({ global: String(s.global), name: String(s.name) })));
      } catch (e) { /* a page of another origin asked for nothing of ours */ }
      page.behavior.unload();
      this.unloadDocument(page);
      page.behavior.setViewlink(null);
      page.element.remove();
    }

    // Every page unloaded and the stack emptied; the panel stays shown for the page that follows.
    unloadPages() {
      for (const page of this.stack)
        this.UnloadUI(page);
      this.stack = [];
    }

    Clear() {
      for (const page of this.stack)
        this.UnloadUI(page);
      this.stack = [];
      if (this.element)
        this.element.style.display = 'none';
      const h = host();
      if (this.kind === 0) {
        // The button that shows the panel in its palette closes its row.
        if (this.hostingButton)
          this.hostingButton.collapseCommandSet();
        this.hostingButton = null;
        if (h) h.forgetCommandSet();
      } else if (h && !h.isCommandRunning()) {
        h.showPropertiesPanel();
      }
      return S_OK;
    }

    PopUI() {
      if (!this.stack.length)
        return E_FAIL;
      this.UnloadUI(this.top());
      this.stack.pop();
      if (this.stack.length) {
        this.top().element.style.display = 'block';
      } else {
        if (this.element)
          this.element.style.display = 'none';
        const h = host();
        if (h)
          h.showPropertiesPanel();
        if (!h || !h.isCommandRunning())
          C.callScriptFunction(this.containingDocument(), 'RestoreCommandPaletteState');
      }
      return S_OK;
    }

    // --- the push -------------------------------------------------------------------------------------

    // Loads the page over the shown one; the promise gives S_OK once it is shown, E_FAIL when it could not
    // load (the page below stays shown), E_ABORT when the push was cancelled, E_INVALIDARG for no URL.
    push(url) {
      if (typeof url !== 'string' || url.length === 0) {
        this.pushResult = E_INVALIDARG;
        return Promise.resolve(E_INVALIDARG);
      }
      this.finishPush(E_ABORT);
      this.running = true;
      this.pushPending = true;
      const promise = new Promise((resolve) => { this.pushResolve = resolve; });
      this.LoadUI(url);
      this.checkPush();
      return promise;
    }
    isPushPending() { return this.pushPending; }
    cancelPush() {
      if (!this.pushPending)
        return;
      this.releaseLoading();
      this.finishPush(E_ABORT);
    }
    finishPush(result) {
      if (!this.pushPending)
        return;
      this.pushPending = false;
      this.running = false;
      this.pushResult = result;
      const resolve = this.pushResolve;
      this.pushResolve = null;
      if (resolve)
        resolve(result);
    }
    checkPush() {
      if (!this.pushPending || !this.IsUIReady())
        return;
      const wasEmpty = this.stack.length === 0;
      if (!this.loading || this.loading.failed) {
        this.releaseLoading();
        this.finishPush(E_FAIL);
        return;
      }
      const below = wasEmpty ? null : this.top();
      if (below)
        below.element.style.display = 'none';
      if (this.ShowUI() !== S_OK) {
        if (below)
          below.element.style.display = 'block';
        this.finishPush(E_FAIL);
        return;
      }
      const h = host();
      if (h)
        h.hidePropertiesPanel();
      if (wasEmpty && (!h || !h.isCommandRunning())) {
        C.callScriptFunction(this.containingDocument(), 'SaveCommandPaletteState');
        this.callCompactPaletteHeaders();
      }
      this.finishPush(S_OK);
    }

    // --- page objects and elements --------------------------------------------------------------------

    // The objects of one page in the order they registered (the controls of a page becoming ready come
    // together).
    AddPageObjects(objects, view) {
      const pages = this.loading ? this.stack.concat([this.loading]) : this.stack;
      const framesOf = (p) => [p.behavior.frame, p.behavior.pending && p.behavior.pending.frame];
      const shows = (f) => !!f && !!frameDocument(f) && frameDocument(f).defaultView === view;
      // The controls of a page becoming ready register one after another: the page found last is tried first.
      const last = this.lastPageObjectPage;
      let page = last && last.view === view && pages.includes(last.page) &&
                 framesOf(last.page).includes(last.frame) && shows(last.frame) ? last.page : null;
      if (!page) {
        page = pages.find((p) => framesOf(p).some(shows)) || null;
        this.lastPageObjectPage = page ? { view, page, frame: framesOf(page).find(shows) } : null;
      }
      if (!page)
        page = this.running && this.loading ? this.loading : this.top();
      if (page)
        for (const object of objects)
          page.behavior.pageObjects.push(object);
    }
    GetElementById(id) {
      const doc = this.stack.length ? this.top().behavior.getViewlink() : null;
      return doc ? doc.getElementById(id) : null;
    }
    // bindUIToInput: 0 bound, 1 no element of the id, 2 no such property, 3 not bound, 4 no page shown.
    BindElementToInput(id, property, binding) {
      if (!this.stack.length)
        return 4;
      const element = this.GetElementById(id);
      if (!element)
        return 1;
      return B.inputBinding ? B.inputBinding.bind(element, property, binding) : 3;
    }
    GetElementBoolProperty(id, name) {
      const element = this.GetElementById(id);
      if (!element || !(name in element))
        return null;
      const value = element[name];
      if (typeof value === 'boolean')
        return value;
      if (typeof value === 'number')
        return value !== 0;
      return C.toBool(value);
    }

    // An element of the panel's own page (the side pane: "RepeatCheckbox", "Calculating"), else of the
    // shown command page.
    findElement(id) {
      if (typeof id !== 'string' || !id)
        return null;
      const own = this.containingDocument();
      const found = own && own.getElementById(id);
      return found || this.GetElementById(id);
    }
    isElementEnabled(id) {
      const element = this.GetElementById(id);
      if (!element)
        return false;
      const behavior = B.behaviorOf(element);
      return !(behavior && behavior.disabled) && !element.disabled && !element.hasAttribute('disabled');
    }
    setElementDisplay(id, shown) {
      const element = this.findElement(id);
      if (!element)
        return false;
      element.style.display = shown ? '' : 'none';
      if (shown && getComputedStyle(element).display === 'none')
        element.style.display = 'inline-block';
      return true;
    }
    // A check box's value (also one inside the element of the id, as in a label) is whether it is ticked.
    checkBoxOf(element) {
      if (element.type === 'checkbox' || element.type === 'radio')
        return element;
      return element.value === undefined ? element.querySelector('input[type=checkbox]') : null;
    }
    getElementValue(id) {
      const element = this.findElement(id);
      if (!element)
        return null;
      const box = this.checkBoxOf(element);
      if (box)
        return box.checked;
      return element.value === undefined ? null : element.value;
    }
    setElementValue(id, value) {
      const element = this.findElement(id);
      if (!element)
        return false;
      const box = this.checkBoxOf(element);
      if (box)
        box.checked = !!value;
      else
        element.value = value;
      return true;
    }

    // The palette header above the first button of the pending or running command's set or command.
    findActivePaletteHeader() {
      const h = host();
      for (let i = 0; h; ++i) {
        const button = h.activeCommandButton(i);
        if (!button)
          break;
        for (let e = button; e && e !== e.ownerDocument.body; e = e.parentElement) {
          if (e.tagName && e.tagName.toLowerCase() === 'palettebody') {
            // (Blank text between the two is no sibling of interest: this engine keeps it as a node.)
            let header = e.previousSibling;
            while (header && header.nodeType === Node.TEXT_NODE && !header.data.trim())
              header = header.previousSibling;
            if (header && header.nodeName.toLowerCase() === 'paletteheader')
              return header;
            break;
          }
        }
      }
      return null;
    }
    callCompactPaletteHeaders() {
      const doc = this.containingDocument();
      const view = doc && doc.defaultView;
      if (view && typeof view.CompactPaletteHeaders === 'function') {
        try { view.CompactPaletteHeaders(this.findActivePaletteHeader()); } catch (e) {
          B.reportError('CompactPaletteHeaders', e);
        }
      }
    }

    // Shows the panel in the target element (a palette's table cell). The panel's element stays where it
    // is in the document, since a frame that moves loads its page again: it lies over the target, which
    // holds a placeholder of the panel's height, and follows the target's place and width.
    MoveTo(target) {
      const element = this.element;
      if (!target || !element || !target.isConnected)
        return;
      this.RestorePosition();
      const placeholder = element.ownerDocument.createElement('div');
      placeholder.className = 'command-set-placeholder';
      target.appendChild(placeholder);
      const place = () => {
        if (!this.away || !this.element)
          return;
        const style = this.element.style;
        // A target out of sight (its palette closed) hides the panel with it.
        const visibility = placeholder.getClientRects().length ? '' : 'hidden';
        if (style.visibility !== visibility)
          style.visibility = visibility;
        style.position = 'absolute';
        style.boxSizing = 'border-box';
        const parent = this.element.offsetParent || this.element.ownerDocument.body;
        const base = parent.getBoundingClientRect(), cell = placeholder.getBoundingClientRect();
        const left = Math.round(cell.left - base.left - parent.clientLeft + parent.scrollLeft) + 'px';
        const top = Math.round(cell.top - base.top - parent.clientTop + parent.scrollTop) + 'px';
        const width = Math.round(cell.width) + 'px';
        if (style.left !== left) style.left = left;
        if (style.top !== top) style.top = top;
        if (style.width !== width) style.width = width;
        const height = this.element.offsetHeight + 'px';
        if (placeholder.style.height !== height)
          placeholder.style.height = height;
      };
      this.away = { target, placeholder, observer: window.ResizeObserver ? new ResizeObserver(place) : null };
      if (this.away.observer) {
        this.away.observer.observe(element);
        this.away.observer.observe(placeholder);
        this.away.observer.observe(element.ownerDocument.body);
      }
      element.classList.add('in-palette');
      place();
      this.atHome = false;
    }
    RestorePosition() {
      const away = this.away;
      this.away = null;
      if (away) {
        if (away.observer)
          away.observer.disconnect();
        away.placeholder.remove();
        if (this.element) {
          for (const name of ['position', 'boxSizing', 'left', 'top', 'width', 'visibility'])
            this.element.style[name] = '';
          this.element.classList.remove('in-palette');
        }
      }
      this.atHome = true;
    }
  }
  B.define('CommandUIContainer', CommandUIContainer);

  B.viewlinks = { ViewlinkContainerBehavior, CommandUIContainer, frameDocument };
});
