// The text behaviours: interface texts come from the strings table by their text id, in the current
// language, and come again whenever the language changes. "StringTableText" fills its element, "Title"
// the caption of the dialog that shows the page, "Option" one entry of a select list, and "UnitsLabel"
// shows the name of the document's unit system. Texts are always set as text, never as markup.
window.VynBehaviors && window.VynBehaviors.module && window.VynBehaviors.module('45TextBehaviors', {
  exports: ['texts'], names: ['StringTableText', 'Title', 'Option', 'UnitsLabel']
}, function () {
  'use strict';
  const B = window.VynBehaviors;
  if (!B || B.texts)
    return;

  function service() {
    try {
      return B.service('texts');
    } catch (e) {
      return null;
    }
  }

  // The texts the elements of a pass show come in one call as their content-ready steps begin (the ids
  // named in their prepare steps), and they join the strings table in one call once the steps are done,
  // which the page does not wait for, each under a token of the page's own; those that leave together
  // leave it in one call.
  const wanted = []; // the ids of the texts about to become ready
  let fetched = null; // id -> text, while the steps that asked for them run
  function fetchWanted(s) {
    const ids = wanted.splice(0);
    let texts = null;
    try { texts = JSON.parse(s.texts(...ids)); } catch (e) { return; }
    if (!Array.isArray(texts) || texts.length !== ids.length)
      return;
    fetched = new Map();
    ids.forEach((id, i) => fetched.set(id, typeof texts[i] === 'string' ? texts[i] : ''));
    B.afterSteps(() => { fetched = null; });
  }

  // The text of the id in the current language; the strings table answers "" for an id it does not hold.
  function lookUp(id) {
    if (!id)
      return '';
    try {
      const s = service();
      if (!s)
        return '';
      if (!(fetched && fetched.has(id)) && wanted.includes(id))
        fetchWanted(s);
      if (fetched && fetched.has(id))
        return fetched.get(id);
      const text = s.text(id);
      return typeof text === 'string' ? text : '';
    } catch (e) {
      return '';
    }
  }

  const kElementText = 0, kCaption = 1, kListEntry = 2;

  // Registers the behaviour with the strings table: its ReapplyText runs after every language switch.
  const joining = []; // { behavior, kind } waiting to join the table
  function register(behavior, kind) {
    if (behavior.textToken || joining.some((j) => j.behavior === behavior))
      return;
    if (joining.push({ behavior, kind }) === 1)
      B.afterSteps(registerJoining);
  }
  function registerJoining() {
    const waiting = joining.splice(0).filter((j) => j.behavior.element);
    const s = waiting.length ? service() : null;
    if (!s)
      return;
    const entries = [], pages = [];
    for (const { behavior, kind } of waiting) {
      behavior.textToken = B.pageToken();
      entries.push(behavior.textToken + ',' + kind);
      pages.push({ ReapplyText() { if (behavior.element) behavior.applyText(); return 0; } });
    }
    try { B.post(s, 'registerTexts', entries.join(' '), ...pages); } catch (e) { B.reportError('registering a text', e); }
  }
  const leaving = []; // the tokens of texts that left
  function unregister(behavior) {
    const waiting = joining.findIndex((j) => j.behavior === behavior);
    if (waiting >= 0)
      joining.splice(waiting, 1);
    else if (behavior.textToken && leaving.push(behavior.textToken) === 1)
      B.afterSteps(() => {
        const tokens = leaving.splice(0);
        const s = tokens.length ? service() : null;
        if (s)
          try { B.post(s, 'unregister', ...tokens); } catch (e) { }
      });
    behavior.textToken = '';
  }

  class TextBehavior extends B.ElementBehavior {
    constructor() { super(); this.textid = ''; this.textToken = ''; }
    onLoad(bag) {
      const id = bag.Read('textid');
      if (typeof id === 'string')
        this.textid = id;
    }
    onDetach() { unregister(this); }
  }

  class StringTableText extends TextBehavior {
    onInit() {
      const self = this;
      this.expose({
        get textid() { return self.textid; },
        set textid(value) {
          // An empty id changes nothing.
          if (value === null || value === undefined || String(value).length === 0)
            return;
          self.textid = String(value);
          self.applyText();
        },
      });
    }
    // The text is asked for with those of the pass's other texts.
    prepare() {
      if (this.textid)
        wanted.push(this.textid);
    }
    onContentReady() {
      register(this, kElementText);
      this.applyText();
    }
    applyText() {
      if (this.element)
        this.element.textContent = lookUp(this.textid);
    }
  }

  class Title extends TextBehavior {
    onLoad(bag) {
      super.onLoad(bag);
      register(this, kCaption);
      this.applyText();
    }
    applyText() {
      const s = this.textid ? service() : null;
      const windowObject = window.vynWindow;
      if (s && windowObject)
        try { s.setDialogCaption(windowObject, lookUp(this.textid)); } catch (e) { }
    }
  }

  // The entry is a new "option" of the nearest enclosing select list, at the list's length when the
  // behaviour loaded. An "option" element with the behaviour (the way a page writes it, since the HTML
  // parser keeps nothing else inside a select) is its own entry.
  class Option extends TextBehavior {
    constructor() { super(); this.value = ''; this.index = -1; this.list = null; }
    onLoad(bag) {
      super.onLoad(bag);
      const value = bag.Read('value');
      if (typeof value === 'string')
        this.value = value;
      const element = this.element;
      let list = element ? element.parentElement : null;
      while (list && list.localName !== 'select')
        list = list.parentElement;
      if (!list)
        return;
      this.list = list;
      let entry;
      if (element.localName === 'option') {
        entry = element;
        this.index = Array.prototype.indexOf.call(list.options, element);
      } else {
        this.index = list.options.length;
        entry = element.ownerDocument.createElement('option');
        list.add(entry, this.index);
      }
      entry.value = this.value;
      this.applyText();
      register(this, kListEntry);
    }
    applyText() {
      const list = this.list;
      if (!list || this.index < 0 || this.index >= list.options.length)
        return;
      list.options[this.index].text = lookUp(this.textid);
    }
  }

  // Every live units label is known to the program in the order it became live; a change of the
  // document's units (or of the language) applies the new label to each.
  class UnitsLabel extends B.ElementBehavior {
    constructor() { super(); this.unitsToken = 0; }
    onInit() {
      const s = service();
      const self = this;
      if (s)
        try {
          this.unitsToken = s.registerUnitsLabel({ ApplyLabel(label) { self.applyLabel(label); return 0; } }) || 0;
        } catch (e) { B.reportError('registering a units label', e); }
    }
    onContentReady() {
      const s = service();
      let label = '';
      try { label = s ? String(s.unitLabel() || '') : ''; } catch (e) { }
      this.applyLabel(label);
    }
    applyLabel(label) {
      const element = this.element;
      if (!element)
        return;
      label = label === null || label === undefined ? '' : String(label);
      element.textContent = label;
      element.style.display = label.length ? 'inline' : 'none';
    }
    onDetach() {
      const s = this.unitsToken ? service() : null;
      if (s)
        try { s.unregisterUnitsLabel(this.unitsToken); } catch (e) { }
      this.unitsToken = 0;
    }
  }

  B.define('StringTableText', StringTableText);
  B.define('Title', Title);
  B.define('Option', Option);
  B.define('UnitsLabel', UnitsLabel);
  B.texts = { lookUp };
});
