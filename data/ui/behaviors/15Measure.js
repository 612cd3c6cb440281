// The natural content size of a page: the widest line its content forms (block elements measured one by
// one, inline runs line by line from the engine's line boxes, tables column by column) and the lowest
// bottom edge of the body's children. Panels, dialogs and flyouts size themselves by it.
window.VynBehaviors && window.VynBehaviors.module && window.VynBehaviors.module('15Measure', {
  exports: ['measure']
}, function () {
  'use strict';
  const B = window.VynBehaviors;
  if (!B || !B.css || B.measure)
    return;
  const C = B.css;
  const styleOf = C.styleOf;

  function isInlineLevel(element) {
    const display = styleOf(element).display;
    return display === 'inline' || display === 'inline-block' || display === 'inline-flex' ||
           display === 'inline-table' || display === 'contents';
  }
  // An element without content of its own (img, br, input...): measured inside the line.
  function isEmptyElement(element) {
    return /^(img|br|input|hr|wbr|embed|canvas|select|textarea|button)$/.test(element.localName);
  }

  // The widest line of the inline content from start to end (both nodes of one parent, end exclusive).
  function measureWidestLine(nodes) {
    if (nodes.length === 0)
      return 0;
    const doc = nodes[0].ownerDocument;
    const range = doc.createRange();
    range.setStartBefore(nodes[0]);
    range.setEndAfter(nodes[nodes.length - 1]);
    const lines = []; // { top, bottom, left, right }
    for (const r of range.getClientRects()) {
      if (r.width === 0 && r.height === 0)
        continue;
      let line = lines.find((l) => r.top < l.bottom && r.bottom > l.top);
      if (!line) {
        line = { top: r.top, bottom: r.bottom, left: r.left, right: r.right };
        lines.push(line);
      }
      line.left = Math.min(line.left, r.left);
      line.right = Math.max(line.right, r.right);
      line.top = Math.min(line.top, r.top);
      line.bottom = Math.max(line.bottom, r.bottom);
    }
    // Margins of inline elements lie outside the line boxes: each adds to its line.
    for (const node of nodes) {
      if (node.nodeType !== Node.ELEMENT_NODE || !C.isShownNode(node))
        continue;
      const r = node.getBoundingClientRect();
      const line = lines.find((l) => r.top < l.bottom && r.bottom > l.top);
      if (line)
        line.right += C.getMargin(node, 1) + C.getMargin(node, 2);
    }
    let widest = 0;
    for (const line of lines)
      widest = Math.max(widest, line.right - line.left);
    return Math.ceil(widest);
  }

  function measureElementWidth(element) {
    if (C.hasNoTrackWidth(element))
      return 0;
    let content = 0;
    const style = styleOf(element);
    if (element.localName === 'table') {
      content = measureTableWidth(element);
    } else if (style.overflowX !== 'hidden') {
      let run = [];
      const closeRun = () => {
        if (run.length)
          content = Math.max(content, measureWidestLine(run));
        run = [];
      };
      for (let node = element.firstChild; node; node = node.nextSibling) {
        if (node.nodeType === Node.TEXT_NODE) {
          run.push(node);
        } else if (node.nodeType === Node.ELEMENT_NODE) {
          if (!C.isShownNode(node))
            continue; // skipped without closing the run
          if (isEmptyElement(node) || isInlineLevel(node)) {
            run.push(node);
          } else {
            closeRun();
            content = Math.max(content, measureElementWidth(node));
          }
        }
      }
      closeRun();
    }
    return content + 2 * element.clientLeft + C.getPadding(element, 1) + C.getPadding(element, 2) +
           C.getMargin(element, 1) + C.getMargin(element, 2) + C.getBorderWidth(element, 1) +
           C.getBorderWidth(element, 2);
  }

  function measureTableWidth(table) {
    let spacing = parseInt(table.getAttribute('cellspacing'), 10);
    if (!isFinite(spacing))
      spacing = 2;
    if (styleOf(table).borderCollapse === 'collapse')
      spacing = 0;
    if (C.hasNoTrackWidth(table))
      return 0;
    const columns = [];
    let spacingTotal = 0;
    for (const row of table.rows) {
      let column = 0;
      for (const cell of row.cells) {
        const w = measureElementWidth(cell);
        const span = Math.max(1, cell.colSpan | 0);
        const share = Math.floor(w / span);
        for (let k = 0; k < span; ++k, ++column)
          columns[column] = Math.max(columns[column] || 0, share);
      }
      spacingTotal = Math.max(spacingTotal, spacing * (row.cells.length + 1));
    }
    return columns.reduce((a, b) => a + (b || 0), 0) + spacingTotal;
  }

  let scrollBarSize = 0;
  function systemScrollBarSize() {
    if (!scrollBarSize) {
      const probe = document.createElement('div');
      probe.style.cssText = 'position:absolute;top:-200px;width:100px;height:100px;overflow:scroll';
      (document.body || document.documentElement).appendChild(probe);
      scrollBarSize = probe.offsetWidth - probe.clientWidth || 15;
      probe.remove();
    }
    return scrollBarSize;
  }

  // { width, height } of the document's body content.
  function measureDocumentContentSize(doc, includeScrollBars) {
    C.emCache.on = true;
    C.emCache.element = null;
    try {
      const body = B.checked(doc && doc.body);
      let width = 0, height = 0;
      for (let node = body.firstChild; node; node = node.nextSibling) {
        if (node.nodeType === Node.ELEMENT_NODE) {
          if (!C.isShownNode(node))
            continue;
          const rect = node.getBoundingClientRect();
          height = Math.max(height, rect.bottom);
          let w = rect.width;
          if (C.isBlockLevel(node)) {
            try {
              w = measureElementWidth(node);
            } catch (e) {
              if (!(e instanceof B.CheckedFailure))
                throw e;
            }
          }
          width = Math.max(width, w);
        } else if (node.nodeType === Node.TEXT_NODE && node.data.trim().length) {
          const range = doc.createRange();
          range.selectNode(node);
          const rect = range.getBoundingClientRect();
          height = Math.max(height, rect.bottom);
          width = Math.max(width, rect.width);
        }
      }
      width += C.getBorderWidth(body, 2) + C.getBorderWidth(body, 1) + C.getMargin(body, 2) + C.getMargin(body, 1);
      height += C.getBorderWidth(body, 3) + C.getMargin(body, 3) + body.scrollTop;
      if (includeScrollBars && body.clientWidth >= 1 && body.clientHeight >= 1) {
        const style = styleOf(body);
        if (style.overflowX === 'scroll' || body.clientWidth < body.scrollWidth)
          height += systemScrollBarSize();
        if (style.overflowY === 'scroll' || body.clientHeight < body.scrollHeight)
          width += systemScrollBarSize();
      }
      return { width: Math.ceil(width), height: Math.ceil(height) };
    } finally {
      C.emCache.on = false;
      C.emCache.element = null;
    }
  }

  B.measure = { measureDocumentContentSize, measureElementWidth, measureTableWidth, measureWidestLine };
});
