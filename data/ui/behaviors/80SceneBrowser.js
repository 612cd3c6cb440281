// The scene browser's rows. The program computes the rows (the Objects, Types and Styles sections with
// their state bits and icon names) and hands them over in one call, applyModel, per rebuild; this
// behaviour draws them as vyn:SceneBrowserItem rows (each followed by the vyn:EndItem that closes its
// children) and sends clicks on their cells back to the program's service "sceneBrowser".
//
// Cells: 1 state icons, 2 swatch, 3 plus/minus box, 4 name, 5 menu launcher.
window.VynBehaviors && window.VynBehaviors.module && window.VynBehaviors.module('80SceneBrowser', {
  exports: ['sceneBrowser'], names: ['SceneBrowser']
}, function () {
  'use strict';
  const B = window.VynBehaviors;
  if (!B || B.sceneBrowser)
    return;

  const kImageFolder = 'vyn://ui/';

  function make(tag, className) {
    const element = document.createElement(tag);
    if (className)
      element.className = className;
    return element;
  }

  class SceneBrowser extends B.ElementBehavior {
    onContentReady() {
      this.service = B.service('sceneBrowser');
      this.rows = new Map();     // row id -> { item, end, data, parent, children, level, expanded }
      this.sections = [];        // section rows in order
      this.signatures = new Map(); // section id -> the row ids and texts it was built with
      this.model = null;
      if (!this.service || !this.element)
        return;
      const el = this.element;
      el.classList.add('SceneBrowser');
      this.listeners = [
        ['mousedown', (e) => this.onMouseDown(e)],
        ['mouseover', (e) => this.onMouseOver(e)],
        ['contextmenu', (e) => e.preventDefault()],
      ];
      for (const [name, fn] of this.listeners)
        el.addEventListener(name, fn);
      const page = {
        applyModel: (json) => { this.applyModel(json); return true; },
        clear: () => { this.clear(); return true; },
      };
      this.token = this.service.attach(page, document.URL);
    }

    onDetach() {
      if (this.service && this.token)
        try { this.service.detach(this.token); } catch (e) { }
      if (this.listeners && this.element)
        for (const [name, fn] of this.listeners)
          this.element.removeEventListener(name, fn);
      this.token = 0;
    }

    clear() {
      if (this.element)
        this.element.innerHTML = '';
      this.rows = new Map();
      this.sections = [];
      this.signatures = new Map();
    }

    applyModel(json) {
      let model;
      try { model = JSON.parse(json); } catch (e) { return; }
      this.model = model;
      const el = this.element;
      if (!el)
        return;
      // Inline, the browser takes at most its share of the side pane, which is as tall as the main
      // window's client area (a share of the viewport, so it follows the window's size).
      el.style.maxHeight = model.inline && model.maxPercentHeight ? model.maxPercentHeight + 'vh' : '';
      el.classList.toggle('highlight-active', !!model.highlightActive);
      model.sections.forEach((section, index) => this.applySection(section, index));
    }

    // A section: created on first use; its rows rebuilt only when their ids or texts changed, else only
    // their states, swatches and active marks are repainted.
    applySection(section, index) {
      let row = this.rows.get(section.id);
      if (!row) {
        row = this.insertRow({ id: section.id, text: section.text, menu: section.menu || '' }, null, 0, true);
        row.expanded = true;
        if (section.empty !== undefined) {
          const content = make('div', 'SceneBrowserContent');
          content.style.display = 'none';
          content.textContent = section.empty;
          row.item.after(content);
          row.emptyContent = content;
        }
        this.sections[index] = row;
      }
      row.item.querySelector('.sb-name').textContent = section.text;
      const signature = JSON.stringify(this.flatten(section.rows).map((r) => [r.id, r.text, r.colour || '']));
      if (this.signatures.get(section.id) !== signature) {
        this.removeChildren(row);
        this.insertRows(section.rows, row);
        this.signatures.set(section.id, signature);
      } else {
        for (const data of this.flatten(section.rows))
          this.updateRow(this.rows.get(data.id), data);
      }
      if (row.emptyContent)
        row.emptyContent.style.display = section.rows.length === 0 && row.expanded ? 'block' : 'none';
      this.layOut(row);
    }

    flatten(rows, out = []) {
      for (const r of rows) {
        out.push(r);
        if (r.rows)
          this.flatten(r.rows, out);
      }
      return out;
    }

    insertRows(rows, parent) {
      for (const data of rows) {
        const row = this.insertRow(data, parent, parent.level + 1, !!data.group);
        if (data.rows) {
          row.expanded = false;
          this.insertRows(data.rows, row);
        }
      }
    }

    // A vyn:SceneBrowserItem and its vyn:EndItem: a section at the end of the browser, a row just before
    // its parent's end element.
    insertRow(data, parent, level, expandable) {
      const item = make('vyn:SceneBrowserItem');
      const end = make('vyn:EndItem');
      end.style.display = 'none';
      item.dataset.row = data.id;
      item.dataset.level = String(level);
      if (level === 0)
        item.className = 'SceneBrowserSection';
      const row = { item, end, data, parent, children: [], level, expanded: true, expandable };
      const icons = data.state !== undefined;
      if (icons) {
        const cell = make('span', 'sb-icons');
        cell.dataset.cell = '1';
        cell.append(make('img', 'sb-lock'), make('img', 'sb-vis'));
        item.append(cell);
      }
      if (data.colour !== undefined) {
        const cell = make('span', 'sb-swatch');
        cell.dataset.cell = '2';
        cell.append(make('span', 'sb-swatch-fill'));
        item.append(cell);
      }
      const indent = make('span', 'sb-indent');
      indent.style.width = 'calc(' + Math.max(level - 1, 0) + ' * var(--row-height))';
      if (level === 1 && !icons && data.colour === undefined)
        indent.classList.add('sb-indent-plain');
      item.append(indent);
      if (expandable || level > 1) {
        const box = make('span', 'sb-plusminus');
        box.dataset.cell = '3';
        if (!expandable)
          box.classList.add('sb-leaf');
        item.append(box);
      }
      const name = make('span', 'sb-name');
      name.dataset.cell = '4';
      name.textContent = data.text;
      item.append(name);
      if (data.menu) {
        const launcher = make('span', 'sb-launcher');
        launcher.dataset.cell = '5';
        item.append(launcher);
      }
      if (parent) {
        parent.end.before(item, end);
        parent.children.push(row);
      } else {
        this.element.append(item, end);
      }
      this.rows.set(data.id, row);
      this.updateRow(row, data);
      return row;
    }

    removeChildren(row) {
      for (const child of row.children) {
        this.removeChildren(child);
        child.item.remove();
        child.end.remove();
        this.rows.delete(child.data.id);
      }
      row.children = [];
    }

    updateRow(row, data) {
      if (!row)
        return;
      row.data = data;
      const item = row.item;
      item.classList.toggle('expanded', row.expanded);
      item.classList.toggle('expandable', row.expandable);
      if (data.state !== undefined) {
        item.classList.toggle('no-objects', data.state === 0);
        const lock = item.querySelector('.sb-lock');
        const vis = item.querySelector('.sb-vis');
        const show = (img, name) => {
          img.style.display = name ? '' : 'none';
          if (name && img.dataset.image !== name) {
            img.src = kImageFolder + name;
            img.dataset.image = name;
          }
          if (!name)
            img.dataset.image = '';
          img.classList.toggle('split', /Split\.png$/.test(name || ''));
        };
        show(lock, data.lock);
        show(vis, data.vis);
        item.dataset.state = String(data.state);
      }
      if (data.colour !== undefined) {
        item.querySelector('.sb-swatch-fill').style.backgroundColor = data.colour;
        item.classList.toggle('active', !!data.active);
      }
    }

    // The rows under the section: shown when every ancestor is expanded, with odd and even shading from the
    // first shown row.
    layOut(section) {
      let parity = 1;
      const visit = (row, shown) => {
        for (const child of row.children) {
          child.item.style.display = shown ? '' : 'none';
          if (shown) {
            child.item.classList.toggle('odd', parity === 1);
            child.item.classList.toggle('even', parity === 2);
            parity = parity === 1 ? 2 : 1;
          }
          child.item.classList.toggle('expanded', child.expanded);
          visit(child, shown && child.expanded);
        }
      };
      section.item.classList.toggle('expanded', section.expanded);
      visit(section, section.expanded);
      if (section.emptyContent)
        section.emptyContent.style.display =
          section.children.length === 0 && section.expanded ? 'block' : 'none';
    }

    toggleExpanded(row) {
      row.expanded = !row.expanded;
      let top = row;
      while (top.parent)
        top = top.parent;
      this.layOut(top);
      if (row.expanded && this.model && this.model.inline) {
        const w = window;
        const compact = typeof w.CompactPaletteHeaders === 'function';
        if ('g_DontCompactSceneBrowser' in w) w.g_DontCompactSceneBrowser = true;
        try { if (compact) w.CompactPaletteHeaders(); } catch (e) { }
        if ('g_DontCompactSceneBrowser' in w) w.g_DontCompactSceneBrowser = false;
      }
    }

    hit(event) {
      const cell = event.target.closest ? event.target.closest('[data-cell]') : null;
      const item = event.target.closest ? event.target.closest('[data-row]') : null;
      const row = item ? this.rows.get(item.dataset.row) : null;
      return { row, cell: cell && item && item.contains(cell) ? Number(cell.dataset.cell) : 0 };
    }

    onMouseDown(event) {
      const { row, cell } = this.hit(event);
      if (!row || !cell || (event.button !== 0 && event.button !== 2))
        return;
      event.preventDefault();
      if (cell === 3 || (cell === 4 && row.expandable)) {
        if (event.button === 0)
          this.toggleExpanded(row);
        return;
      }
      if (cell === 5) {
        const r = row.item.getBoundingClientRect();
        const frame = window.frameElement ? window.frameElement.getBoundingClientRect() : { left: 0, top: 0 };
        this.service.openMenu(this.token, row.data.menu, Math.round(r.left + frame.left),
                              Math.round(r.top + frame.top), Math.round(r.right + frame.left),
                              Math.round(r.bottom + frame.top), document.URL);
        return;
      }
      this.dragging = cell === 1 && event.button === 0;
      this.lastDragRow = row.data.id;
      this.service.click(this.token, row.data.id, cell, event.button, event.ctrlKey, event.shiftKey);
    }

    onMouseOver(event) {
      if (!this.dragging)
        return;
      if (!(event.buttons & 1)) {
        this.dragging = false;
        return;
      }
      const { row, cell } = this.hit(event);
      if (row && cell === 1 && row.data.id !== this.lastDragRow) {
        this.lastDragRow = row.data.id;
        this.service.drag(this.token, row.data.id);
      }
    }
  }
  B.define('SceneBrowser', SceneBrowser);

  B.sceneBrowser = { SceneBrowser };
});
