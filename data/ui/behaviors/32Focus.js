// Focus behaviours that keep keys with the page: "FocusNotify" tells the program that a text field is
// being edited while its element has the focus (the shortcut keys then leave typing alone);
// "SelectControl" makes a select list the keyboard target while it has the focus (Escape gives the focus
// back to the main window; the paging, Home, End and arrow keys stay with the list) and makes its value
// bindable and, on command pages, persistent like the other controls' values.
window.VynBehaviors && window.VynBehaviors.module && window.VynBehaviors.module('32Focus', {
  exports: ['focusBehaviors'], names: ['FocusNotify', 'SelectControl']
}, function () {
  'use strict';
  const B = window.VynBehaviors;
  if (!B || !B.binding || B.focusBehaviors)
    return;
  const host = B.host;

  const kEscape = 27;
  const kListKeys = [33, 34, 35, 36, 38, 40]; // Page Up, Page Down, End, Home, Up, Down
  const kConsumed = 2;

  class FocusNotify extends B.ElementBehavior {
    constructor() { super(); this.hasFocus = false; this.sink = null; }
    onContentReady() {
      const element = this.element;
      if (!element)
        return;
      this.releaseSink();
      this.sink = (event) => this.onEvent(event);
      element.addEventListener('focus', this.sink);
      element.addEventListener('blur', this.sink);
      // The engine tells the element nothing when the keyboard leaves the page for another window.
      this.pageBlur = () => { if (this.hasFocus) this.setFocused(false); };
      element.ownerDocument.defaultView.addEventListener('blur', this.pageBlur);
    }
    releaseSink() {
      if (this.sink && this.element) {
        this.element.removeEventListener('focus', this.sink);
        this.element.removeEventListener('blur', this.sink);
        this.element.ownerDocument.defaultView.removeEventListener('blur', this.pageBlur);
      }
      this.sink = null;
    }
    onEvent(event) {
      const type = String(event && event.type || '').toLowerCase();
      if (type === 'focus')
        this.setFocused(true);
      else if (type === 'blur')
        this.setFocused(false);
    }
    setFocused(focused) {
      this.hasFocus = focused;
      const h = host();
      if (h)
        try { h.setTextFieldFocused(focused); } catch (e) { }
    }
    onDetach() {
      if (this.hasFocus)
        this.setFocused(false);
      this.releaseSink();
    }
  }

  class SelectControl extends B.ElementBehavior {
    constructor() {
      super();
      this.hasFocus = false;
      this.sink = null;
      this.keyboardToken = 0;
      this.value = undefined;
      this.persistenceKey = '';
      this.persisting = false;
      this.bindings = new B.binding.ElementBindings();
      this.notifier = new B.binding.PropertyNotifier();
    }
    onInit() { this.expose({ __vynNotify: this.notifier }); }
    prepare() {
      this.persistent = this.isPersistent();
      if (this.persistent)
        this.prefetchPersistedValue(this.buildPersistenceKey());
    }

    onContentReady() {
      const element = this.element;
      if (!element)
        return;
      this.sink = (event) => this.onEvent(event);
      element.addEventListener('focusin', this.sink);
      element.addEventListener('focusout', this.sink);
      // The keyboard leaving the page for another window is a focus loss too.
      this.pageBlur = () => { if (this.hasFocus) this.onEvent({ type: 'focusout' }); };
      element.ownerDocument.defaultView.addEventListener('blur', this.pageBlur);
      if (this.persistent === undefined)
        this.persistent = this.isPersistent();
      const key = this.persistent ? this.buildPersistenceKey() : null;
      if (key) {
        this.persistenceKey = key;
        this.persisting = true;
        this.registerPageObject();
      }
    }
    onDocumentReady() {
      const element = this.element;
      if (!element)
        return;
      const stored = this.persisting ? this.getPersistedValue(this.persistenceKey) : undefined;
      if (stored !== undefined && stored !== null) {
        element.value = stored;
        this.value = stored;
      } else {
        this.value = element.value;
      }
      this.changeSink = () => this.onValueChanged();
      element.addEventListener('change', this.changeSink);
      this.fireOnInit();
      this.bindings.bindElementAttributes(element);
    }
    onValueChanged() {
      if (!this.element)
        return;
      this.value = this.element.value;
      this.fireUIEvent();
      this.notifier.fire('value');
    }
    saveState() {
      if (this.persisting && this.persistenceKey && this.value !== undefined && this.value !== null &&
          String(this.value).length)
        this.storePersistedValue(this.persistenceKey, this.value);
    }
    onEvent(event) {
      const type = String(event && event.type || '').toLowerCase();
      if (type === 'focusin') {
        const h = host();
        const self = this;
        const target = { OnKeyDown(code) { return self.onKeyDown(Number(code)); } };
        try { this.keyboardToken = h ? h.setKeyboardTarget(target) : 0; } catch (e) { }
        this.hasFocus = true;
      } else if (type === 'focusout') {
        this.clearTarget();
        this.hasFocus = false;
      }
    }
    clearTarget() {
      const h = host();
      if (this.keyboardToken && h)
        try { h.clearKeyboardTargetIf(this.keyboardToken); } catch (e) { }
      this.keyboardToken = 0;
    }
    onKeyDown(code) {
      if (code === kEscape) {
        const s = B.service('pageControls');
        if (s)
          s.focusMainWindow();
        return kConsumed;
      }
      return kListKeys.includes(code) ? kConsumed : 0;
    }
    onDetach() {
      if (this.hasFocus)
        this.clearTarget();
      this.hasFocus = false;
      this.bindings.clear();
      if (this.element) {
        if (this.sink) {
          this.element.removeEventListener('focusin', this.sink);
          this.element.removeEventListener('focusout', this.sink);
        }
        if (this.changeSink)
          this.element.removeEventListener('change', this.changeSink);
        if (this.pageBlur)
          this.element.ownerDocument.defaultView.removeEventListener('blur', this.pageBlur);
      }
    }
  }

  B.define('FocusNotify', FocusNotify);
  B.define('SelectControl', SelectControl);
  B.focusBehaviors = { kListKeys };
});
