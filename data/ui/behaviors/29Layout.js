// Layout behaviours that limit the height an element is given, so that long lists and context areas
// scroll instead of pushing the rest of a panel away: "ContextAreaSizer" gives at most a quarter of the
// height of the top-level window the page is shown in (never less than its content needs),
// "LimitMaxHeight" the number of pixels its style property "limitmaxheight" says (a plain number; with a
// unit of length there is no limit). Width is never changed.
window.VynBehaviors && window.VynBehaviors.module && window.VynBehaviors.module('29Layout', {
  exports: ['layoutLimits'], names: ['ContextAreaSizer', 'LimitMaxHeight']
}, function () {
  'use strict';
  const B = window.VynBehaviors;
  if (!B || !B.LayoutBehavior || B.layoutLimits)
    return;

  function service() {
    try {
      return B.service('pageControls');
    } catch (e) {
      return null;
    }
  }

  // The height the element's content needs (what it would take without a limit): its children's extent
  // and its padding.
  function contentHeight(element) {
    const range = element.ownerDocument.createRange();
    range.selectNodeContents(element);
    const content = range.getBoundingClientRect().height;
    const css = B.css;
    return Math.ceil(content) + (css ? css.getPadding(element, 0) + css.getPadding(element, 3) : 0);
  }
  function setLimit(element, limit) {
    const text = limit === null ? '' : limit + 'px';
    if (element.style.maxHeight !== text)
      element.style.maxHeight = text;
  }

  class ContextAreaSizer extends B.LayoutBehavior {
    onContentReady() {
      super.onContentReady();
      const s = service();
      const self = this;
      this.sizer = { Resize() { self.resize(); return 0; } };
      if (s)
        try { s.registerContextAreaSizer(this.sizer); } catch (e) { B.reportError('registering the sizer', e); }
      // The content's own size changes reach the limit too.
      if (this.resizeObserver && this.element)
        for (const child of this.element.children)
          this.resizeObserver.observe(child);
      this.resize();
    }
    onLayout() { this.resize(); }
    resize() {
      const element = this.element;
      const s = element ? service() : null;
      let height = 0;
      try { height = s && window.vynWindow ? Number(s.rootWindowHeight(window.vynWindow)) || 0 : 0; } catch (e) { }
      if (!element || height <= 0)
        return; // no window: nothing changes
      setLimit(element, Math.max(Math.trunc(height / 4), contentHeight(element)));
    }
    onDetach() {
      const s = this.sizer ? service() : null;
      if (s)
        try { s.unregisterContextAreaSizer(this.sizer); } catch (e) { }
      this.sizer = null;
      super.onDetach();
    }
  }

  class LimitMaxHeight extends B.LayoutBehavior {
    onContentReady() {
      super.onContentReady();
      this.apply();
    }
    onLayout() { this.apply(); }
    apply() {
      if (!this.element)
        return;
      const text = this.getStyleProperty('limitmaxheight');
      const limit = text !== null && /^[+-]?\d+$/.test(text) ? parseInt(text, 10) : null;
      setLimit(this.element, limit);
    }
  }

  B.define('ContextAreaSizer', ContextAreaSizer);
  B.define('LimitMaxHeight', LimitMaxHeight);
  B.layoutLimits = { contentHeight };
});
