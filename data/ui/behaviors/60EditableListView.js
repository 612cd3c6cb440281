// Editable lists: an element with a "classid" attribute becomes a table whose cells are edited in place
// with an input, and whose rows the program keeps (the control made for the class id through
// "__vynListControls"). A click into a cell edits it; Enter, leaving the editor, scrolling or the wheel
// end the edit and hand the text to the program; Tab and Shift+Tab move to the next and previous cell,
// wrapping from the last cell to the first and back. The element answers add() and remove().
(function () {
  'use strict';
  if (!/^vyn:/i.test(document.URL) || window.VynEditableLists)
    return;
  // The list class is made when a page first has a list (most pages have none).
  let listClass = null;
  function editableListView() {
    if (!listClass)
      listClass = makeListClass();
    return listClass;
  }
  function makeListClass() {
    const behaviorHost = () => window.__vynBehaviorHost || null;

    function setTextFieldFocused(on) {
      try { const h = behaviorHost(); if (h) h.setTextFieldFocused(on); } catch (e) { }
    }

    class EditableListView {
      constructor(element, classId) {
        this.element = element;
        this.columns = [];
        this.rows = [];
        this.selected = -1;
        this.editing = false;
        this.editRow = -1;
        this.editColumn = -1;
        this.editor = null;
        this.control = null;
        element.classList.add('vyn-list');
        this.scroller = document.createElement('div');
        this.scroller.className = 'vyn-list-scroll';
        this.table = document.createElement('table');
        this.table.className = 'vyn-list-table';
        this.head = this.table.createTHead();
        this.body = this.table.createTBody();
        this.scroller.appendChild(this.table);
        element.appendChild(this.scroller);
        // The user's scrolling ends an edit; the list's own (bringing a cell into view) does not.
        this.ownScroll = null;
        this.scroller.addEventListener('scroll', () => {
          const own = this.ownScroll;
          if (own && own.top === this.scroller.scrollTop && own.left === this.scroller.scrollLeft)
            return;
          this.endEdit();
        });
        this.scroller.addEventListener('wheel', () => this.endEdit(), { passive: true });
        this.body.addEventListener('pointerdown', (event) => this.onPress(event));
        const self = this;
        for (const name of ['add', 'remove'])
          Object.defineProperty(element, name, {
            configurable: true, enumerable: false,
            value() { return self.control ? self.control[name]() : 0; },
          });
        try {
          const maker = window.__vynListControls;
          this.control = maker ? maker.create(classId, this) : null;
        } catch (e) {
          this.report('making the list control ' + classId, e);
        }
        window.addEventListener('pagehide', () => this.detach());
      }

      report(what, error) {
        const text = 'List error in ' + what + ': ' + (error && error.message ? error.message : error);
        try { const h = behaviorHost(); if (h) h.log(text); } catch (e) { }
      }

      // The page goes: an open edit is committed first, as when the editor loses the focus.
      detach() {
        this.endEdit();
        const control = this.control;
        this.control = null;
        try { if (control) control.detach(); } catch (e) { }
      }

      // --- what the program calls ---------------------------------------------------------------------------

      setColumns(json) {
        this.columns = JSON.parse(json);
        const row = this.head.insertRow();
        this.head.replaceChildren(row);
        this.columns.forEach(([text, width], index) => {
          const cell = document.createElement('th');
          cell.textContent = text;
          if (index < this.columns.length - 1)
            cell.style.width = width + 'px';
          row.appendChild(cell);
        });
      }

      setRows(json) {
        this.closeEditor();
        this.rows = JSON.parse(json);
        this.body.replaceChildren();
        for (const texts of this.rows) {
          const row = this.body.insertRow();
          for (let column = 0; column < Math.max(1, this.columns.length); ++column)
            row.insertCell().textContent = texts[column] || '';
        }
        this.selectRow(this.selected < this.rows.length ? this.selected : -1, true);
      }

      selectedRow() { return this.selected; }

      selectRow(index, quiet) {
        if (this.selected >= 0 && this.selected < this.body.rows.length)
          this.body.rows[this.selected].classList.remove('selected');
        this.selected = index >= 0 && index < this.body.rows.length ? index : -1;
        if (this.selected >= 0) {
          const row = this.body.rows[this.selected];
          row.classList.add('selected');
          if (!quiet)
            this.scrollIntoView(row);
        }
      }

      scrollToTopLeft() {
        this.scroller.scrollLeft = 0;
        this.scroller.scrollTop = 0;
        this.noteOwnScroll();
      }

      scrollIntoView(node) {
        node.scrollIntoView({ block: 'nearest', inline: 'nearest' });
        this.noteOwnScroll();
      }
      noteOwnScroll() { this.ownScroll = { top: this.scroller.scrollTop, left: this.scroller.scrollLeft }; }

      beginEdit(row, column) {
        if (row < 0 || row >= this.body.rows.length || column < 0 || column >= this.columns.length)
          return;
        if (this.editing && this.editRow === row && this.editColumn === column)
          return;
        if (this.editing)
          this.endEdit();
        if (row >= this.body.rows.length)
          return; // the finished edit changed the rows
        this.selectRow(row);
        const cell = this.body.rows[row].cells[column];
        const text = cell.textContent;
        if (!this.editor)
          this.makeEditor();
        this.editRow = row;
        this.editColumn = column;
        this.editing = true;
        setTextFieldFocused(true);
        cell.textContent = '';
        cell.appendChild(this.editor);
        this.editor.value = text;
        this.editor.style.paddingLeft = this.editor.style.paddingRight = column > 0 ? '5px' : '3px';
        this.editor.focus({ preventScroll: true });
        this.editor.setSelectionRange(0, 0);
        this.scrollIntoView(cell);
      }

      endEdit() {
        if (!this.editing)
          return;
        const row = this.editRow, column = this.editColumn, text = this.editor.value;
        this.closeEditor();
        const cell = this.body.rows[row] && this.body.rows[row].cells[column];
        if (cell)
          cell.textContent = text;
        if (this.rows[row])
          this.rows[row][column] = text;
        try {
          if (this.control)
            this.control.cellEdited(row, column, text);
        } catch (e) { this.report('handing an edit to the program', e); }
      }

      // --- editing ----------------------------------------------------------------------------------------

      closeEditor() {
        if (!this.editing)
          return;
        this.editing = false;
        setTextFieldFocused(false);
        if (this.editor.parentNode)
          this.editor.remove();
      }

      makeEditor() {
        const editor = document.createElement('input');
        editor.type = 'text';
        editor.className = 'vyn-list-editor';
        editor.spellcheck = false;
        editor.addEventListener('keydown', (event) => {
          if (event.key === 'Enter' || event.keyCode === 13) {
            event.preventDefault();
            this.endEdit();
          } else if (event.key === 'Tab' || event.keyCode === 9) {
            event.preventDefault();
            this.nextCell(event.shiftKey);
          }
        });
        editor.addEventListener('blur', () => this.endEdit());
        editor.addEventListener('dblclick', () => editor.select());
        editor.addEventListener('pointerdown', (event) => event.stopPropagation());
        this.editor = editor;
      }

      nextCell(back) {
        const rows = this.body.rows.length, columns = this.columns.length;
        if (!this.editing || rows === 0 || columns === 0)
          return;
        let row = this.editRow, column = this.editColumn + (back ? -1 : 1);
        if (column >= columns) {
          column = 0;
          row = row + 1 >= rows ? 0 : row + 1;
        } else if (column < 0) {
          column = columns - 1;
          row = row - 1 < 0 ? rows - 1 : row - 1;
        }
        this.beginEdit(row, column);
      }

      onPress(event) {
        const cell = event.target.closest ? event.target.closest('td') : null;
        if (!cell || !this.body.contains(cell))
          return;
        event.preventDefault();
        this.beginEdit(cell.parentElement.sectionRowIndex, cell.cellIndex);
      }
    }

    return EditableListView;
  }

  function attachLists() {
    for (const element of document.querySelectorAll('[classid]'))
      if (!element.__vynList)
        element.__vynList = new (editableListView())(element, element.getAttribute('classid'));
  }

  if (document.readyState === 'loading')
    document.addEventListener('DOMContentLoaded', attachLists, { once: true });
  else
    queueMicrotask(attachLists);

  window.VynEditableLists = { get EditableListView() { return editableListView(); }, attachLists };
})();
