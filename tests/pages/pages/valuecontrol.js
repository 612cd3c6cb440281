// A control with a value on the control base, for the tests: it counts the writes of its value and
// persists it on command pages.
class ValueControl extends VynBehaviors.UIControl {
  constructor() { super(); this.persistValue = true; this.current = ''; this.sets = 0; }
  onInit() {
    super.onInit();
    const self = this;
    this.expose({
      get value() { return self.current; },
      set value(v) {
        ++self.sets;
        if (self.current === v)
          return;
        self.current = v;
        self.notifyChanged('value');
      },
      get sets() { return self.sets; },
    });
  }
}
VynBehaviors.define('NumericTextInput', ValueControl);
