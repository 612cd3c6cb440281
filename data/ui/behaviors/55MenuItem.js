// Rows of menus (pages shown in flyouts): "MenuItem" runs its command like any button and may carry a
// tick ("checked"; "autocheck" toggles it on every click); "SubMenuItem" opens a further menu beside
// itself on a click, a press, a pointer resting on it for the desktop's menu delay, the pointer leaving
// it to the right with the button held, or the pointer moving steadily toward the submenu.
window.VynBehaviors && window.VynBehaviors.module && window.VynBehaviors.module('55MenuItem', {
  exports: ['menuItems'], names: ['MenuItem', 'SubMenuItem']
}, function () {
  'use strict';
  const B = window.VynBehaviors;
  if (!B || !B.ButtonBase || B.menuItems)
    return;

  class MenuItemBehavior extends B.ButtonBase {
    constructor() {
      super();
      this.checked = false;
    }
    onInit() {
      super.onInit();
      const self = this;
      this.expose({
        get checked() { return self.checked; },
        set checked(value) { self.putChecked(!!value); },
      });
    }
    putChecked(value) {
      if (value === this.checked)
        return;
      this.checked = value;
      this.invalidatePainter();
      this.notifyChanged('checked');
    }
    // The tick square: the left padding at most the row's height, at the left, centred vertically.
    tickBox(bounds) { return this.getIconBox(bounds); }
    draw(ctx, bounds, update) {
      this.paintStyleImage(ctx, 'backImage', 'backImagePadding', bounds, update);
      if (!this.checked)
        return;
      const box = this.tickBox(bounds);
      if (box && box.right > box.left)
        this.paintStyleIcon(ctx, 'checkIcon', 'iconPadding', box, update);
    }
    onClick(event) {
      super.onClick(event);
      if (this.getBoolStyleProperty('autocheck') === true && this.element)
        this.element.checked = !this.checked; // through the scripting face: the notice goes out
    }
  }

  class SubMenuItemBehavior extends B.ButtonBase {
    constructor() {
      super();
      this.noStrip = true;
      this.subMenuOpen = false;
      this.trail = [];
      this.hoverTimer = new B.CallbackTimer(() => this.openSubMenu());
    }
    onInit() {
      super.onInit();
      const self = this;
      this.subMenuOwner = { OnFlyoutClosed() { self.subMenuOpen = false; self.subMenu = null; } };
    }
    onDetach() {
      this.hoverTimer.stop();
      super.onDetach();
    }
    draw(ctx, bounds, update) {
      this.paintStyleImage(ctx, 'backImage', 'backImagePadding', bounds, update);
      this.drawStyleImage(ctx, 'subMenuIcon', bounds, update, 2, 0);
    }

    openSubMenu() {
      if (this.subMenuOpen)
        return;
      this.hoverTimer.stop();
      const name = this.menuName();
      if (!name)
        return;
      const rect = this.getScreenRect();
      const s = B.buttons.host();
      if (!rect || !s)
        return;
      try { this.element.focus({ preventScroll: true }); } catch (e) { }
      this.subMenuOpen = true;
      this.subMenu = s.openMenu(B.buttons.topPageUrl(), B.buttons.topWindowObject(), name, rect.left, rect.top, rect.right, rect.bottom, 6,
                                this.subMenuOwner);
    }

    onClick(event) {
      super.onClick(event);
      this.openSubMenu();
    }
    onMouseDown(event) {
      super.onMouseDown(event);
      this.openSubMenu();
    }
    onMouseEnter(event) {
      super.onMouseEnter(event);
      this.trail = [];
      if (!this.subMenuOpen) {
        const s = B.buttons.host();
        let delay = 225;
        try { if (s) delay = Number(s.menuShowDelay()); } catch (e) { }
        this.hoverTimer.start(delay, false);
      }
    }
    onMouseLeave(event) {
      super.onMouseLeave(event);
      this.trail = [];
      this.hoverTimer.stop();
      if (!(event.buttons & 1) || !this.element)
        return;
      const rect = this.element.getBoundingClientRect();
      if (event.clientX >= rect.right)
        this.openSubMenu();
    }
    onMouseMove(event) {
      super.onMouseMove(event);
      if (!this.element)
        return;
      const p = this.cursorFromEvent(event);
      if (p)
        this.followPointer(p);
    }
    // The last five pointer positions; a steady move to the right (x never going back, more right than
    // up or down) opens the submenu.
    followPointer(p) {
      this.trail.push(p);
      if (this.trail.length > 5)
        this.trail.shift();
      if (this.trail.length < 5)
        return;
      for (let i = 1; i < 5; ++i)
        if (this.trail[i].x < this.trail[i - 1].x)
          return;
      const dx = this.trail[4].x - this.trail[0].x, dy = this.trail[4].y - this.trail[0].y;
      if (dx > 3 && Math.abs(dy) < Math.trunc((2 * dx) / 3))
        this.openSubMenu();
    }
  }

  B.define('MenuItem', MenuItemBehavior);
  B.define('SubMenuItem', SubMenuItemBehavior);
  B.menuItems = { MenuItemBehavior, SubMenuItemBehavior };
});
