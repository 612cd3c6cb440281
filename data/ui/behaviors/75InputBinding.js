// The page's half of bindUIToInput: an element property of a command page bound to a factory input. The
// program's binding object gets the property's value at once and after every change (a behaviour's change
// notice, else the element's "input" and "change" events); the listener lives as long as the page.
window.VynBehaviors && window.VynBehaviors.module && window.VynBehaviors.module('75InputBinding', {
  exports: ['inputBinding']
}, function () {
  'use strict';
  const B = window.VynBehaviors;
  if (!B || B.inputBinding)
    return;

  const kBound = 0, kNoProperty = 2, kFailed = 3;

  // The property's value as the input should take it (a number field's text as a number); undefined when
  // it has none now.
  function readValue(element, property) {
    let value;
    try { value = element[property]; } catch (e) { return undefined; }
    if (typeof value === 'string' && element.localName === 'input' && element.type === 'number') {
      const n = Number(value);
      return value.trim() !== '' && isFinite(n) ? n : undefined;
    }
    return value;
  }

  function bind(element, property, binding) {
    if (!element || !binding || !property || !(property in element))
      return kNoProperty;
    const push = () => {
      const value = readValue(element, property);
      if (value === undefined)
        return;
      try { binding.setValue(value); } catch (e) { B.reportError('the binding of ' + property, e); }
    };
    try {
      const notifier = element.__vynNotify;
      if (notifier && typeof notifier.advise === 'function') {
        notifier.advise({ OnChanged(name) { if (name === property) push(); } });
      } else {
        element.addEventListener('input', push);
        element.addEventListener('change', push);
      }
    } catch (e) {
      B.reportError('bindUIToInput', e);
      return kFailed;
    }
    push();
    return kBound;
  }

  B.inputBinding = { bind };
});
