// Behaviours that only paint: "VynImage" (its images in place of its text), "PaletteHeader" (a palette's
// header strip, drawn over the lower half of a header taller than 6 pixels) and "BackgroundPainter".
window.VynBehaviors && window.VynBehaviors.module && window.VynBehaviors.module('27PaintedImages', {
  exports: ['paintedImages'], names: ['VynImage', 'PaletteHeader', 'BackgroundPainter']
}, function () {
  'use strict';
  const B = window.VynBehaviors;
  if (!B || !B.painting || B.paintedImages)
    return;

  // The content that leaves an element no text of its own ("Spacer" writes the same).
  const kEmptyContent = "<span style='font-size:0px'></span>";

  class PainterOnly extends B.PainterBehavior {
    onContentReady() { this.invalidatePainter(); }
  }

  class VynImage extends PainterOnly {
    onContentReady() {
      this.setInnerHtml(kEmptyContent);
      super.onContentReady();
    }
    draw(ctx, bounds, update) {
      this.paintStyleImage(ctx, 'backImage', 'backImagePadding', bounds, update);
      this.paintStyleIcon(ctx, 'icon', 'iconPadding', bounds, update);
    }
  }

  class PaletteHeader extends PainterOnly {
    draw(ctx, bounds, update) {
      const h = bounds.bottom - bounds.top;
      if (h > 6) {
        // The lower h - floor(h/2) pixels: 4 of a 7-pixel header.
        const area = { left: bounds.left, top: bounds.top + Math.trunc(h / 2), right: bounds.right,
                       bottom: bounds.bottom };
        this.paintStyleImage(ctx, 'backImage', 'backImagePadding', area, B.painting.intersect(update, area));
      } else {
        this.paintStyleImage(ctx, 'backImage', 'backImagePadding', bounds, update);
      }
    }
  }

  class BackgroundPainter extends PainterOnly {
    draw(ctx, bounds, update) { this.paintStyleImage(ctx, 'backImage', 'backImagePadding', bounds, update); }
  }

  B.define('VynImage', VynImage);
  B.define('PaletteHeader', PaletteHeader);
  B.define('BackgroundPainter', BackgroundPainter);
  B.paintedImages = { kEmptyContent };
});
