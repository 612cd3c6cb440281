// The base of every interactive control: one event handler attached lazily, a mouse state machine with
// pointer capture while pressed, visual states whose looks come from the page's style sheet ("--mouseover:
// background-color: #ddd color: black"), the disabled state, change notices for bindings, value
// persistence on command pages, and the scripting interface IVynUIControl on the element.
window.VynBehaviors && window.VynBehaviors.module && window.VynBehaviors.module('30UIControl', {
  exports: ['UIControl', 'controls'], kinds: ['control', 'button']
}, function () {
  'use strict';
  const B = window.VynBehaviors;
  if (!B || !B.binding || B.UIControl)
    return;
  const host = B.host;

  const kStateNames = ['normal', 'disabled', 'mouseover', 'mousedown'];
  const MOUSE_NONE = 0, MOUSE_HOVER = 1, MOUSE_PRESSED = 2;
  const kFirstEvents = ['pointermove', 'focusin'];
  const kAllEvents = ['pointermove', 'pointerleave', 'pointerdown', 'pointerup', 'wheel', 'focusout', 'keydown',
                      'keypress', 'keyup', 'lostpointercapture'];

  // "name: value name: value" -> [[name, value]] sorted by name; blanks separate declarations, so a ";" is
  // part of a value. Names lose their hyphens, the letter after each upper-cased.
  function parseStyleDeclarations(text) {
    const pairs = [];
    const n = text.length;
    let i = 0;
    for (;;) {
      while (i < n && text[i] === ' ')
        ++i;
      const colon = text.indexOf(':', i);
      if (i >= n || colon < 0)
        break;
      const name = text.substring(i, colon).trim().replace(/-+(.)?/g, (m, c) => (c ? c.toUpperCase() : ''));
      let j = colon + 1;
      while (j < n && text[j] === ' ')
        ++j;
      if (j >= n || !name)
        break;
      const nextColon = text.indexOf(':', j);
      let k = nextColon;
      while (k > j && text[k - 1] !== ' ')
        --k;
      if (nextColon < 0 || k <= j) {
        pairs.push([name, text.substring(j)]);
        break;
      }
      pairs.push([name, text.substring(j, k).replace(/ +$/, '')]);
      i = k;
    }
    // Stable ordinal sort by name.
    return pairs.map((p, index) => [p, index])
      .sort((a, b) => (a[0][0] < b[0][0] ? -1 : a[0][0] > b[0][0] ? 1 : a[1] - b[1]))
      .map((x) => x[0]);
  }

  // Style sets per tag name and declaration texts: elements whose style sheet gives them other looks get
  // their own entry.
  const visualStyleCache = new Map();
  function clearVisualStyleCache() { visualStyleCache.clear(); }

  function visualStyleSets(element, names, given) {
    let texts = given;
    if (!texts || texts.length !== names.length) {
      const style = getComputedStyle(element);
      texts = names.map((name, index) => (index === 0 ? '' : style.getPropertyValue('--' + name).trim()));
    }
    const key = element.tagName + '\u0001' + texts.join('\u0001');
    let sets = visualStyleCache.get(key);
    if (!sets) {
      sets = texts.map((text) => (text ? parseStyleDeclarations(text) : []));
      visualStyleCache.set(key, sets);
    }
    return sets;
  }

  const kButtonValues = { 0: 1, 1: 4, 2: 2 }; // the DOM's button numbers as the program counts them

  // IVynUIControl on the control's element, made once: each member finds the control of its element.
  const controlOf = (element) => B.behaviorOf(element);
  const kControlMembers = {
    getVyn() { return window.vyn; },
    getControl() { const control = controlOf(this); return control ? control.element : null; },
    get disabled() { const control = controlOf(this); return control ? control.disabled : undefined; },
    set disabled(value) { const control = controlOf(this); if (control) control.putDisabled(!!value); },
    bind(target, targetProperty, source, sourceProperty, twoWay) {
      const control = controlOf(this);
      if (control)
        control.bindings.bind(target, targetProperty, source, sourceProperty, !!twoWay);
      return 0;
    },
    registerEvents() { const control = controlOf(this); if (control) control.registerEvents(); return 0; },
    get __vynNotify() { const control = controlOf(this); return control ? control.notifier : undefined; },
  };
  // Controls that listen to their elements from the first event of some types on: until then one listener
  // of the document for each type (before the event reaches the element) wakes the controls the event
  // passes whose flag is set (their method adds their listeners, which then take the event as it reaches
  // them).
  function wakeOnFirstEvent(types, flag, method) {
    const wake = (event) => {
      for (let node = event.target; node && node.nodeType === 1; node = node.parentNode) {
        const control = B.behaviorOf(node);
        if (control && control[flag])
          control[method]();
      }
    };
    for (const type of types)
      document.addEventListener(type, wake, true);
  }
  // A control listens to its element once the pointer first moves over it or it first takes the focus.
  wakeOnFirstEvent(kFirstEvents, 'awaitsEvents', 'listen');

  const kControlDescriptors = Object.getOwnPropertyDescriptors(kControlMembers);
  for (const name in kControlDescriptors) {
    kControlDescriptors[name].configurable = true;
    kControlDescriptors[name].enumerable = false;
  }

  // The members a kind of control gives its element beside IVynUIControl's (controlMembers(Class,
  // members)): accessors and methods that run with the control as this, made once for the kind and put
  // with IVynUIControl's on the prototype in front of the element's own, so that a control becoming
  // ready defines no properties on its element. A kind has its base kinds' members too; its own win.
  const classMembers = new Map(); // Class -> the element's descriptors of the members it gives itself
  function controlMembers(Class, members) {
    const descriptors = {};
    for (const [name, given] of Object.entries(Object.getOwnPropertyDescriptors(members))) {
      const descriptor = { configurable: true, enumerable: false };
      if (given.get || given.set) {
        const { get, set } = given;
        descriptor.get = function () { const control = controlOf(this); return control && get ? get.call(control) : undefined; };
        descriptor.set = function (value) { const control = controlOf(this); if (control && set) set.call(control, value); };
      } else if (typeof given.value === 'function') {
        const method = given.value;
        descriptor.value = function (...args) { const control = controlOf(this); return control ? method.apply(control, args) : undefined; };
        descriptor.writable = true;
      } else {
        continue;
      }
      descriptors[name] = descriptor;
    }
    classMembers.set(Class, descriptors);
    kindMembers.clear();
  }
  const kindMembers = new Map(); // Class -> { descriptors, names }: IVynUIControl's and those of its kinds
  function membersOfKind(Class) {
    let members = kindMembers.get(Class);
    if (!members) {
      const chain = [];
      for (let c = Class; c && c !== UIControl && c !== Function.prototype; c = Object.getPrototypeOf(c))
        chain.unshift(c);
      const descriptors = Object.assign({}, kControlDescriptors);
      for (const c of chain)
        Object.assign(descriptors, classMembers.get(c) || {});
      members = { descriptors, names: Object.keys(descriptors) };
      kindMembers.set(Class, members);
    }
    return members;
  }

  // The members reach a control's element through a prototype put in front of the element's own (one per
  // page, kind of element and kind of control, made when first needed), so that a control becoming ready
  // defines no properties on its element. Detaching puts the element's own prototype back.
  const controlPrototypes = new Map(); // the element's prototype -> kind of control -> the one in front
  const madePrototypes = new WeakSet();
  function putControlPrototype(element, Class) {
    const base = Object.getPrototypeOf(element);
    if (!base || madePrototypes.has(base))
      return null;
    let protos = controlPrototypes.get(base);
    if (!protos)
      controlPrototypes.set(base, (protos = new Map()));
    let proto = protos.get(Class);
    if (!proto) {
      proto = Object.create(base, membersOfKind(Class).descriptors);
      protos.set(Class, proto);
      madePrototypes.add(proto);
    }
    try {
      Object.setPrototypeOf(element, proto);
    } catch (e) {
      return null;
    }
    return base;
  }
  function takeControlPrototype(element, base) {
    const proto = element && base ? Object.getPrototypeOf(element) : null;
    if (proto && madePrototypes.has(proto) && Object.getPrototypeOf(proto) === base)
      Object.setPrototypeOf(element, base);
  }

  // A control starts from the state its prototype gives (kInitialState below); it keeps its own value of
  // a field once it changes one, and makes its bindings and change notices when they are first needed.
  // Its methods are an object of their own, put between the class and its state once made: a class whose
  // base each frame's run makes anew would have the engine shape its prototype anew for every method,
  // while an object of its own takes the shapes such objects took before.
  const kControlMethods = {
    get bindings() { return this.ownBindings || (this.ownBindings = new B.binding.ElementBindings()); },
    set bindings(value) { this.ownBindings = value; },
    get notifier() { return this.ownNotifier || (this.ownNotifier = new B.binding.PropertyNotifier()); },
    set notifier(value) { this.ownNotifier = value; },

    onInit() {
      this.elementPrototype = this.element ? putControlPrototype(this.element, this.constructor) : null;
      if (!this.elementPrototype) {
        const members = membersOfKind(this.constructor);
        this.exposeShared(members.descriptors, members.names);
      }
    },

    onContentReady() {
      const element = this.element;
      if (!element)
        return;
      this.awaitsEvents = true;
      const flags = this.styleFlags || this.readStyleFlags();
      this.styleFlags = null;
      if (flags.notabindex !== true)
        element.tabIndex = 0;
      // No focus rectangle: put off until the control first takes the focus, so that becoming ready
      // writes nothing to the element's style.
      if (element.ownerDocument.activeElement === element)
        this.hideFocusRectangle();
      if (this.persistValue) {
        const key = flags.persistent ? (flags.key !== undefined ? flags.key : this.buildPersistenceKey()) : null;
        if (key) {
          this.persistenceKey = key;
          this.registerPageObject();
          const value = this.getPersistedValue(key);
          if (value !== undefined)
            element.value = value;
        } else {
          this.persistValue = false;
        }
      }
    },

    // What the content-ready step needs of the style, read before any element is changed.
    prepare() {
      const flags = this.readStyleFlags();
      this.styleFlags = flags;
      if (flags.persistent) {
        flags.key = this.buildPersistenceKey();
        this.prefetchPersistedValue(flags.key);
      }
    },
    readStyleFlags() {
      // The visual states' declarations, for the states the control takes until it is ready (a state set
      // after the page changed would have the engine compute its style anew).
      this.readyVisualTexts = this.getVisualStateNames().map((name, index) =>
        (index === 0 ? '' : this.getStyleProperty(name) || ''));
      return { notabindex: this.getBoolStyleProperty('notabindex'),
               persistent: this.persistValue && this.isPersistent() };
    },

    onDocumentReady() {
      this.fireOnInit();
      if (this.element)
        this.bindings.bindElementAttributes(this.element);
      this.readyVisualTexts = null;
    },

    onDetach() {
      if (this.ownBindings)
        this.ownBindings.clear();
      this.releaseCapture();
      if (this.handler && this.element)
        for (const type of this.allEventsAttached ? kAllEvents.concat(kFirstEvents) : kFirstEvents)
          this.element.removeEventListener(type, this.handler);
      this.handler = null;
      this.awaitsEvents = false;
      this.clearKeyboardTarget();
      takeControlPrototype(this.element, this.elementPrototype);
      this.elementPrototype = null;
      super.onDetach();
    },

    saveState() {
      if (!this.persistValue || !this.persistenceKey || !this.element)
        return;
      this.storePersistedValue(this.persistenceKey, this.element.value);
    },

    // Tells bindings and listeners that a property changed.
    notifyChanged(name) {
      if (this.ownNotifier)
        this.ownNotifier.fire(name);
    },

    getVisualStateNames() { return kStateNames; },
    mapVisualState(index) { return index; },
    onVisualStateChanged(previous) {},
    onFocusIn(event) {},
    onFocusOut(event) {},
    onKeyDown(event) {},
    onKeyPress(event) {},
    onKeyUp(event) {},
    onClick(event) {},
    registerEvents() {},

    putDisabled(value) {
      if (value === this.disabled)
        return;
      if (value) {
        this.releaseCapture();
        this.mouseState = MOUSE_NONE;
        this.pressedInside = false;
      }
      this.setVisualState(value ? 1 : 0);
      this.disabled = value;
      this.notifyChanged('disabled');
    },

    // --- events -----------------------------------------------------------------------------------------

    hideFocusRectangle() {
      this.focusRectangleHidden = true;
      this.element.style.outline = 'none';
    },

    // The element's listeners, from the first event on.
    listen() {
      this.awaitsEvents = false;
      const element = this.element;
      if (!element || this.handler)
        return;
      this.handler = (event) => this.onEvent(event);
      for (const type of kFirstEvents)
        element.addEventListener(type, this.handler);
    },

    onEvent(event) {
      if (!this.element)
        return; // detached: a late event does nothing
      if (event.type === 'focusin' && !this.focusRectangleHidden)
        this.hideFocusRectangle();
      if (!this.allEventsAttached) {
        this.allEventsAttached = true;
        for (const type of kAllEvents)
          this.element.addEventListener(type, this.handler);
      }
      if (this.disabled)
        return;
      if (event.type !== 'lostpointercapture' && event.clientX !== undefined)
        this.lastPointer = { x: event.clientX, y: event.clientY };
      switch (event.type) {
      case 'pointermove': this.onMouseMove(event); break;
      case 'pointerleave':
        // The engine also reports a leave when it lets a capture go over the element.
        if (this.isOutside(event))
          this.onMouseLeave(event);
        break;
      case 'pointerdown': this.onMouseDown(event); break;
      case 'pointerup': this.onMouseUp(event); break;
      case 'wheel': this.releaseCapture(); break;
      case 'lostpointercapture': this.onLoseCapture(event); break;
      case 'focusin': this.focused = true; this.onFocusIn(event); break;
      case 'focusout': this.focused = false; this.onFocusOut(event); break;
      case 'keydown': this.onKeyDown(event); break;
      case 'keypress': this.onKeyPress(event); break;
      case 'keyup': this.onKeyUp(event); break;
      }
    },

    isPressHeld(event) {
      return this.keepCaptureWhilePressed && (event.buttons & 1) !== 0 && this.pressedInside;
    },
    // Whether the pointer lies outside the element (the last position seen for events without one).
    isOutside(event) {
      const r = this.element.getBoundingClientRect();
      const p = event && event.type !== 'lostpointercapture' ? { x: event.clientX, y: event.clientY } : this.lastPointer;
      return !p || p.x < r.left || p.x >= r.right || p.y < r.top || p.y >= r.bottom;
    },

    onMouseMove(event) {
      if (this.isPressHeld(event))
        return;
      if (this.captured && this.isOutside(event)) {
        this.releaseCapture();
        this.onMouseLeave(event);
      } else if (this.mouseState === MOUSE_NONE ||
                 (this.mouseState === MOUSE_PRESSED && (event.buttons & 1) === 0)) {
        this.onMouseEnter(event);
      }
    },
    onMouseEnter(event) {
      this.mouseState = MOUSE_HOVER;
      this.setVisualState(2);
    },
    onMouseLeave(event) {
      if (this.mouseState === MOUSE_HOVER || this.mouseState === MOUSE_PRESSED) {
        this.mouseState = MOUSE_NONE;
        this.setVisualState(0);
      }
      if (!this.isPressHeld(event))
        this.releaseCapture();
    },
    onMouseDown(event) {
      if (this.mouseState !== MOUSE_PRESSED) {
        this.mouseState = MOUSE_PRESSED;
        this.setVisualState(3);
      }
      this.takeCapture(event);
      try { this.element.focus({ preventScroll: true }); } catch (e) { }
      this.pressedInside = true;
      if (this.actOnPress) {
        this.pressedButton = kButtonValues[event.button] || 0;
        this.onClick(event);
      }
    },
    onMouseUp(event) {
      if (!this.captured)
        return;
      if (this.keepCaptureWhilePressed && this.isOutside(event)) {
        this.releaseCapture();
        this.onLoseCapture(event);
      } else if (this.mouseState === MOUSE_PRESSED) {
        this.mouseState = MOUSE_HOVER;
        this.setVisualState(2);
      }
      if (this.pressedInside) {
        this.pressedInside = false;
        if (!this.actOnPress && this.element) {
          this.pressedButton = kButtonValues[event.button] || 0;
          this.onClick(event);
        }
      }
    },
    onLoseCapture(event) {
      const element = this.element;
      // The engine lets the capture go after every release; a pointer still over the element stays a hover.
      const over = element && !this.isOutside(event);
      if (this.mouseState === MOUSE_HOVER || this.mouseState === MOUSE_PRESSED) {
        this.mouseState = over ? MOUSE_HOVER : MOUSE_NONE;
        this.setVisualState(over ? 2 : 0);
      }
      this.captured = false;
      this.pressedInside = false;
    },
    takeCapture(event) {
      if (this.captured)
        return;
      try {
        this.element.setPointerCapture(event.pointerId);
        this.pointerId = event.pointerId;
        this.captured = true;
      } catch (e) { }
    },
    releaseCapture() {
      if (!this.captured)
        return;
      this.captured = false;
      try {
        if (this.element && this.element.hasPointerCapture(this.pointerId))
          this.element.releasePointerCapture(this.pointerId);
      } catch (e) { }
    },

    // --- visual states ----------------------------------------------------------------------------------

    setVisualState(index) {
      const names = this.getVisualStateNames();
      index = this.mapVisualState(index);
      if (index === this.visualState || index < 0 || index >= names.length || !this.element)
        return;
      const sets = visualStyleSets(this.element, names, this.readyVisualTexts);
      const from = sets[this.visualState] || [], to = sets[index] || [];
      // The element's style is not touched between states that declare nothing: the engine would make the
      // element a style declaration of its own.
      if (from.length || to.length) {
        const style = this.element.style;
        const kept = new Set(to.map((p) => p[0]));
        for (const [name] of from)
          if (!kept.has(name))
            style[name] = '';
        for (const [name, value] of to)
          style[name] = value;
      }
      this.invalidatePainter();
      const previous = this.visualState;
      this.visualState = index;
      this.onVisualStateChanged(previous);
    },

    // --- the keyboard target ----------------------------------------------------------------------------

    // Keys reach the object's OnKeyDown, OnChar, OnKeyUp before the focused window (answers: 1 handled, 2
    // consumed).
    setKeyboardTarget(target) {
      const h = host();
      this.keyboardToken = h ? h.setKeyboardTarget(target || this) : 0;
    },
    clearKeyboardTarget() {
      const h = host();
      if (this.keyboardToken && h)
        h.clearKeyboardTargetIf(this.keyboardToken);
      this.keyboardToken = 0;
    },
  };

  // The initial state lies on one object between the control's methods and its base's, made at once.
  const kInitialState = {
    visualState: 0, mouseState: MOUSE_NONE, disabled: false, focused: false, captured: false, pointerId: null,
    handler: null, allEventsAttached: false, keepCaptureWhilePressed: false, pressedInside: false,
    actOnPress: false, pressedButton: 0, persistValue: false, awaitsEvents: false, persistenceKey: '', ownBindings: null,
    ownNotifier: null, keyboardToken: 0, lastPointer: null, focusRectangleHidden: false, elementPrototype: null,
    readyVisualTexts: null,
  };
  class UIControl extends B.PainterBehavior {}
  Object.setPrototypeOf(kInitialState, B.PainterBehavior.prototype);
  Object.setPrototypeOf(kControlMethods, kInitialState);
  Object.setPrototypeOf(UIControl.prototype, kControlMethods);

  function isEnterOrSpace(event) { return event.keyCode === 13 || event.keyCode === 32; }
  function getControlFromElement(element) {
    if (!element || typeof element.getControl !== 'function')
      return null;
    return B.behaviorOf(element.getControl()) || null;
  }
  function clickIfPushButton(element) {
    if (!element || element.tagName.toLowerCase() !== 'pushbutton')
      return false;
    const control = getControlFromElement(element);
    if (!control)
      return false;
    control.onClick(null);
    return true;
  }

  B.UIControl = UIControl;
  B.defineKindBase('control', UIControl);
  B.defineKindBase('button', UIControl);
  B.controls = { parseStyleDeclarations, clearVisualStyleCache, visualStyleCache, isEnterOrSpace,
                 getControlFromElement, clickIfPushButton, controlMembers, wakeOnFirstEvent };
});
