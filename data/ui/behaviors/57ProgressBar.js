// "ProgressBar": a percentage shown as a bar, "backImage" the empty bar and "foregroundImage" its filled
// part (at least 5 pixels, and 3 pixels short of the right end at most). Values above 100 are kept.
window.VynBehaviors && window.VynBehaviors.module && window.VynBehaviors.module('57ProgressBar', {
  exports: ['progressBar'], names: ['ProgressBar']
}, function () {
  'use strict';
  const B = window.VynBehaviors;
  if (!B || !B.UIControl || !B.painting || B.progressBar)
    return;

  // A value as an unsigned 32-bit integer the way the automation conversion reads one (numbers and
  // numeric texts, rounded half to even); null when it does not convert.
  function toUnsigned(v) {
    if (typeof v === 'boolean')
      v = v ? -1 : 0;
    let n;
    if (typeof v === 'number')
      n = v;
    else if (typeof v === 'string' && /^\s*[+-]?(\d+\.?\d*|\.\d+)([eE][+-]?\d+)?\s*$/.test(v))
      n = parseFloat(v);
    else
      return null;
    n = B.css.roundEven(n);
    return isFinite(n) && n >= 0 && n <= 0xFFFFFFFF ? n : null;
  }

  class ProgressBar extends B.UIControl {
    constructor() { super(); this.percent = 0; }
    onInit() {
      super.onInit();
      const self = this;
      this.expose({
        get Value() { return self.percent; },
        set Value(v) {
          const n = toUnsigned(v);
          if (n === null)
            return;
          self.percent = n;
          self.invalidatePainter();
        },
      });
    }
    onContentReady() {
      super.onContentReady();
      this.invalidatePainter();
    }
    // The width of the filled part on a bar w pixels wide; 0 when none is drawn.
    fillWidth(w) {
      if (this.percent === 0)
        return 0;
      let fill = Math.round(w * this.percent * 0.01);
      if (fill < 5)
        return 0;
      if (fill > w - 3)
        fill = w - 3;
      return fill;
    }
    draw(ctx, bounds, update) {
      this.paintStyleImage(ctx, 'backImage', null, bounds, update);
      const fill = this.fillWidth(bounds.right - bounds.left);
      if (fill <= 0)
        return;
      const filled = { left: bounds.left, top: bounds.top, right: bounds.left + fill, bottom: bounds.bottom };
      this.paintStyleImage(ctx, 'foregroundImage', null, filled, B.painting.intersect(filled, update));
    }
  }

  B.define('ProgressBar', ProgressBar);
  B.progressBar = { toUnsigned };
});
