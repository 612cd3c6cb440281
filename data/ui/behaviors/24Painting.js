// Painting of the painter behaviours: every control and painter draws the images its style sheet names
// ("backImage", "icon" and the rest, with their padding boxes) below the element's content. A painter's
// draw(ctx, bounds, update) paints into a surface the size of the element grown by its painter expansion;
// the picture becomes the element's background, or, while the painter is expanded, a layer under the
// element's content reaching beyond its box without changing the layout.
//
// Images come from the UI folder and are loaded once per page; a painter that asked for one still loading
// paints again once it has come. Frame images ("backImage" and the like) stretch by their guide pixels:
// opaque pixels whose red, green and blue are 0, the first two of the top row after its first pixel
// marking the stretching columns and the first two of the left column the stretching rows; the guide row
// and column are not drawn, and a frame image without its four guides is refused (drawn as nothing).
// Icons are drawn at their own size (aligned in a rectangle) or scaled into it. An icon named "res://N"
// is the file N.png of the UI folder's "icons" folder.
(function () {
  'use strict';
  const B = window.VynBehaviors;
  if (!B || !B.PainterBehavior || !B.module || B.painting)
    return;

  // The painters' style properties are registered (not inherited: a child does not take its parent's
  // images) by the runtime's style sheet, StyleProperties.css.

  // The painting code runs when first needed: when a painter first paints (or is asked to), or a module
  // reads VynBehaviors.painting. Until then each of its methods of the painters runs it first; a painter
  // that never painted has nothing to stop when it detaches.
  const kPainterMethods = ['paddedTarget', 'paintStyleImage', 'paintStyleIcon', 'paintIconImage', 'paintIconAligned',
                           'fillPainted', 'getIconSize', 'invalidatePainter', 'invalidatePainterInfo', 'paintNow',
                           'stopPainting', 'surface', 'surfaceImage', 'showPainting'];
  const P = B.PainterBehavior.prototype;
  B.module('24Painting', { exports: ['painting'] }, function () {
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
      if (/^vyn:\/\//i.test(name))
        return name;
      return 'vyn://ui/' + name.replace(/^\/+/, '');
    }

    // --- the page's image cache ---------------------------------------------------------------------------

    const images = new Map(); // url -> { url, state: 'loading' | 'ready' | 'failed', image, width, height, guides }
    const waitingPainters = new Map(); // url -> Set of behaviours to paint again when it has loaded

    function loadImage(url) {
      let entry = images.get(url);
      if (entry)
        return entry;
      entry = { url, state: 'loading', image: new window.Image(), width: 0, height: 0, guides: undefined };
      images.set(url, entry);
      entry.image.onload = () => {
        entry.state = 'ready';
        entry.width = entry.image.naturalWidth;
        entry.height = entry.image.naturalHeight;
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
          if (behavior.element)
            behavior.invalidatePainter();
    }
    // The image, when it has loaded; else null, and the behaviour paints again once it has.
    function readyImage(behavior, name) {
      const url = imageUrl(name);
      const entry = loadImage(url);
      if (entry.state === 'ready')
        return entry.width && entry.height ? entry : null;
      if (entry.state === 'loading' && behavior) {
        if (!waitingPainters.has(url))
          waitingPainters.set(url, new Set());
        waitingPainters.get(url).add(behavior);
      }
      return null;
    }

    // { x0, x1, y0, y1 } of a frame image; null when a guide is missing. The corner pixel belongs to both
    // guide lines and is never a guide; transparent pixels are not guides either.
    function findGuides(entry) {
      if (entry.guides !== undefined)
        return entry.guides;
      entry.guides = null;
      const w = entry.width, h = entry.height;
      if (w < 3 || h < 3)
        return null;
      try {
        const canvas = document.createElement('canvas');
        canvas.width = w;
        canvas.height = h;
        const ctx = canvas.getContext('2d');
        ctx.drawImage(entry.image, 0, 0);
        const row = ctx.getImageData(0, 0, w, 1).data, column = ctx.getImageData(0, 0, 1, h).data;
        const guide = (data, i) => data[4 * i] === 0 && data[4 * i + 1] === 0 && data[4 * i + 2] === 0 &&
                                   data[4 * i + 3] !== 0;
        const firstTwo = (data, n) => {
          const found = [];
          for (let i = 1; i < n && found.length < 2; ++i)
            if (guide(data, i))
              found.push(i);
          return found.length === 2 ? found : null;
        };
        const xs = firstTwo(row, w), ys = firstTwo(column, h);
        if (xs && ys)
          entry.guides = { x0: xs[0], x1: xs[1], y0: ys[0], y1: ys[1] };
      } catch (e) {
        B.reportError('reading the guides of ' + entry.url, e);
      }
      return entry.guides;
    }

    // The nine source and destination rectangles of a frame image in the destination (left, top, right,
    // bottom); mode 1 centres the image vertically at its own height. Each piece: { sx, sy, sw, sh, dx, dy,
    // dw, dh }; only the pieces that are drawn. Corners keep their size unless the destination is smaller
    // than both together, when they shrink in proportion and no middle piece is drawn.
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
    function withClip(behavior, ctx, clip, draw) {
      if (behavior && behavior.painting)
        behavior.painting.drew = true;
      ctx.save();
      ctx.beginPath();
      ctx.rect(clip.left, clip.top, clip.right - clip.left, clip.bottom - clip.top);
      ctx.clip();
      try { draw(); } finally { ctx.restore(); }
    }

    // --- drawing steps ----------------------------------------------------------------------------------
    // Each takes the behaviour that paints (it paints again once a loading image has come) and answers
    // whether it drew.

    // The frame image stretched into the rectangle, clipped to the update rectangle.
    function drawCachedImage(behavior, ctx, name, rect, update, mode) {
      const clip = intersect(rect, update);
      if (isEmpty(clip))
        return false;
      const entry = readyImage(behavior, name);
      if (!entry || !findGuides(entry))
        return false;
      withClip(behavior, ctx, clip, () => {
        for (const p of computeImageRects(entry, rect, mode || 0))
          if (p.sw > 0 && p.sh > 0 && p.dw > 0 && p.dh > 0)
            ctx.drawImage(entry.image, p.sx, p.sy, p.sw, p.sh, p.dx, p.dy, p.dw, p.dh);
      });
      return true;
    }

    // The icon at its own size: horizontal alignment 0 puts its left edge at x, 1 its centre, 2 its right
    // edge; vertical likewise with y; clipped.
    function drawIconAt(behavior, ctx, name, clip, x, y, halign, valign) {
      const entry = readyImage(behavior, name);
      if (!entry)
        return false;
      const w = entry.width, h = entry.height;
      const left = x - [0, Math.trunc(w / 2), w][halign], top = y - [0, Math.trunc(h / 2), h][valign];
      const area = intersect(clip, { left, top, right: left + w, bottom: top + h });
      if (!isEmpty(area))
        withClip(behavior, ctx, area, () => ctx.drawImage(entry.image, left, top));
      return true;
    }

    // The icon at its own size anchored at the rectangle's left, centre or right (0, 1, 2) and top, centre
    // or bottom; an alignment other than 0-2 draws nothing.
    function drawIconAligned(behavior, ctx, name, clip, rect, halign, valign) {
      if (![0, 1, 2].includes(halign) || ![0, 1, 2].includes(valign))
        return false;
      const x = [rect.left, Math.trunc((rect.left + rect.right) / 2), rect.right][halign];
      const y = [rect.top, Math.trunc((rect.top + rect.bottom) / 2), rect.bottom][valign];
      return drawIconAt(behavior, ctx, name, clip, x, y, halign, valign);
    }

    // The icon scaled into the rectangle, clipped.
    function drawIconImage(behavior, ctx, name, rect, clip) {
      const area = intersect(rect, clip);
      if (isEmpty(rect) || isEmpty(area))
        return false;
      const entry = readyImage(behavior, name);
      if (!entry)
        return false;
      withClip(behavior, ctx, area, () => ctx.drawImage(entry.image, rect.left, rect.top, rect.right - rect.left,
                                                       rect.bottom - rect.top));
      return true;
    }

    // The icon's size; null when it is missing or has not loaded (the behaviour then paints again).
    function getIconSize(behavior, name) {
      const entry = readyImage(behavior, name);
      return entry ? { width: entry.width, height: entry.height } : null;
    }

    // --- the drawing steps of the painters ----------------------------------------------------------------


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
    // The style property's frame image over the bounds less the padding property's box.
    P.paintStyleImage = function (ctx, imageProperty, paddingProperty, bounds, update, mode) {
      const place = this.paddedTarget(paddingProperty, bounds, update);
      const name = place ? this.getStyleProperty(imageProperty) : null;
      return !!name && drawCachedImage(this, ctx, name, place.target, place.clip, mode || 0);
    };
    // The style property's icon scaled over the bounds less the padding property's box.
    P.paintStyleIcon = function (ctx, imageProperty, paddingProperty, bounds, update) {
      const place = this.paddedTarget(paddingProperty, bounds, update);
      const name = place ? this.getStyleProperty(imageProperty) : null;
      return !!name && drawIconImage(this, ctx, name, place.target, place.clip);
    };
    P.paintIconImage = function (ctx, name, rect, clip) { return drawIconImage(this, ctx, name, rect, clip); };
    P.paintIconAligned = function (ctx, name, clip, rect, halign, valign) {
      return drawIconAligned(this, ctx, name, clip, rect, halign, valign);
    };
    P.fillPainted = function (ctx, cssColor, rect) {
      if (isEmpty(rect))
        return false;
      withClip(this, ctx, rect, () => {
        ctx.fillStyle = cssColor;
        ctx.fillRect(rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top);
      });
      return true;
    };
    P.getIconSize = function (name) { return getIconSize(this, name); };

    // --- the painter's surface ---------------------------------------------------------------------------

    const dirty = new Set();
    let flushQueued = false;
    const resizeObserver = window.ResizeObserver ? new ResizeObserver((entries) => {
      for (const entry of entries) {
        const behavior = B.behaviorOf(entry.target);
        if (behavior && behavior.draw && behavior.paintedSize &&
            (entry.target.offsetWidth !== behavior.paintedSize.width ||
             entry.target.offsetHeight !== behavior.paintedSize.height))
          behavior.invalidatePainter();
      }
    }) : null;

    // Paints again at the end of the current task (once, however often it is asked). A painter's first
    // picture waits for the frame the page is drawn in next: the page is laid out for that frame anyway,
    // where a picture made sooner would have the engine lay the page out as it loads, once more.
    const firstPaints = new Set();
    let firstFrameQueued = false;
    P.invalidatePainter = function () {
      if (!this.element || !this.draw)
        return;
      if (!this.paintedSize && !dirty.has(this)) {
        firstPaints.add(this);
        if (!firstFrameQueued) {
          firstFrameQueued = true;
          window.requestAnimationFrame(flushFirstPaints);
        }
        return;
      }
      firstPaints.delete(this);
      dirty.add(this);
      if (!flushQueued) {
        flushQueued = true;
        queueMicrotask(flushPainters);
      }
    };
    function flushFirstPaints() {
      firstFrameQueued = false;
      flushPainters();
    }
    // The engine lets the painter draw beyond its box by the expansion; it asks for the size again.
    P.invalidatePainterInfo = function () { this.invalidatePainter(); };

    // Paints what waits. Every size is read before any picture changes the page (a picture never changes
    // a size), so that the engine lays the page out once for all of them.
    function flushPainters() {
      flushQueued = false;
      for (const behavior of firstPaints)
        dirty.add(behavior);
      firstPaints.clear();
      const painters = Array.from(dirty);
      dirty.clear();
      const sizes = painters.map((behavior) => {
        const element = behavior.element;
        return element && element.isConnected ? { width: element.offsetWidth, height: element.offsetHeight } : null;
      });
      painters.forEach((behavior, i) => {
        try { behavior.paintNow(sizes[i]); } catch (e) { B.reportError('painting ' + behavior.behaviorName, e); }
      });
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

    // size: the element's offset size, when the caller has read it.
    P.paintNow = function (size) {
      const element = this.element;
      if (!element || !this.draw || !element.isConnected)
        return;
      if (resizeObserver && !this.observed) {
        this.observed = true;
        resizeObserver.observe(element);
      }
      const w = size ? size.width : element.offsetWidth, h = size ? size.height : element.offsetHeight;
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
      this.paintedSize = { width: w, height: h };
      this.showPainting(picture, w, h, e);
    };
    // A detached painter paints no more.
    P.stopPainting = function () {
      dirty.delete(this);
      firstPaints.delete(this);
      if (resizeObserver && this.observed && this.element)
        resizeObserver.unobserve(this.element);
      this.observed = false;
    };
    const detach = P.detach;
    P.detach = function () {
      this.stopPainting();
      return detach.call(this);
    };

    // The 2D context the painter draws into, cw x ch pixels. The engine shows a named CSS canvas as an image
    // of the style ("-webkit-canvas(name)") without encoding it; elsewhere the canvas goes as a data URL.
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
      if (!url && !this.showsPainting && !element.hasAttribute('vyn-painter-layer'))
        return; // nothing shown, nothing to take away (the element's style is not touched)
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
        // Nothing drawn here: the page's own background shows.
        for (const name of ['backgroundImage', 'backgroundSize', 'backgroundRepeat', 'backgroundOrigin',
                            'backgroundPosition'])
          style[name] = '';
        this.showsPainting = false;
      }
    };

    B.painting = { imageUrl, loadImage, images, findGuides, computeImageRects, drawCachedImage, drawIconAt,
                   drawIconAligned, drawIconImage, getIconSize, intersect, isEmpty, flushPainters };
  });
  for (const name of kPainterMethods) {
    const first = function (...args) {
      void B.painting;
      return P[name] === first ? undefined : P[name].apply(this, args);
    };
    P[name] = first;
  }
})();
