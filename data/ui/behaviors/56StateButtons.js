// Buttons that hold a value pages bind to settings: "StateButton" is on or off (check boxes and toggles;
// while on, it shows the "on" variants of its visual states), "ColorButton" shows a colour 0xRRGGBB and
// lets the user pick another in the colour dialog.
window.VynBehaviors && window.VynBehaviors.module && window.VynBehaviors.module('56StateButtons', {
  exports: ['stateButtons'], names: ['StateButton', 'ColorButton']
}, function () {
  'use strict';
  const B = window.VynBehaviors;
  if (!B || !B.commandButtons || !B.painting || B.stateButtons)
    return;
  const ButtonBehavior = B.commandButtons.CommandButtonBehavior;
  const kStateNames = ['normal', 'disabled', 'mouseover', 'mousedown', 'on', 'disabled_on', 'mouseover_on',
                       'mousedown_on'];

  class StateButton extends ButtonBehavior {
    constructor() { super(); this.value = false; }
    onContentReady() {
      super.onContentReady();
      this.invalidatePainter();
    }
    getVisualStateNames() { return kStateNames; }
    mapVisualState(index) {
      if (this.value && index >= 0 && index <= 3)
        return index + 4;
      if (!this.value && index >= 4 && index <= 7)
        return index - 4;
      return index;
    }
    putValue(value) {
      if (value === this.value)
        return;
      this.value = value;
      this.setVisualState(this.visualState);
      this.invalidatePainter();
      this.notifyChanged('Value');
    }
    draw(ctx, bounds, update) {
      this.paintStyleImage(ctx, 'backImage', 'backImagePadding', bounds, update);
      // The icon square: as wide as the left padding, at most the height, at the left edge, centred.
      const padding = this.getPaddingBox();
      if (!padding)
        return;
      const h = bounds.bottom - bounds.top;
      const side = Math.min(padding.left, h);
      const top = bounds.top + Math.trunc(h / 2) - Math.trunc(side / 2);
      const square = { left: bounds.left, top, right: bounds.left + side, bottom: top + side };
      this.paintStyleIcon(ctx, 'icon', 'iconPadding', square, B.painting.intersect(square, update));
    }
    onClick(event) {
      if (this.getBoolStyleProperty('noautotoggle') !== true)
        this.putValue(!this.value);
      super.onClick(event);
    }
  }

  function cssColor(value) {
    return '#' + (value & 0xFFFFFF).toString(16).padStart(6, '0');
  }

  class ColorButton extends ButtonBehavior {
    constructor() { super(); this.value = 0; }
    onContentReady() {
      super.onContentReady();
      this.invalidatePainter();
    }
    putValue(v) {
      // Bits above the colour are dropped.
      const value = (Number(v) >>> 0) & 0xFFFFFF;
      if (value === this.value)
        return;
      this.value = value;
      this.invalidatePainter();
      this.notifyChanged('Value');
    }
    draw(ctx, bounds, update) { this.fillPainted(ctx, cssColor(this.value), B.painting.intersect(bounds, update)); }
    onClick(event) {
      super.onClick(event);
      const s = B.service('pageControls');
      let chosen = null;
      try { chosen = s ? s.showColorDialog(this.value) : null; } catch (e) { B.reportError('the colour dialog', e); }
      if (chosen !== null && chosen !== undefined)
        this.putValue(chosen);
    }
  }

  B.controls.controlMembers(StateButton, {
    get Value() { return this.value; },
    set Value(v) { this.putValue(!!v); },
  });
  B.controls.controlMembers(ColorButton, {
    get Value() { return this.value; },
    set Value(v) { this.putValue(v); },
  });
  B.define('StateButton', StateButton);
  B.define('ColorButton', ColorButton);
  B.stateButtons = { StateButton, ColorButton, kStateNames };
});
