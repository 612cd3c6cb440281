// Texts of the strings table: an element with the behaviour StringTableText shows the text of its
// "textid" (the English text when the table has none).
(function () {
  'use strict';
  const B = window.VynBehaviors;
  if (!B || B.stringTableText)
    return;

  function lookUp(id) {
    try {
      const ui = window.vyn && window.vyn.ui;
      const text = ui ? ui.getText(id) : null;
      return typeof text === 'string' && text.length ? text : id;
    } catch (e) {
      return id;
    }
  }

  class StringTableText extends B.ElementBehavior {
    onContentReady() {
      const id = this.getStringAttribute('textid');
      if (id && this.element)
        this.element.textContent = lookUp(id);
    }
  }
  B.define('StringTableText', StringTableText);

  B.stringTableText = { lookUp };
})();
