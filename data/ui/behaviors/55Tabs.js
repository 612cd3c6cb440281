// Tabs: an element with "TabContainer" remembers which tab is active ("activeTab", the tab element's id
// or name); "TabButton" elements inside it make themselves the active tab when pressed. The container
// sets the tabs' "active", sends change notices (bound values follow) and fires "onTabChange". A tab of a
// view panel ("top", "front", "right") registers with the panel of its window.
window.VynBehaviors && window.VynBehaviors.module && window.VynBehaviors.module('55Tabs', {
  exports: ['tabs'], names: ['TabButton', 'TabContainer']
}, function () {
  'use strict';
  const B = window.VynBehaviors;
  if (!B || !B.binding || !B.commandButtons || B.tabs)
    return;
  const ButtonBehavior = B.commandButtons.CommandButtonBehavior;
  const kViewTabs = { top: 0, front: 1, right: 2 };
  const kNoExpansion = { left: 0, top: 0, right: 0, bottom: 0 };

  class TabButton extends ButtonBehavior {
    constructor() {
      super();
      this.actOnPress = true; // a tab acts on the press
      this.expansion = Object.assign({}, kNoExpansion);
    }

    onContentReady() {
      this.registerWithViewPanel();
      super.onContentReady();
      this.invalidatePainter();
    }
    registerWithViewPanel() {
      const element = this.element;
      const kind = element && element.id ? kViewTabs[element.id.toLowerCase()] : undefined;
      if (kind === undefined || !this.getStringAttribute('textid') || !this.getStringAttribute('reversetextid'))
        return;
      try {
        const windowObject = window.vynWindow;
        const panel = windowObject ? windowObject.viewPanel : null;
        const s = panel ? B.service('pageControls') : null;
        if (s)
          s.registerViewTab(panel, kind, element);
      } catch (e) { /* any failing step skips the registration */ }
    }

    putActive(value) {
      value = !!value;
      if (value === this.active)
        return;
      this.active = value;
      if (this.element)
        this.element.classList.toggle('active', value);
      this.notifyChanged('active');
      if (this.getBoolStyleProperty('expandOnActive') === true && this.element) {
        const style = this.getRuntimeStyle();
        style.position = value ? 'relative' : '';
        style.zIndex = value ? '100' : '';
        const box = value ? this.getStyleBox('expandPadding') : null;
        this.expansion = box ? { left: box.left, top: box.top, right: box.right, bottom: box.bottom }
                             : Object.assign({}, kNoExpansion);
        this.invalidatePainterInfo();
      }
      this.invalidatePainter();
    }

    draw(ctx, bounds, update) {
      this.paintStyleImage(ctx, this.active ? 'activeBackImage' : 'backImage', 'backImagePadding', bounds, update);
    }

    // The drop-down strip lies within the tab's drawn face: inset by its back image's padding box.
    adjustStrip(place) {
      const box = this.getStyleBox('backImagePadding');
      if (!box)
        return place;
      return { x: place.x + box.left, y: this.stripUp ? place.y + box.top : place.y - box.bottom,
               width: place.width - box.left - box.right, height: place.height };
    }

    onClick(event) {
      super.onClick(event);
      const element = this.element;
      const id = element ? element.id : '';
      if (!id)
        return;
      const body = element.ownerDocument.body;
      for (let p = element.parentElement; p && p !== body; p = p.parentElement) {
        if (!('activeTab' in p))
          continue;
        const current = p.activeTab;
        if (typeof current === 'string' && current.length && current.toLowerCase() === id.toLowerCase()) {
          if (this.getBoolStyleProperty('autodeactivate') === true)
            p.activeTab = null;
        } else {
          p.activeTab = id;
        }
        return;
      }
    }
  }

  const isNone = (v) => v === null || v === undefined || v === '';

  class TabContainer extends B.ElementBehavior {
    constructor() {
      super();
      this.activeTab = null;
      this.previousActiveTab = null;
      this.initialActiveTab = null;
      this.bindings = new B.binding.ElementBindings();
      this.notifier = new B.binding.PropertyNotifier();
    }
    onInit() {
      const self = this;
      this.expose({
        get activeTab() { return self.activeTab; },
        set activeTab(value) { self.putActiveTab(value); },
        get previousActiveTab() { return self.previousActiveTab; },
        __vynNotify: this.notifier,
      });
    }
    onLoad(bag) {
      let initial = bag.Read('activeTab');
      if (initial === undefined)
        initial = bag.Read('activetab');
      if (typeof initial === 'string' && initial.length)
        this.initialActiveTab = initial;
    }
    onDocumentReady() {
      if (this.activeTab === null && this.initialActiveTab)
        this.putActiveTab(this.initialActiveTab);
      if (this.element)
        this.bindings.bindElementAttributes(this.element);
    }
    onDetach() { this.bindings.clear(); }

    // The first element inside the container whose id or name is the name.
    findTab(name) {
      if (isNone(name) || !this.element)
        return null;
      for (const element of this.element.getElementsByTagName('*'))
        if (element.id === name || element.getAttribute('name') === name)
          return element;
      return null;
    }
    setTabActive(name, value) {
      const tab = this.findTab(name);
      if (tab && 'active' in tab)
        tab.active = value;
    }
    putActiveTab(value) {
      const next = isNone(value) ? (value === '' ? '' : null) : String(value);
      if ((isNone(next) && isNone(this.activeTab)) || next === this.activeTab)
        return;
      this.previousActiveTab = this.activeTab;
      this.activeTab = next;
      this.setTabActive(this.previousActiveTab, false);
      this.setTabActive(this.activeTab, true);
      this.notifier.fire('activeTab');
      this.notifier.fire('previousActiveTab');
      this.registerEvent('onTabChange', {});
    }
  }

  B.define('TabButton', TabButton);
  B.define('TabContainer', TabContainer);
  B.tabs = { TabButton, TabContainer };
});
