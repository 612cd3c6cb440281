// Fragments of the UI folder put into a page while it is parsed: "ContentLoader" replaces its element's
// content with a file ("content", else the tag name plus ".htm"), "Template" inserts a file after its
// element with the element's content in place of the file's first "%1%", "Spacer" empties its element.
// The program reads each file once and keeps its text.
window.VynBehaviors && window.VynBehaviors.module && window.VynBehaviors.module('28Fragments', {
  exports: ['fragments'], names: ['ContentLoader', 'Template', 'Spacer']
}, function () {
  'use strict';
  const B = window.VynBehaviors;
  if (!B || B.fragments)
    return;
  const kEmptyContent = "<span style='font-size:0px'></span>";

  // The file's text; "" when it is missing, unreadable or empty.
  function loadFragment(name) {
    try {
      const s = B.service('pageControls');
      const text = s ? s.loadFragment(name) : '';
      return typeof text === 'string' ? text : '';
    } catch (e) {
      B.reportError('loading ' + name, e);
      return '';
    }
  }

  function tagNameOf(element) {
    const name = element.localName || '';
    const colon = name.indexOf(':');
    return colon < 0 ? name : name.substring(colon + 1);
  }

  class ContentLoader extends B.ElementBehavior {
    onContentReady() {
      const element = this.element;
      if (!element)
        return;
      let name = this.getStringAttribute('content');
      if (!name) {
        const tag = tagNameOf(element);
        name = tag ? tag + '.htm' : '';
      }
      if (!name)
        return;
      const text = loadFragment(name);
      if (text)
        this.setInnerHtml(text);
    }
  }

  class Template extends B.ElementBehavior {
    onContentReady() {
      const name = this.getStringAttribute('template');
      if (!name || !this.element)
        return;
      const text = loadFragment(name);
      if (!text)
        return;
      const content = this.element.innerHTML || '';
      const at = text.indexOf('%1%');
      if (at < 0)
        return;
      this.insertAdjacentHtml('afterend', text.substring(0, at) + content + text.substring(at + 3));
    }
  }

  class Spacer extends B.ElementBehavior {
    onContentReady() { this.setInnerHtml(kEmptyContent); }
  }

  B.define('ContentLoader', ContentLoader);
  B.define('Template', Template);
  B.define('Spacer', Spacer);
  B.fragments = { loadFragment };
});
