// Command buttons: a click runs the button's "command" (a right-button click its "rcommand" when it has
// one), else shows its "commandSet". Each button is known to the command manager under both texts from
// content ready to detach; the manager marks the buttons of the running command "active".
(function () {
  'use strict';
  const B = window.VynBehaviors;
  if (!B || !B.UIControl || B.commandButtons)
    return;
  const host = B.host;
  const kRightButton = 2;

  class CommandButtonBehavior extends B.UIControl {
    constructor() {
      super();
      this.active = false;
      this.token = 0;
    }

    onInit() {
      super.onInit();
      const self = this;
      this.expose({
        get active() { return self.active; },
        set active(value) { self.putActive(!!value); },
      });
    }

    onContentReady() {
      const element = this.element;
      if (!element)
        return;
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

    onClick(event) {
      const button = this.pressedButton === kRightButton ? kRightButton : 1;
      this.registerEvent('onButtonClick', { button });
      const h = host();
      if (!h)
        return;
      const rcommand = button === kRightButton ? this.getStringAttribute('rcommand') : null;
      const command = rcommand || this.getStringAttribute('command');
      const commandSet = this.getStringAttribute('commandSet');
      try {
        if (command)
          h.execCommand(command);
        else if (commandSet)
          h.execCommandSet(commandSet);
      } catch (e) { B.reportError('running the command of a button', e); }
    }
  }
  B.define('CommandButton', CommandButtonBehavior);

  B.commandButtons = { CommandButtonBehavior };
})();
