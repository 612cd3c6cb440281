// The side pane's properties panel: what is selected, its name, style and size, and fields where a new
// size is typed (Enter applies it; an expression over x, y, z, l, h, r and d works too). The program
// tells the panel when to read itself again through the function registered with registerCallback.
(function () {
  'use strict';
  const root = document.getElementById('PropertiesPanel');
  if (!root)
    return;
  const h = window.__vynBehaviorHost || null;
  let panel = null;
  try { panel = window.vyn && window.vyn.ui && window.vyn.ui.propertiesPanel; } catch (e) { panel = null; }
  if (!panel && h)
    panel = h.service('propertiesPanel');
  if (!panel)
    return;

  function text(id) {
    try {
      const t = window.vyn && window.vyn.ui ? window.vyn.ui.getText(id) : '';
      return typeof t === 'string' && t.length ? t : id;
    } catch (e) { return id; }
  }
  function format(value) {
    try {
      if (window.vyn && window.vyn.ui)
        return window.vyn.ui.formatNumber(value, -1);
    } catch (e) { }
    return String(Math.round(value * 1000) / 1000);
  }
  const $ = (id) => document.getElementById(id);
  root.innerHTML =
    '<div class="pp-title"></div>' +
    '<div class="pp-row"><span id="PropertiesType" class="pp-type"></span></div>' +
    '<div class="pp-row"><span class="pp-label" data-text="Properties panel name label"></span>' +
    '<span id="PropertiesName" class="pp-name"></span></div>' +
    '<div class="pp-row"><span class="pp-label" data-text="Properties panel style label"></span>' +
    '<span id="PropertiesSwatch" class="pp-swatch"></span><span id="PropertiesStyle"></span></div>' +
    '<div class="pp-row pp-sizes"><span class="pp-label" data-text="Properties panel size label"></span>' +
    '<input id="PropertiesX" data-key="x"><input id="PropertiesY" data-key="y"><input id="PropertiesZ" data-key="z"></div>' +
    '<div class="pp-row" id="PropertiesRadiusRow"><span class="pp-label" id="PropertiesRadiusLabel"></span>' +
    '<input id="PropertiesRadius" data-key="radius"></div>' +
    '<div class="pp-row" id="PropertiesLengthRow"><span class="pp-label" data-text="Properties panel length label"></span>' +
    '<input id="PropertiesLength" data-key="len"></div>';
  root.querySelector('.pp-title').textContent = text('Properties panel title');
  for (const label of root.querySelectorAll('[data-text]'))
    label.textContent = text(label.dataset.text);

  const fields = Array.from(root.querySelectorAll('input'));
  let editing = null; // the field being typed in: an update leaves its text alone

  function refresh() {
    const count = panel.numSelectedObjects + panel.numSelectedPoints;
    root.style.display = panel.show && count > 0 ? 'block' : 'none';
    if (!panel.show || count === 0)
      return;
    $('PropertiesType').textContent = panel.numSelectedPoints > 0 && panel.numSelectedObjects === 0
      ? String(panel.numSelectedPoints) : panel.objectType;
    $('PropertiesName').textContent = panel.name;
    $('PropertiesStyle').textContent = panel.styleName;
    $('PropertiesSwatch').style.backgroundColor = panel.styleHexColor;
    const box = panel.quickBoundingBox;
    const sizes = box ? [box.xLength, box.yLength, box.zLength] : [0, 0, 0];
    ['PropertiesX', 'PropertiesY', 'PropertiesZ'].forEach((id, i) => {
      if ($(id) !== editing)
        $(id).value = format(sizes[i]);
    });
    const diameter = panel.useDiameter;
    $('PropertiesRadiusRow').style.display = panel.hasRadius ? '' : 'none';
    $('PropertiesRadiusLabel').textContent =
      text(diameter ? 'Properties panel diameter label' : 'Properties panel radius label');
    $('PropertiesRadius').dataset.key = diameter ? 'diameter' : 'radius';
    if ($('PropertiesRadius') !== editing)
      $('PropertiesRadius').value = format(diameter ? 2 * panel.radius : panel.radius);
    $('PropertiesLengthRow').style.display = panel.hasLength ? '' : 'none';
    if ($('PropertiesLength') !== editing)
      $('PropertiesLength').value = format(panel.length);
  }

  for (const field of fields) {
    field.autocomplete = 'off';
    field.spellcheck = false;
    field.className = 'pp-field';
    field.addEventListener('focus', () => {
      editing = field;
      if (h) h.setTextFieldFocused(true);
      field.select();
    });
    field.addEventListener('blur', () => {
      if (editing === field)
        editing = null;
      if (h) h.setTextFieldFocused(false);
      refresh();
    });
    field.addEventListener('keydown', (event) => {
      if (event.key === 'Enter') {
        event.preventDefault();
        const value = field.value;
        editing = null;
        panel.editSize(field.dataset.key, value, false);
        refresh();
        field.select();
        editing = field;
      } else if (event.key === 'Escape') {
        editing = null;
        refresh();
        field.blur();
      }
    });
  }
  $('PropertiesName').addEventListener('click', () => panel.editName());

  window.PropertiesPanelRefresh = refresh;
  panel.registerCallback(refresh);
  refresh();
})();
