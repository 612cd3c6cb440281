// "Slider": a horizontal slider whose knob ("knobImage", scaled to the element's height less its padding
// and "knobPadding") the user drags between "min" and "max", with "mid", when given, at the centre of the
// track. Its value is the property Value (bindable); "onValueChange" fires when a drag ends. A slider
// whose range is empty (min equal to max, as both are until the page gives them) keeps its value at min
// with the knob at the track's start.
window.VynBehaviors && window.VynBehaviors.module && window.VynBehaviors.module('58Slider', {
  exports: ['slider'], names: ['Slider']
}, function () {
  'use strict';
  const B = window.VynBehaviors;
  if (!B || !B.UIControl || !B.painting || B.slider)
    return;

  const DISP_E_TYPEMISMATCH = -2147352571;
  const MOUSE_PRESSED = 2;

  // A typed value: { number, isDouble }; mid may be null (none).
  const integer = (n) => ({ number: n, isDouble: false });
  const double = (n) => ({ number: n, isDouble: true });

  // An attribute's text: with '.' a double, else an integer, each read from the text's start; null when
  // no number starts it.
  function readAttribute(text) {
    if (typeof text !== 'string' || !text.length)
      return null;
    if (text.includes('.')) {
      const m = /^\s*[+-]?(\d+\.?\d*|\.\d+)([eE][+-]?\d+)?/.exec(text);
      return m ? double(parseFloat(m[0])) : null;
    }
    const m = /^\s*[+-]?\d+/.exec(text);
    return m ? integer(parseInt(m[0], 10)) : null;
  }

  // The value converted to the type of the current value; null when it does not convert.
  function convertLike(v, like) {
    let n;
    if (typeof v === 'number')
      n = v;
    else if (typeof v === 'boolean')
      n = v ? -1 : 0;
    else if (typeof v === 'string' && /^\s*[+-]?(\d+\.?\d*|\.\d+)([eE][+-]?\d+)?\s*$/.test(v))
      n = parseFloat(v);
    else if (v && typeof v === 'object' && typeof v.number === 'number')
      n = v.number;
    else
      return null;
    if (!isFinite(n))
      return null;
    if (like.isDouble)
      return double(Math.round(n * 100) / 100); // two decimals
    return integer(B.css.roundEven(n));
  }

  class Slider extends B.UIControl {
    constructor() {
      super();
      this.min = integer(0);
      this.max = integer(0);
      this.mid = null;
      this.value = integer(0);
      this.keepCaptureWhilePressed = true; // a drag goes on outside the element
    }
    onLoad(bag) {
      for (const name of ['min', 'max', 'mid']) {
        const read = readAttribute(bag.Read(name));
        if (read)
          this[name] = read;
      }
      const value = readAttribute(bag.Read('value'));
      this.value = value || Object.assign({}, this.min);
    }
    onContentReady() {
      super.onContentReady();
      this.invalidatePainter();
    }

    putValue(v) {
      const converted = convertLike(v, this.value);
      if (!converted)
        return DISP_E_TYPEMISMATCH;
      const low = Math.min(this.min.number, this.max.number), high = Math.max(this.min.number, this.max.number);
      converted.number = Math.min(Math.max(converted.number, low), high);
      if (converted.number !== this.value.number) {
        this.value = converted;
        this.notifyChanged('Value');
        this.invalidatePainter();
      }
      return B.S_OK;
    }

    // The value at x pixels into an element w pixels wide.
    valueAt(x, w) {
      const min = this.min.number, max = this.max.number;
      if (max === min)
        return min; // an empty range: the value is min
      let v;
      const mid = this.mid ? this.mid.number : null;
      const along = (from, to, a, b) => (b === a ? from : from + ((x - a) / (b - a)) * (to - from));
      if (mid === null) {
        v = along(min, max, 10, w - 10);
      } else {
        const e = w / 2;
        v = x < e ? along(min, mid, 10, e) : along(mid, max, e, w - 10);
      }
      return Math.min(Math.max(v, Math.min(min, max)), Math.max(min, max));
    }
    // Where the knob's centre sits along the track, 0 .. 1.
    knobPlace() {
      const min = this.min.number, max = this.max.number, value = this.value.number;
      if (max === min)
        return 0;
      if (!this.mid)
        return (value - min) / (max - min);
      const mid = this.mid.number;
      if (value === mid)
        return 0.5;
      const below = (v) => (mid === min ? 0 : (v - min) / (mid - min) / 2);
      const above = (v) => (max === mid ? 0.5 : 0.5 + (v - mid) / (max - mid) / 2);
      if (min < max)
        return value < mid ? below(value) : above(value);
      return value > mid ? below(value) : above(value);
    }
    setFromPointer(event) {
      const r = this.element.getBoundingClientRect();
      this.putValue(double(this.valueAt(event.clientX - r.left, r.width)));
    }

    onMouseDown(event) {
      super.onMouseDown(event);
      if (this.element)
        this.setFromPointer(event);
    }
    onMouseMove(event) {
      if (this.mouseState === MOUSE_PRESSED && this.captured && (event.buttons & 1) !== 0) {
        this.setFromPointer(event);
        return;
      }
      super.onMouseMove(event);
    }
    onMouseUp(event) {
      if (this.mouseState === MOUSE_PRESSED && this.captured && !this.isOutside(event))
        this.registerEvent('onValueChange', {});
      super.onMouseUp(event);
    }

    // The knob's rectangle in the bounds; null when none is drawn.
    knobRect(bounds) {
      const name = this.getStyleProperty('knobImage');
      const size = name ? this.getIconSize(name) : null;
      if (!size)
        return null;
      const css = B.css, element = this.element;
      let top = bounds.top + css.getPadding(element, 0), bottom = bounds.bottom - css.getPadding(element, 3);
      const knobPadding = this.getStyleBox('knobPadding');
      if (knobPadding && bottom - top > knobPadding.top + knobPadding.bottom) {
        top += knobPadding.top;
        bottom -= knobPadding.bottom;
      }
      const height = bottom - top;
      if (height <= 0)
        return null;
      const k = (height * size.width) / size.height;
      const from = bounds.left + k, to = bounds.right - k;
      if (!(from < to))
        return null;
      const centre = Math.round(from + this.knobPlace() * (to - from));
      const left = Math.round(centre - k / 2);
      const y = bounds.top + Math.round((bounds.bottom - bounds.top - height) / 2);
      return { name, rect: { left, top: y, right: left + Math.round(k), bottom: y + height } };
    }
    draw(ctx, bounds, update) {
      this.paintStyleImage(ctx, 'backImage', 'backImagePadding', bounds, update);
      const knob = this.knobRect(bounds);
      if (knob)
        this.paintIconImage(ctx, knob.name, knob.rect, update);
    }
  }

  B.controls.controlMembers(Slider, {
    get Value() { return this.value.number; },
    set Value(v) {
      const hr = this.putValue(v);
      if (hr !== B.S_OK)
        throw new B.CheckedFailure(hr, 'Type mismatch');
    },
  });
  B.define('Slider', Slider);
  B.slider = { readAttribute, convertLike, DISP_E_TYPEMISMATCH };
});
