// Command buttons: "CommandButton" runs its "command" on a click (a right-button click its "rcommand"
// when it has one), else shows its "commandSet"; "CommandSplitButton" does the same and shows the
// launched look while its menu is open; "CommandMenuButton" opens its menu on the press; "IconButton" is
// a plain button with a back image and an icon. The three command buttons put an image box (a DIV of the
// style's "image-width" and "image-height") first in their element, where the icon is drawn, and are
// known to the command manager under both texts from content ready to detach; the manager marks the
// buttons of the running command "active" and opens the palette row of a command set's first button.
window.VynBehaviors && window.VynBehaviors.module && window.VynBehaviors.module('50CommandButton', {
  exports: ['commandButtons'], names: ['CommandButton', 'CommandSplitButton', 'CommandMenuButton', 'IconButton']
}, function () {
  'use strict';
  const B = window.VynBehaviors;
  if (!B || !B.ButtonBase || B.commandButtons)
    return;
  const host = B.host;

  let llama = null;
  function isLlamaMode() {
    if (llama === null) {
      const s = B.buttons.host();
      try { llama = !!s && !!s.llamaMode(); } catch (e) { llama = false; }
    }
    return llama;
  }

  class CommandButtonBase extends B.ButtonBase {
    constructor() {
      super();
      this.active = false;
      this.token = 0;
    }

    prepare() {
      super.prepare();
      this.imageSize = { width: this.getStyleProperty('image-width'), height: this.getStyleProperty('image-height') };
    }

    onContentReady() {
      const element = this.element;
      if (!element)
        return;
      // The image box, where the icon is drawn.
      const size = this.imageSize || { width: this.getStyleProperty('image-width'),
                                       height: this.getStyleProperty('image-height') };
      const box = element.ownerDocument.createElement('div');
      box.className = 'vynImageBox';
      if (size.width)
        box.style.width = size.width;
      if (size.height)
        box.style.height = size.height;
      element.insertBefore(box, element.firstChild);
      const command = this.getStringAttribute('command') || '';
      const commandSet = this.getStringAttribute('commandSet') || '';
      if (command || commandSet) {
        try {
          const h = host();
          this.token = h ? h.registerCommandButton(element, command, commandSet) : 0;
        } catch (e) { B.reportError('registering a command button', e); }
      }
      super.onContentReady();
    }

    onDetach() {
      try {
        const h = host();
        if (h && this.token)
          h.unregisterCommandButton(this.token);
      } catch (e) { }
      this.token = 0;
      super.onDetach();
    }

    putActive(value) {
      if (value === this.active)
        return;
      this.active = value;
      if (this.element)
        this.element.classList.toggle('active', value);
      this.invalidatePainter();
      this.notifyChanged('active');
    }

    // A click on an expanded command-set button while no command runs closes the set and runs nothing.
    onClick(event) {
      if (this.commandSetExpanded) {
        const h = host();
        let running = false;
        try { running = !!h && !!h.isCommandRunning(); } catch (e) { }
        if (!running) {
          const panel = B.buttons.commandSetPanel(this.element.ownerDocument);
          if (panel)
            panel.Clear();
          this.suppressCommand = true;
        }
      }
      try {
        super.onClick(event);
      } finally {
        this.suppressCommand = false;
      }
    }

    // The icon in the image box, moved by the bounds' corner; the bounds without the painter expansion.
    paintIcon(ctx, bounds, update, allowLlama) {
      const e = this.expansion;
      const inner = { left: bounds.left + e.left, top: bounds.top + e.top, right: bounds.right - e.right,
                      bottom: bounds.bottom - e.bottom };
      const clip = B.painting.intersect(update, inner);
      const box = this.getFirstChildRect({ x: inner.left, y: inner.top });
      if (!box || !clip)
        return;
      if (allowLlama && isLlamaMode()) {
        this.paintIconImage(ctx, 'res://LLAMAICON', box, clip);
        return;
      }
      this.paintStyleIcon(ctx, 'icon', 'iconPadding', box, clip);
    }
  }

  class CommandButtonBehavior extends CommandButtonBase {
    draw(ctx, bounds, update) {
      let back;
      if (this.commandSetExpanded)
        back = this.commandSetSegment === 1 ? 'commandSetBackImageLeft'
             : this.commandSetSegment === 3 ? 'commandSetBackImageRight' : 'commandSetBackImageMiddle';
      else
        back = this.active ? 'activeBackImage' : 'backImage';
      this.paintStyleImage(ctx, back, 'backImagePadding', bounds, update);
      this.paintIcon(ctx, bounds, update, true);
    }
  }

  class CommandSplitButtonBehavior extends CommandButtonBase {
    draw(ctx, bounds, update) {
      const back = this.menuOpen && this.hasStrip() ? 'backImageLaunched'
                 : this.active ? 'activeBackImage' : 'backImage';
      this.paintStyleImage(ctx, back, 'backImagePadding', bounds, update);
      this.paintIcon(ctx, bounds, update, false);
    }
  }

  class CommandMenuButtonBehavior extends CommandSplitButtonBehavior {
    draw(ctx, bounds, update) {
      const back = this.menuOpen || this.hasStrip() ? 'backImageLaunched' : 'backImage';
      this.paintStyleImage(ctx, back, 'backImagePadding', bounds, update);
      this.paintIcon(ctx, bounds, update, false);
    }
    // The menu opens on the press.
    onMouseDown(event) {
      super.onMouseDown(event);
      if (!this.menuOpen)
        this.openMenu();
    }
  }

  class IconButtonBehavior extends B.ButtonBase {
    draw(ctx, bounds, update) {
      this.paintStyleImage(ctx, 'backImage', 'backImagePadding', bounds, update);
      this.paintStyleIcon(ctx, 'icon', 'iconPadding', bounds, update);
    }
  }

  B.controls.controlMembers(CommandButtonBase, {
    get active() { return this.active; },
    set active(value) { this.putActive(!!value); },
  });
  B.define('CommandButton', CommandButtonBehavior);
  B.define('CommandSplitButton', CommandSplitButtonBehavior);
  B.define('CommandMenuButton', CommandMenuButtonBehavior);
  B.define('IconButton', IconButtonBehavior);

  B.commandButtons = { CommandButtonBase, CommandButtonBehavior, CommandSplitButtonBehavior,
                       CommandMenuButtonBehavior, IconButtonBehavior };
});
