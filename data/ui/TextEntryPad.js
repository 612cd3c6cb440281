// The keys of an entry pad (NumericTextEntry.htm, PointTextEntry.htm). The pad's element names its last
// key ("data-extra"); the field's control is the global "TextInput" (set by the field when the pad opens),
// and "NoDecimalPoint" and "NoMinus" hide those keys for integer fields.
(function () {
  const pad = document.getElementById('Pad');
  const keys = [['7'], ['8'], ['9'], ['\b', '\u2190', 'Backspace'], ['4'], ['5'], ['6'], ['*', '\u00d7'],
                ['1'], ['2'], ['3'], ['/', '\u00f7'], ['0'], ['.', '.', '', 'DecimalKey'], ['-', '-', '', 'MinusKey'],
                [pad.dataset.extra || '+']];
  for (const [text, label, title, id] of keys) {
    const key = document.createElement('div');
    key.className = 'key';
    key.dataset.text = text;
    key.textContent = label || text;
    if (title)
      key.title = title;
    if (id)
      key.id = id;
    pad.appendChild(key);
  }
  const inline = document.createElement('div');
  inline.className = 'key wide';
  inline.id = 'InlineKey';
  inline.textContent = 'Edit';
  pad.appendChild(inline);

  function applyGlobals() {
    if (typeof TextInput === 'undefined' || !TextInput)
      return;
    const decimal = document.getElementById('DecimalKey');
    try { decimal.textContent = decimal.dataset.text = String(TextInput.decimalPoint); } catch (e) { }
    decimal.classList.toggle('hidden', typeof NoDecimalPoint !== 'undefined' && !!NoDecimalPoint);
    document.getElementById('MinusKey').classList.toggle('hidden', typeof NoMinus !== 'undefined' && !!NoMinus);
  }
  window.addEventListener('vynglobalschanged', applyGlobals);
  pad.addEventListener('mousedown', function (event) {
    event.preventDefault(); // the field keeps the keyboard
    const key = event.target.closest('.key');
    if (!key || typeof TextInput === 'undefined' || !TextInput)
      return;
    applyGlobals();
    if (key.id === 'InlineKey')
      TextInput.activateInline();
    else if (key.dataset.text)
      TextInput.onInput(key.dataset.text);
  });
  applyGlobals();
})();
