// The base of every button behaviour (command, split, menu and icon buttons, menu items, tabs, state and
// colour buttons). It adds to the control base: Enter and Space press the focused button; the behaviour
// event "onButtonClick"; menu entries in flyouts that a press started elsewhere chooses on release; the
// table-cell geometry of palette buttons and the expansion of a command-set button, which opens a row of
// its palette table above its own for the command-set panel; and the drop-down strip of buttons with a
// "menu", from which the menu opens in a flyout.
window.VynBehaviors && window.VynBehaviors.module && window.VynBehaviors.module('47ButtonBase', {
  exports: ['ButtonBase', 'buttons'], kinds: ['button']
}, function () {
  'use strict';
  const B = window.VynBehaviors;
  if (!B || !B.UIControl || !B.painting || B.ButtonBase)
    return;
  const host = B.host;
  const C = B.css;
  const kButtonValues = { 0: 1, 1: 4, 2: 2 };
  const kRightButton = 2;

  function buttons() {
    try { return B.service('buttons'); } catch (e) { return null; }
  }
  function topPageUrl() {
    try { return window.top.location.href; } catch (e) { return window.location.href; }
  }
  // The top page's window object: with its URL it names the page's window to the program.
  function topWindowObject() {
    try { return window.top.vynWindow || null; } catch (e) { return window.vynWindow || null; }
  }
  function parsePoint(text) {
    if (typeof text !== 'string')
      return null;
    const [x, y] = text.split(',').map(Number);
    return isFinite(x) && isFinite(y) ? { x, y } : null;
  }
  // The page's (0, 0) on the screen; null when the program cannot tell.
  function screenOrigin() {
    const s = buttons();
    return s ? parsePoint(s.screenOrigin(topPageUrl(), topWindowObject())) : null;
  }
  function cursorPos() {
    const s = buttons();
    return s ? parsePoint(s.cursorPos()) : null;
  }

  let inFlyout = null; // whether this page lies in a flyout, asked once
  function isPageInFlyout() {
    if (inFlyout === null) {
      const s = buttons();
      inFlyout = !!s && !!s.isInFlyout(topPageUrl(), topWindowObject());
    }
    return inFlyout;
  }

  // The command-set panel of the button's window and the runtime that runs it.
  function commandSetPanel(doc) {
    const docs = [doc];
    try { if (window.top.document !== doc) docs.push(window.top.document); } catch (e) { }
    for (const d of docs) {
      const element = d && d.querySelector('vyn\\:CommandUIContainer[type=commandset]');
      const runtime = element && d.defaultView && d.defaultView.VynBehaviors;
      const behavior = runtime && runtime.behaviorOf(element);
      if (behavior)
        return behavior;
    }
    return null;
  }

  class ButtonBase extends B.UIControl {
    constructor() {
      super();
      this.keyPressed = false;
      this.clicked = false;
      this.buttonClickCookie = -1;
      this.commandSetExpanded = false;
      this.commandSetSegment = 0;
      this.suppressCommand = false;
      // The drop-down part.
      this.noStrip = false;
      this.menuOpen = false;
      this.closingByToggle = false;
      this.flyout = null;
      this.stripUp = false;
      this.strip = null;
      this.stripRect = null;
      this.stripImages = ['', '', '', ''];
      this.ownDropDown = null;
    }

    // What the program's strip and flyout tell the button, made when the button first shows one.
    get dropDown() {
      if (!this.ownDropDown) {
        const self = this;
        this.ownDropDown = {
          OnStripClicked() { self.launch(); },
          // The pointer left the page for the strip: the button is left.
          OnStripEntered() { if (self.mouseState !== 0 && self.element) self.onMouseLeave({ type: 'strip', buttons: 0 }); },
          OnStripDismissed() { self.onStripDismissed(); },
          OnFlyoutClosed() { self.onFlyoutClosed(); },
        };
      }
      return this.ownDropDown;
    }

    onContentReady() {
      super.onContentReady();
      const element = this.element;
      if (!element)
        return;
      // A script's element.click() (and the key release below) acts as a click; the engine's own click
      // after a press and release was already one.
      this.clickListener = (event) => {
        if (event.isTrusted || this.disabled || !this.element)
          return;
        this.pressedButton = 1;
        this.onClick(event);
      };
      element.addEventListener('click', this.clickListener);
      // No context menu: the release of a right-button click reaches the button.
      this.menuListener = (event) => event.preventDefault();
      element.addEventListener('contextmenu', this.menuListener);
      this.invalidatePainter();
    }

    onDetach() {
      if (this.clickListener && this.element)
        this.element.removeEventListener('click', this.clickListener);
      if (this.menuListener && this.element)
        this.element.removeEventListener('contextmenu', this.menuListener);
      this.clickListener = this.menuListener = null;
      this.collapseCommandSet();
      this.destroyStrip();
      if (this.flyout)
        try { this.flyout.close(); } catch (e) { }
      this.flyout = null;
      super.onDetach();
    }

    isInFlyout() { return isPageInFlyout(); }

    // --- keys, focus, mouse -----------------------------------------------------------------------------

    onKeyDown(event) {
      if (!B.controls.isEnterOrSpace(event))
        return;
      event.preventDefault();
      this.setVisualState(3);
      this.keyPressed = true;
    }
    onKeyUp(event) {
      if (!B.controls.isEnterOrSpace(event) || !this.keyPressed)
        return;
      this.setVisualState(0);
      this.keyPressed = false;
      if (this.element)
        this.element.click();
    }
    onFocusOut(event) {
      this.setVisualState(0);
      this.keyPressed = false;
    }
    registerEvents() {
      if (this.buttonClickCookie === -1 && this.element)
        this.buttonClickCookie = this.eventCookies.size + 1;
    }

    // In a flyout the press keeps no capture: the release chooses the entry under the pointer.
    takeCapture(event) {
      if (!this.isInFlyout())
        super.takeCapture(event);
    }
    onMouseMove(event) {
      super.onMouseMove(event);
      if ((event.buttons & 1) && this.isInFlyout() && this.visualState !== 3)
        this.setVisualState(3);
    }
    onMouseUp(event) {
      this.clicked = false;
      super.onMouseUp(event);
      if (!this.clicked && this.isInFlyout() && this.element) {
        this.pressedInside = false;
        this.pressedButton = kButtonValues[event.button] || 0;
        this.mouseState = 1;
        this.setVisualState(2);
        this.onClick(event);
      }
    }
    onMouseEnter(event) {
      const strip = !this.noStrip && this.menuName() && !this.menuOpen;
      // After a grab ends, the engine replays a move at the last point it saw in the page, which may be
      // long gone: a button with a strip is entered only when the pointer truly is over it.
      if (strip && this.isCursorOver() === false)
        return;
      super.onMouseEnter(event);
      if (strip)
        this.showStrip();
    }
    // Whether the program's pointer lies over the button (null when either is unknown).
    isCursorOver() {
      const p = cursorPos(), r = this.getScreenRect();
      return p && r ? p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom : null;
    }
    onMouseLeave(event) {
      const pressedInside = this.pressedInside;
      super.onMouseLeave(event);
      if (this.noStrip || !this.menuName() || this.menuOpen)
        return;
      const p = this.cursorFromEvent(event);
      const strip = this.stripRect;
      if (p && strip && (event.buttons & 1) && pressedInside &&
          (this.stripUp ? p.y <= strip.bottom : p.y >= strip.top)) {
        this.openMenu(); // dragged from the button onto the strip
      } else if (this.strip) {
        let over = false;
        try { over = !!p && this.strip.isOver(p.x, p.y); } catch (e) { }
        if (over)
          this.strip.capture();
        else
          this.destroyStrip();
      }
    }

    // The event's point on the screen (the program's cursor when the page's place is unknown).
    cursorFromEvent(event) {
      const origin = screenOrigin();
      if (!origin || !event || event.clientX === undefined)
        return cursorPos();
      const offset = this.frameOffset();
      return { x: Math.round(origin.x + offset.x + event.clientX), y: Math.round(origin.y + offset.y + event.clientY) };
    }
    // Where this frame's (0, 0) lies in the top page.
    frameOffset() {
      let x = 0, y = 0;
      let view = this.element ? this.element.ownerDocument.defaultView : window;
      while (view && view.frameElement) {
        const r = view.frameElement.getBoundingClientRect();
        x += r.left; y += r.top;
        view = view.frameElement.ownerDocument.defaultView;
      }
      return { x, y };
    }
    // The element's rectangle on the screen; null when it cannot be had.
    getScreenRect() {
      const element = this.element;
      const origin = element && screenOrigin();
      if (!origin)
        return null;
      const r = C.getElementRect(element);
      return { left: Math.round(origin.x + r.left), top: Math.round(origin.y + r.top),
               right: Math.round(origin.x + r.right), bottom: Math.round(origin.y + r.bottom) };
    }

    // --- the click ----------------------------------------------------------------------------------

    onClick(event) { this.buttonClick(event); }

    // Dismisses the flyout it lies in, fires "onButtonClick" and runs the button's command.
    buttonClick(event) {
      this.clicked = true;
      if (this.isInFlyout() && this.shouldDismissFlyout()) {
        const s = buttons();
        if (s)
          try { s.dismissFlyouts(topPageUrl(), topWindowObject()); } catch (e) { B.reportError('dismissing flyouts', e); }
      }
      const button = this.pressedButton === kRightButton ? kRightButton : 1;
      this.registerEvents();
      this.registerEvent('onButtonClick', { button });
      if (!this.suppressCommand)
        this.runCommand(button);
    }

    runCommand(button) {
      const h = host();
      if (!h)
        return;
      const rcommand = button === kRightButton ? this.getStringAttribute('rcommand') : null;
      const command = rcommand || this.getStringAttribute('command');
      const commandSet = this.getStringAttribute('commandSet');
      try {
        if (command)
          h.execCommand(command);
        else if (commandSet)
          h.execCommandSet(commandSet);
      } catch (e) { B.reportError('running the command of a button', e); }
    }

    // --- table geometry ---------------------------------------------------------------------------------

    findEnclosingCell() {
      const element = this.element;
      const body = element && element.ownerDocument.body;
      for (let e = element; e && e !== body; e = e.parentElement)
        if (e.localName === 'td')
          return e;
      return null;
    }
    getCell() { return this.findEnclosingCell(); }
    getCellRow() {
      const cell = this.findEnclosingCell();
      return cell && cell.parentElement && cell.parentElement.localName === 'tr' ? cell.parentElement : null;
    }
    getCellTable() {
      const row = this.getCellRow();
      return row ? row.closest('table') : null;
    }
    // The first child element's box in the element's own coordinates, moved by the offset; null without one.
    getFirstChildRect(offset) {
      const element = this.element;
      const child = element && element.firstElementChild;
      if (!child)
        return null;
      const own = element.getBoundingClientRect(), r = child.getBoundingClientRect();
      const left = Math.round(r.left - own.left) + (offset ? offset.x : 0);
      const top = Math.round(r.top - own.top) + (offset ? offset.y : 0);
      return { left, top, right: left + Math.round(r.width), bottom: top + Math.round(r.height) };
    }
    // The square at the left of the bounds whose side is the left padding (the style's "padding" box, else
    // the element's own padding), at most the bounds' height, centred vertically; null without a padding.
    getIconBox(bounds) {
      let box = this.getStyleBox('padding');
      if (!box && this.element) {
        const left = parseFloat(C.styleOf(this.element).paddingLeft);
        box = isFinite(left) ? { left: Math.round(left) } : null;
      }
      if (!box)
        return null;
      const height = bounds.bottom - bounds.top;
      const side = Math.max(0, Math.min(box.left, height));
      const top = bounds.top + Math.trunc(height / 2) - Math.trunc(side / 2);
      return { left: bounds.left, top, right: bounds.left + side, bottom: top + side };
    }
    // The named style property's image at its own size, aligned left, centred or right (0, 1, 2) in the
    // bounds less the margin, centred vertically.
    drawStyleImage(ctx, property, bounds, update, alignment, margin) {
      const name = this.getStyleProperty(property);
      if (!name)
        return false;
      const m = margin || 0;
      const rect = { left: bounds.left + m, top: bounds.top, right: bounds.right - m, bottom: bounds.bottom };
      return this.paintIconAligned(ctx, name, update, rect, alignment, 1);
    }

    // --- command-set expansion ----------------------------------------------------------------------------

    // Opens a row above the button's row in its palette table, one cell 4 columns wide, and shows the
    // command-set panel there. True when expanded (also when it already was).
    expandCommandSet() {
      if (this.commandSetExpanded)
        return true;
      const element = this.element;
      const panel = element && commandSetPanel(element.ownerDocument);
      if (!panel)
        return false;
      if (panel.hostingButton && panel.hostingButton !== this)
        panel.hostingButton.collapseCommandSet();
      const row = this.getCellRow(), table = this.getCellTable();
      const cell = this.findEnclosingCell();
      if (!row || !table || !cell)
        return false;
      const index = row.rowIndex;
      let newCell;
      try {
        const newRow = table.insertRow(index);
        newRow.className = 'palette-command-set-row';
        newCell = newRow.insertCell(-1);
        newCell.colSpan = 4;
        newCell.className = 'palette-command-set-cell';
      } catch (e) {
        B.reportError('expanding a command set', e);
        return false;
      }
      panel.MoveTo(newCell);
      panel.hostingButton = this;
      if (this.commandSetSegment === 0) {
        const count = row.cells.length;
        this.commandSetSegment = cell.cellIndex === 0 ? 1 : cell.cellIndex === count - 1 ? 3 : 2;
      }
      const e = this.expansion;
      e.top = 2;
      if (this.commandSetSegment === 1) {
        e.right = 2;
      } else {
        e.left = 2;
        if (this.commandSetSegment !== 3)
          e.right = 2;
      }
      this.invalidatePainterInfo();
      element.style.position = 'relative';
      element.style.zIndex = '1';
      this.commandSetExpanded = true;
      return true;
    }

    collapseCommandSet() {
      if (!this.commandSetExpanded)
        return;
      const element = this.element;
      const panel = element && commandSetPanel(element.ownerDocument);
      if (panel && panel.hostingButton === this) {
        panel.RestorePosition();
        panel.hostingButton = null;
      }
      const row = this.getCellRow(), table = this.getCellTable();
      if (row && table && row.rowIndex > 0)
        table.deleteRow(row.rowIndex - 1);
      const e = this.expansion;
      e.left = e.top = e.right = 0;
      this.invalidatePainterInfo();
      if (element) {
        element.style.position = '';
        element.style.zIndex = '';
      }
      this.commandSetExpanded = false;
    }

    // --- the drop-down strip and the menu -----------------------------------------------------------------

    menuName() { return this.getStringAttribute('menu') || this.getStyleProperty('menu'); }

    lengthStyle(name, fallback) {
      const text = this.getStyleProperty(name);
      if (text === null)
        return fallback;
      const value = C.parseCssLength(this.element, C.getElementFontInfo(this.element), text, false);
      return value === null ? fallback : value;
    }

    // Where the strip goes; a class may move it (tabs inset it by their padding).
    adjustStrip(place) { return place; }

    // Creates the strip (hidden) when there is none, and places it beside the button.
    showStrip() {
      const rect = this.getScreenRect();
      if (!rect)
        return false;
      const height = this.lengthStyle('dropdownHeight', 15);
      const padding = this.lengthStyle('dropdownPadding', 0);
      const dir = (this.getStyleProperty('dropdownDir') || '').toLowerCase();
      if (dir === 'up')
        this.stripUp = true;
      else if (dir === 'down')
        this.stripUp = false;
      const place = this.adjustStrip({ x: rect.left + padding, y: this.stripUp ? rect.top - height : rect.bottom,
                                       width: rect.right - rect.left - 2 * padding, height });
      const names = ['dropdownBackImage', 'dropdownBackImageHighlight', 'dropdownBackImageLaunched', 'dropdownIcon']
        .map((name) => this.getStyleProperty(name));
      if (names.every((name) => name))
        this.stripImages = names;
      const s = buttons();
      if (!s)
        return false;
      const strip = this.strip || s.createStrip(topPageUrl(), topWindowObject(), this.dropDown);
      if (!strip)
        return false;
      const images = this.stripImages;
      if (!strip.place(place.x, place.y, place.width, place.height, images[0], images[1], images[2], images[3])) {
        if (strip !== this.strip)
          try { strip.destroy(); } catch (e) { }
        return false;
      }
      this.stripRect = { left: place.x, top: place.y, right: place.x + place.width, bottom: place.y + place.height };
      this.strip = strip;
      return true;
    }

    destroyStrip() {
      const strip = this.strip;
      this.strip = null;
      if (strip) {
        try { strip.destroy(); } catch (e) { }
        this.invalidatePainter();
      }
    }
    onStripDismissed() {
      this.strip = null;
      this.invalidatePainter();
    }

    // The strip was clicked: opens the menu, or closes the open one.
    launch() {
      if (!this.menuOpen) {
        this.openMenu();
      } else if (this.flyout) {
        this.closingByToggle = true;
        try { this.flyout.close(); } catch (e) { }
      }
    }

    openMenu() {
      if (!this.strip && !this.showStrip())
        return;
      const name = this.menuName();
      const rect = this.getScreenRect();
      const strip = this.stripRect;
      if (!name || !rect || !strip)
        return;
      const anchor = { left: strip.left, right: strip.right, top: Math.min(strip.top, rect.top),
                       bottom: Math.max(strip.bottom, rect.bottom) };
      this.strip.setState(2);
      const s = buttons();
      this.flyout = s ? s.openMenu(topPageUrl(), topWindowObject(), name, anchor.left, anchor.top, anchor.right, anchor.bottom,
                                   this.stripUp ? 3 : 1, this.dropDown) : null;
      this.menuOpen = true;
      this.invalidatePainter();
    }

    onFlyoutClosed() {
      this.menuOpen = false;
      const toggled = this.closingByToggle;
      this.closingByToggle = false;
      if (this.strip) {
        if (toggled || this.isCursorOver() === true)
          this.strip.setState(0);
        else
          this.destroyStrip();
      }
      this.flyout = null;
      this.invalidatePainter();
    }

    // Whether the strip window is shown (and not going).
    hasStrip() { return !!this.strip; }
  }

  B.controls.controlMembers(ButtonBase, {
    __vynExpandCommandSet() { return this.expandCommandSet(); },
    __vynCollapseCommandSet() { this.collapseCommandSet(); },
  });
  B.ButtonBase = ButtonBase;
  B.defineKindBase('button', ButtonBase);
  B.buttons = { host: buttons, topPageUrl, topWindowObject, screenOrigin, cursorPos, isPageInFlyout, commandSetPanel };
});
