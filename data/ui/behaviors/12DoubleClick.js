// Double clicks in the program's pages: only where a double click means something of its own (editable
// text, or an element whose style says "--allowdblclick: true") does it act as one. Anywhere else the
// second press of a fast double click is a plain press: it selects no word, and the page hears no
// "dblclick", so a button clicked twice quickly is clicked twice.
(function () {
  'use strict';
  const B = window.VynBehaviors;
  if (!B || !B.css || B.doubleClick)
    return;
  const C = B.css;

  function isButton(element) {
    if (element.localName === 'button')
      return true;
    return element.localName === 'input' && /^(button|submit|reset|image|checkbox|radio)$/i.test(element.type);
  }
  function isEditable(element) {
    if (element.isContentEditable || element.contentEditable === 'true')
      return true;
    if (element.localName === 'textarea')
      return !element.readOnly && !element.disabled;
    return element.localName === 'input' && !isButton(element) && !element.readOnly && !element.disabled;
  }
  function flyoutsDisabled() {
    const host = window.__vynBehaviorHost;
    try {
      return !!(host && host.disableNumericInputFlyout());
    } catch (e) {
      return false;
    }
  }
  // Whether a double click on the element acts as one.
  function allowsDoubleClick(element) {
    if (!element || element.nodeType !== Node.ELEMENT_NODE)
      return false;
    const own = C.toBool(C.styleOf(element).getPropertyValue('--allowdblclick').trim() || null);
    if (own !== null && !flyoutsDisabled())
      return own;
    return isEditable(element) && !isButton(element);
  }
  function target(event) {
    return document.elementFromPoint(event.clientX, event.clientY) || event.target;
  }

  document.addEventListener('mousedown', (event) => {
    if (event.detail >= 2 && !allowsDoubleClick(target(event)))
      event.preventDefault();
  }, true);
  document.addEventListener('dblclick', (event) => {
    if (!allowsDoubleClick(target(event))) {
      event.stopImmediatePropagation();
      event.preventDefault();
    }
  }, true);

  B.doubleClick = { allowsDoubleClick };
})();
