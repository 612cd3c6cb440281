// Painting of the painter behaviours: every control and painter draws the images its style sheet names
// ("backImage", "icon" and the rest, with their padding boxes) below the element's content. A painter's
// draw(ctx, bounds, update) paints into a canvas the size of the element (grown by its painter expansion);
// the picture becomes the element's background, or, while the painter is expanded, a layer under the
// element reaching beyond its box.
//
// Images come from the UI folder and are loaded once per page. Frame images ("backImage" and the like)
// stretch by their guide pixels: the first two pixels of the top row whose red, green and blue are 0 mark
// the stretching columns, the first two such pixels of the left column the stretching rows; the guide row
// and column are not drawn. Icons are drawn scaled into their rectangle. An icon named "res://N" is the
// file N.png of the UI folder's "icons" folder.
(function () {
  'use strict';
  const B = window.VynBehaviors;
  if (!B || !B.PainterBehavior || (B.painting && B.painting.flushPainters))
    return;

  // Style properties of the painters, not inherited (a child does not take its parent's images).
  const kStyleProperties = ['icon', 'iconPadding', 'activeBackImage', 'expandOnActive', 'expandPadding',
                            'autodeactivate', 'noautotoggle', 'foregroundImage', 'knobImage', 'knobPadding'];
  if (window.CSS && CSS.registerProperty)
    for (const name of kStyleProperties)
      try { CSS.registerProperty({ name: '--' + name, syntax: '*', inherits: false }); } catch (e) { }

  function unquote(text) {
    text = String(text).trim();
    const m = /^url\((.*)\)$/i.exec(text);
    if (m)
      text = m[1].trim();
    if (text.length >= 2 && (text[0] === '"' || text[0] === "'") && text[text.length - 1] === text[0])
      text = text.substring(1, text.length - 1);
    return text;
  }
  function imageUrl(name) {
    name = unquote(name).replace(/\\/g, '/');
    if (/^res:\/\//i.test(name))
      return 'vyn://ui/icons/' + name.substring(6) + '.png';
    return 'vyn://ui/' + name.replace(/^\/+/, '');
  }

  // --- the page's image cache ---------------------------------------------------------------------------

  const images = new Map(); // url -> entry
  const waitingPainters = new Map(); // url -> Set of behaviours to paint again when it has loaded

  function loadImage(url) {
    let entry = images.get(url);
    if (entry)
      return entry;
    entry = { url, state: 'loading', image: new Image(), width: 0, height: 0, guides: null };
    images.set(url, entry);
    entry.image.onload = () => {
      entry.state = 'ready';
      entry.width = entry.image.naturalWidth;
      entry.height = entry.image.naturalHeight;
      entry.guides = findGuides(entry);
      repaintWaiting(url);
    };
    entry.image.onerror = () => {
      // A missing image draws nothing; it is not asked for again in this page.
      entry.state = 'failed';
      waitingPainters.delete(url);
    };
    entry.image.src = url;
    return entry;
  }
  function repaintWaiting(url) {
    const waiting = waitingPainters.get(url);
    waitingPainters.delete(url);
    if (waiting)
      for (const behavior of waiting)
        behavior.invalidatePainter();
  }
  // The image, when it has loaded; else null, and the behaviour paints again once it has.
  function readyImage(behavior, name) {
    const url = imageUrl(name);
    const entry = loadImage(url);
    if (entry.state === 'ready')
      return entry;
    if (entry.state === 'loading' && behavior) {
      if (!waitingPainters.has(url))
        waitingPainters.set(url, new Set());
      waitingPainters.get(url).add(behavior);
    }
    return null;
  }

  // { x0, x1, y0, y1 } of a frame image; null when a guide is missing (the image is then drawn as nothing).
  function findGuides(entry) {
    const w = entry.width, h = entry.height;
    if (w < 2 || h < 2)
      return null;
    try {
      const canvas = document.createElement('canvas');
      canvas.width = w;
      canvas.height = h;
      const ctx = canvas.getContext('2d');
      ctx.drawImage(entry.image, 0, 0);
      const row = ctx.getImageData(0, 0, w, 1).data, column = ctx.getImageData(0, 0, 1, h).data;
      const black = (data, i) => data[4 * i] === 0 && data[4 * i + 1] === 0 && data[4 * i + 2] === 0;
      const firstTwo = (data, n) => {
        const found = [];
        for (let i = 0; i < n && found.length < 2; ++i)
          if (black(data, i))
            found.push(i);
        return found.length === 2 ? found : null;
      };
      const xs = firstTwo(row, w), ys = firstTwo(column, h);
      return xs && ys ? { x0: xs[0], x1: xs[1], y0: ys[0], y1: ys[1] } : null;
    } catch (e) {
      B.reportError('reading the guides of ' + entry.url, e);
      return null;
    }
  }

  // The nine source and destination rectangles of a frame image in the destination (left, top, right,
  // bottom); mode 1 centres the image vertically at its own height. Each piece: { sx, sy, sw, sh, dx, dy,
  // dw, dh }; only the pieces that are drawn.
  function computeImageRects(entry, dest, mode) {
    const { x0, x1, y0, y1 } = entry.guides;
    const W = entry.width, H = entry.height;
    let { left: L, top: T, right: R, bottom: Bm } = dest;
    if (mode === 1) {
      T = T + Math.trunc((Bm - T) / 2) - Math.trunc((H - 1) / 2);
      Bm = T + H - 1;
    }
    const F = x0 + (W - x1), G = y0 + (H - y1);
    // Ends of the left column and starts of the right column (and the same for rows).
    const span = (a, b, first, last, fixed) => {
      if (b - a >= fixed)
        return [a + first, b - last];
      return [a + Math.trunc(((b - a) * first) / fixed) + 1, b - Math.trunc(((b - a) * last) / fixed) - 1];
    };
    const [leftEnd, rightStart] = span(L, R, x0, W - x1, F);
    const [topEnd, bottomStart] = span(T, Bm, y0, H - y1, G);
    const roomX = R - L > F, roomY = Bm - T > G;
    const columns = [
      { sx: 1, sw: x0, dx: L, dw: leftEnd - L },
      { sx: x0 + 1, sw: x1 - x0 - 1, dx: leftEnd, dw: rightStart - leftEnd },
      { sx: x1, sw: W - x1, dx: rightStart, dw: R - rightStart },
    ];
    const rows = [
      { sy: 1, sh: y0, dy: T, dh: topEnd - T },
      { sy: y0 + 1, sh: y1 - y0 - 1, dy: topEnd, dh: bottomStart - topEnd },
      { sy: y1, sh: H - y1, dy: bottomStart, dh: Bm - bottomStart },
    ];
    const drawn = (c, r) => {
      if (c !== 1 && r !== 1)
        return true; // corners
      if (c === 1 && r === 1)
        return roomX && roomY;
      if (c === 1)
        return roomX && (r === 0 ? y0 > 0 : H - y1 > 0);
      return roomY && (c === 0 ? x0 > 0 : W - x1 > 0);
    };
    const pieces = [];
    for (let r = 0; r < 3; ++r)
      for (let c = 0; c < 3; ++c)
        if (drawn(c, r))
          pieces.push(Object.assign({}, columns[c], rows[r]));
    return pieces;
  }

  function intersect(a, b) {
    return { left: Math.max(a.left, b.left), top: Math.max(a.top, b.top), right: Math.min(a.right, b.right),
             bottom: Math.min(a.bottom, b.bottom) };
  }
  function isEmpty(r) { return r.right <= r.left || r.bottom <= r.top; }
  function clipTo(ctx, r) {
    ctx.beginPath();
    ctx.rect(r.left, r.top, r.right - r.left, r.bottom - r.top);
    ctx.clip();
  }

  // Draws the frame image into the rectangle, clipped to the update rectangle; false when nothing drew.
  function drawCachedImage(behavior, ctx, name, rect, update, mode) {
    const clip = intersect(rect, update);
    if (isEmpty(clip))
      return false;
    const entry = readyImage(behavior, name);
    if (!entry || !entry.guides)
      return false;
    ctx.save();
    clipTo(ctx, clip);
    for (const p of computeImageRects(entry, rect, mode))
      if (p.sw > 0 && p.sh > 0 && p.dw > 0 && p.dh > 0)
        ctx.drawImage(entry.image, p.sx, p.sy, p.sw, p.sh, p.dx, p.dy, p.dw, p.dh);
    ctx.restore();
    return true;
  }

  // Draws the icon scaled into the rectangle, clipped; false when nothing drew.
  function drawIconImage(behavior, ctx, name, rect, clip) {
    if (isEmpty(rect) || isEmpty(intersect(rect, clip)))
      return false;
    const entry = readyImage(behavior, name);
    if (!entry || !entry.width || !entry.height)
      return false;
    ctx.save();
    clipTo(ctx, clip);
    ctx.drawImage(entry.image, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top);
    ctx.restore();
    return true;
  }
  // The icon's size; null when it is missing or has not loaded (the behaviour then paints again).
  function getIconSize(behavior, name) {
    const entry = readyImage(behavior, name);
    return entry && entry.width && entry.height ? { width: entry.width, height: entry.height } : null;
  }

  // --- the drawing steps of the painters ----------------------------------------------------------------

  const P = B.PainterBehavior.prototype;

  // The target (bounds less the padding box of the padding property) and the clip; null when the padding
  // leaves a negative width or height.
  P.paddedTarget = function (paddingProperty, bounds, update) {
    const target = Object.assign({}, bounds);
    let clip = Object.assign({}, update);
    const box = paddingProperty ? this.getStyleBox(paddingProperty) : null;
    if (box) {
      target.left += box.left;
      target.top += box.top;
      target.right -= box.right;
      target.bottom -= box.bottom;
      if (target.right - target.left < 0 || target.bottom - target.top < 0)
        return null;
      clip = intersect(clip, target);
    }
    return { target, clip };
  };
  P.paintStyleImage = function (ctx, imageProperty, paddingProperty, bounds, update, mode) {
    const place = this.paddedTarget(paddingProperty, bounds, update);
    const name = place ? this.getStyleProperty(imageProperty) : null;
    if (!name)
      return false;
    return this.notePainted(drawCachedImage(this, ctx, name, place.target, place.clip, mode || 0));
  };
  P.paintStyleIcon = function (ctx, imageProperty, paddingProperty, bounds, update) {
    const place = this.paddedTarget(paddingProperty, bounds, update);
    const name = place ? this.getStyleProperty(imageProperty) : null;
    if (!name)
      return false;
    return this.notePainted(drawIconImage(this, ctx, name, place.target, place.clip));
  };
  P.paintIconImage = function (ctx, name, rect, clip) {
    return this.notePainted(drawIconImage(this, ctx, name, rect, clip));
  };
  P.fillPainted = function (ctx, cssColor, rect) {
    if (isEmpty(rect))
      return false;
    ctx.fillStyle = cssColor;
    ctx.fillRect(rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top);
    return this.notePainted(true);
  };
  P.notePainted = function (drew) {
    if (drew && this.painting)
      this.painting.drew = true;
    return drew;
  };
  P.getIconSize = function (name) { return getIconSize(this, name); };

  // --- the painter's surface ---------------------------------------------------------------------------

  const dirty = new Set();
  let flushQueued = false;
  const sizes = new WeakMap(); // element -> "w x h" last painted
  const resizeObserver = window.ResizeObserver ? new ResizeObserver((entries) => {
    for (const entry of entries) {
      const behavior = B.behaviorOf(entry.target);
      if (behavior && behavior.draw)
        behavior.invalidatePainter();
    }
  }) : null;

  // Paints again at the end of the current task (once, however often it is asked).
  P.invalidatePainter = function () {
    if (!this.element || !this.draw)
      return;
    dirty.add(this);
    if (!flushQueued) {
      flushQueued = true;
      queueMicrotask(flushPainters);
    }
  };
  // The engine lets the painter draw beyond its box by the expansion; it asks for the size again.
  P.invalidatePainterInfo = function () { this.invalidatePainter(); };

  function flushPainters() {
    flushQueued = false;
    const painters = Array.from(dirty);
    dirty.clear();
    for (const behavior of painters)
      try { behavior.paintNow(); } catch (e) { B.reportError('painting ' + behavior.behaviorName, e); }
  }

  function ensureLayerRule(doc) {
    if (doc.__vynPainterRule)
      return;
    doc.__vynPainterRule = true;
    const style = doc.createElement('style');
    style.textContent =
      '[vyn-painter-layer]::before { content: ""; position: absolute; pointer-events: none; z-index: -1;' +
      ' left: var(--vyn-layer-left); top: var(--vyn-layer-top); width: var(--vyn-layer-width);' +
      ' height: var(--vyn-layer-height); background: var(--vyn-layer-image) no-repeat 0 0 / 100% 100%; }';
    (doc.head || doc.documentElement).appendChild(style);
  }

  P.paintNow = function () {
    const element = this.element;
    if (!element || !this.draw || !element.isConnected)
      return;
    if (resizeObserver && !this.observed) {
      this.observed = true;
      resizeObserver.observe(element);
    }
    const w = element.offsetWidth, h = element.offsetHeight;
    const e = this.expansion || { left: 0, top: 0, right: 0, bottom: 0 };
    const cw = w + e.left + e.right, ch = h + e.top + e.bottom;
    let picture = null;
    if (cw > 0 && ch > 0) {
      const ctx = this.surface(cw, ch);
      const bounds = { left: 0, top: 0, right: cw, bottom: ch };
      this.painting = { drew: false };
      try {
        ctx.clearRect(0, 0, cw, ch);
        this.draw(ctx, bounds, Object.assign({}, bounds));
      } finally {
        const drew = this.painting.drew;
        this.painting = null;
        if (drew)
          picture = this.surfaceImage();
      }
    }
    sizes.set(element, w + 'x' + h);
    this.showPainting(picture, w, h, e);
  };

  // The 2D context the painter draws into, cw x ch pixels. The engine shows a named CSS canvas as an image
  // of the style ("-webkit-canvas(name)"); pages may not show pictures from data or blob URLs.
  let surfaceCount = 0;
  P.surface = function (cw, ch) {
    const doc = this.element.ownerDocument;
    if (typeof doc.getCSSCanvasContext === 'function') {
      if (!this.surfaceName)
        this.surfaceName = 'vynpaint' + (++surfaceCount);
      return doc.getCSSCanvasContext('2d', this.surfaceName, cw, ch);
    }
    if (!this.canvas)
      this.canvas = doc.createElement('canvas');
    this.canvas.width = cw;
    this.canvas.height = ch;
    return this.canvas.getContext('2d');
  };
  P.surfaceImage = function () {
    return this.surfaceName ? '-webkit-canvas(' + this.surfaceName + ')' : 'url("' + this.canvas.toDataURL() + '")';
  };

  // The picture below the element's content: its background, or the layer that reaches beyond its box.
  P.showPainting = function (url, w, h, e) {
    const element = this.element;
    const style = element.style;
    const expanded = url && (e.left || e.top || e.right || e.bottom);
    if (expanded) {
      ensureLayerRule(element.ownerDocument);
      const cs = getComputedStyle(element);
      style.setProperty('--vyn-layer-image', url);
      style.setProperty('--vyn-layer-left', -(parseFloat(cs.borderLeftWidth) + e.left) + 'px');
      style.setProperty('--vyn-layer-top', -(parseFloat(cs.borderTopWidth) + e.top) + 'px');
      style.setProperty('--vyn-layer-width', (w + e.left + e.right) + 'px');
      style.setProperty('--vyn-layer-height', (h + e.top + e.bottom) + 'px');
      element.setAttribute('vyn-painter-layer', '');
    } else if (element.hasAttribute('vyn-painter-layer')) {
      element.removeAttribute('vyn-painter-layer');
      style.removeProperty('--vyn-layer-image');
    }
    if (url && !expanded) {
      style.backgroundImage = url;
      style.backgroundSize = w + 'px ' + h + 'px';
      style.backgroundRepeat = 'no-repeat';
      style.backgroundOrigin = 'border-box';
      style.backgroundPosition = '0px 0px';
      this.showsPainting = true;
    } else if (this.showsPainting) {
      // Nothing drawn: the page's own background shows.
      for (const name of ['backgroundImage', 'backgroundSize', 'backgroundRepeat', 'backgroundOrigin',
                          'backgroundPosition'])
        style[name] = '';
      this.showsPainting = false;
    }
  };

  // The painting of every painter goes through the canvases here; the button layers' helpers of the
  // file before stay reachable beside these.
  B.painting = Object.assign({}, B.painting, { imageUrl, loadImage, findGuides, computeImageRects,
                                               drawCachedImage, drawIconImage, images, intersect, isEmpty,
                                               flushPainters });
})();
