// Painting of behaviours below the element's content. A painter behaviour draws its layers into a canvas
// of the element's size widened by its painter expansion (paint(ctx, bounds, update)); the picture then
// becomes the element's border image with the expansion as its outset, so it lies under the content and
// may reach beyond the element's box without changing the layout.
//
// Images come from the UI folder: stretchable images carry guide pixels (the first two pixels of the top
// row and of the left column whose red, green and blue are 0) that split them into corners that keep
// their size and a middle that stretches; icons are drawn at their own size or scaled. "res://N" names the
// icon N.png of the folder "icons". Each image is loaded once; painters waiting for one paint again once
// it has come.
(function () {
  'use strict';
  const B = window.VynBehaviors;
  if (!B || !B.css || B.painting)
    return;
  const C = B.css;

  function imageUrl(name) {
    const text = String(name);
    if (text.startsWith('res://'))
      return 'vyn://ui/icons/' + text.substring(6) + '.png';
    if (/^vyn:\/\//i.test(text))
      return text;
    return 'vyn://ui/' + text.replace(/\\/g, '/');
  }

  // name -> { image, state: 0 loading, 1 ready, 2 failed, guides, waiting: Set of behaviours }
  const images = new Map();

  // The guide positions of a stretchable image; null when it has fewer than two in the row or the column.
  function findGuides(image) {
    const w = image.naturalWidth, h = image.naturalHeight;
    if (w < 3 || h < 3)
      return null;
    const canvas = document.createElement('canvas');
    canvas.width = w;
    canvas.height = h;
    const ctx = canvas.getContext('2d');
    ctx.drawImage(image, 0, 0);
    let data;
    try { data = ctx.getImageData(0, 0, w, h).data; } catch (e) { return null; }
    const black = (x, y) => {
      const i = (y * w + x) * 4;
      return data[i] === 0 && data[i + 1] === 0 && data[i + 2] === 0 && data[i + 3] !== 0;
    };
    const xs = [], ys = [];
    for (let x = 1; x < w && xs.length < 2; ++x)
      if (black(x, 0)) xs.push(x);
    for (let y = 1; y < h && ys.length < 2; ++y)
      if (black(0, y)) ys.push(y);
    return xs.length === 2 && ys.length === 2 ? { x0: xs[0], x1: xs[1], y0: ys[0], y1: ys[1] } : null;
  }

  // The entry of a name: null for no name; a loading entry registers the behaviour to paint again.
  function getImage(name, waiter) {
    if (!name)
      return null;
    let entry = images.get(name);
    if (!entry) {
      entry = { image: new Image(), state: 0, guides: undefined, waiting: new Set() };
      images.set(name, entry);
      entry.image.onload = () => {
        entry.state = 1;
        const waiting = Array.from(entry.waiting);
        entry.waiting.clear();
        for (const behavior of waiting)
          if (behavior.element)
            try { behavior.invalidatePainter(); } catch (e) { B.reportError('painting', e); }
      };
      entry.image.onerror = () => { entry.state = 2; entry.waiting.clear(); };
      entry.image.src = imageUrl(name);
    }
    if (entry.state === 0 && waiter)
      entry.waiting.add(waiter);
    return entry;
  }
  function readyImage(name, waiter) {
    const entry = getImage(name, waiter);
    return entry && entry.state === 1 ? entry : null;
  }

  function intersect(a, b) {
    const r = { left: Math.max(a.left, b.left), top: Math.max(a.top, b.top), right: Math.min(a.right, b.right),
                bottom: Math.min(a.bottom, b.bottom) };
    return r.right > r.left && r.bottom > r.top ? r : null;
  }
  function deflate(rect, box) {
    if (!box)
      return rect;
    return { left: rect.left + box.left, top: rect.top + box.top, right: rect.right - box.right,
             bottom: rect.bottom - box.bottom };
  }
  function withClip(ctx, clip, draw) {
    ctx.vynDrew = true;
    ctx.save();
    ctx.beginPath();
    ctx.rect(clip.left, clip.top, clip.right - clip.left, clip.bottom - clip.top);
    ctx.clip();
    try { draw(); } finally { ctx.restore(); }
  }

  // The nine source and destination rectangles of a stretchable image W x H with guides X0 < X1, Y0 < Y1
  // drawn into (L, T, R, B); mode 1 centres the image vertically at its own height. Pieces: [sx, sy, sw,
  // sh, dx, dy, dw, dh].
  function computeImageRects(w, h, g, dest, mode) {
    let { left: L, top: T, right: R, bottom: Bm } = dest;
    if (mode === 1) {
      T = T + Math.trunc((Bm - T) / 2) - Math.trunc((h - 1) / 2);
      Bm = T + h - 1;
    }
    const F = g.x0 + (w - g.x1), G = g.y0 + (h - g.y1);
    const cols = { src: [[1, g.x0 + 1], [g.x0 + 1, g.x1], [g.x1, w]] };
    const rows = { src: [[1, g.y0 + 1], [g.y0 + 1, g.y1], [g.y1, h]] };
    let leftEnd, rightStart, topEnd, bottomStart;
    if (R - L >= F) { leftEnd = L + g.x0; rightStart = R - (w - g.x1); } else {
      leftEnd = L + Math.trunc((R - L) * g.x0 / F) + 1;
      rightStart = R - Math.trunc((R - L) * (w - g.x1) / F) - 1;
    }
    if (Bm - T >= G) { topEnd = T + g.y0; bottomStart = Bm - (h - g.y1); } else {
      topEnd = T + Math.trunc((Bm - T) * g.y0 / G) + 1;
      bottomStart = Bm - Math.trunc((Bm - T) * (h - g.y1) / G) - 1;
    }
    cols.dst = [[L, leftEnd], [leftEnd, rightStart], [rightStart, R]];
    rows.dst = [[T, topEnd], [topEnd, bottomStart], [bottomStart, Bm]];
    const roomX = R - L > F, roomY = Bm - T > G;
    const pieces = [];
    const add = (c, r) => {
      const [sx0, sx1] = cols.src[c], [sy0, sy1] = rows.src[r], [dx0, dx1] = cols.dst[c], [dy0, dy1] = rows.dst[r];
      if (sx1 > sx0 && sy1 > sy0 && dx1 > dx0 && dy1 > dy0)
        pieces.push([sx0, sy0, sx1 - sx0, sy1 - sy0, dx0, dy0, dx1 - dx0, dy1 - dy0]);
    };
    add(0, 0); add(2, 0); add(0, 2); add(2, 2);
    if (roomX && g.y0 > 0) add(1, 0);
    if (roomX && h - g.y1 > 0) add(1, 2);
    if (roomY && g.x0 > 0) add(0, 1);
    if (roomY && w - g.x1 > 0) add(2, 1);
    if (roomX && roomY) add(1, 1);
    return pieces;
  }

  // A stretchable image over the rectangle, clipped to the update rectangle. An image without guides is
  // stretched whole. False when it is missing or still loading.
  function drawCachedImage(ctx, name, rect, update, mode, waiter) {
    const clip = intersect(rect, update);
    const entry = clip && readyImage(name, waiter);
    if (!entry)
      return false;
    if (entry.guides === undefined)
      entry.guides = findGuides(entry.image);
    const image = entry.image, w = image.naturalWidth, h = image.naturalHeight;
    withClip(ctx, clip, () => {
      if (!entry.guides) {
        ctx.drawImage(image, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top);
        return;
      }
      for (const p of computeImageRects(w, h, entry.guides, rect, mode))
        ctx.drawImage(image, p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7]);
    });
    return true;
  }

  // An icon at its own size anchored at the rectangle's left, centre or right (0, 1, 2) and top, centre or
  // bottom; clipped. False when missing, loading or the alignment is not 0-2.
  function drawIconAligned(ctx, name, clip, rect, halign, valign, waiter) {
    if (![0, 1, 2].includes(halign) || ![0, 1, 2].includes(valign))
      return false;
    const entry = readyImage(name, waiter);
    if (!entry)
      return false;
    const image = entry.image, w = image.naturalWidth, h = image.naturalHeight;
    const ax = [rect.left, Math.trunc((rect.left + rect.right) / 2), rect.right][halign];
    const ay = [rect.top, Math.trunc((rect.top + rect.bottom) / 2), rect.bottom][valign];
    const x = ax - [0, Math.trunc(w / 2), w][halign], y = ay - [0, Math.trunc(h / 2), h][valign];
    const area = intersect(clip, { left: x, top: y, right: x + w, bottom: y + h });
    if (area)
      withClip(ctx, clip, () => ctx.drawImage(image, x, y));
    return true;
  }

  // An icon scaled to the rectangle.
  function drawIconImage(ctx, name, rect, clip, waiter) {
    const area = intersect(rect, clip);
    const entry = area && readyImage(name, waiter);
    if (!entry)
      return false;
    withClip(ctx, clip, () => ctx.drawImage(entry.image, rect.left, rect.top, rect.right - rect.left,
                                            rect.bottom - rect.top));
    return true;
  }

  const P = B.PainterBehavior.prototype;

  // The named style property as an image drawn over the bounds, deflated by the padding property's box.
  P.drawStyleLayer = function (ctx, property, paddingProperty, bounds, update, mode) {
    const name = this.getStyleProperty(property);
    if (!name)
      return false;
    const box = paddingProperty ? this.getStyleBox(paddingProperty) : null;
    return drawCachedImage(ctx, name, deflate(bounds, box), update, mode || 0, this);
  };
  P.drawIconLayer = function (ctx, property, paddingProperty, bounds, update) {
    const name = this.getStyleProperty(property);
    if (!name)
      return false;
    const box = paddingProperty ? this.getStyleBox(paddingProperty) : null;
    const rect = deflate(bounds, box);
    return drawIconAligned(ctx, name, intersect(rect, update) || rect, rect, 1, 1, this);
  };

  // Paints the behaviour's layers (its paint member) into the element's border image.
  P.draw = function () {
    const element = this.element;
    if (!element || typeof this.paint !== 'function')
      return;
    const e = this.expansion;
    const width = element.offsetWidth, height = element.offsetHeight;
    this.size = { width, height };
    const cw = width + e.left + e.right, ch = height + e.top + e.bottom;
    if (cw <= 0 || ch <= 0) {
      element.style.borderImage = '';
      return;
    }
    const canvas = document.createElement('canvas');
    canvas.width = cw;
    canvas.height = ch;
    const ctx = canvas.getContext('2d');
    const bounds = { left: 0, top: 0, right: cw, bottom: ch };
    try { this.paint(ctx, bounds, bounds); } catch (err) { B.reportError('painting', err); }
    const drew = !!ctx.vynDrew;
    this.lastPicture = drew ? canvas : null;
    element.style.borderImage = drew ? 'url(' + canvas.toDataURL() + ') 0 fill / 0 / ' + e.top + 'px ' +
                                       e.right + 'px ' + e.bottom + 'px ' + e.left + 'px'
                                     : '';
  };
  // The engine asks for the painter's extent again (its expansion changed).
  P.invalidatePainterInfo = function () { this.invalidatePainter(); };
  // Paints again whenever the element's size changes.
  P.watchSize = function () {
    if (this.sizeObserver || !this.element || !window.ResizeObserver)
      return;
    this.sizeObserver = new ResizeObserver(() => {
      const el = this.element;
      if (el && (el.offsetWidth !== this.size.width || el.offsetHeight !== this.size.height))
        this.invalidatePainter();
    });
    this.sizeObserver.observe(this.element);
  };
  P.unwatchSize = function () {
    if (this.sizeObserver)
      this.sizeObserver.disconnect();
    this.sizeObserver = null;
  };

  B.painting = { imageUrl, getImage, findGuides, computeImageRects, drawCachedImage, drawIconAligned,
                 drawIconImage, intersect, deflate, images };
})();
