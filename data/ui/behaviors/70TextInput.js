// The text inputs: "TextInput" (free text), "NumericTextInput", "IntegerTextInput",
// "UnsignedIntegerTextInput", "PointTextInput" and the point-input bar's "DistanceCoordinateText",
// "AngleCoordinateText" and "XYZCoordinateText". They share one base: characters typed over a viewport
// reach the first input of the auto-focus list that takes them (the program's keyboard router), Enter
// commits the typed value and gives the keyboard back to the window, Esc abandons the entry, and a changed
// value tells bindings (its property's change notice) and the page ("onValueChange").
//
// Numbers, distances, expressions and points are read and written by the program (the behaviour host's
// service "textInputs"), in the document's units; an expression is evaluated with arithmetic and Math
// only.
window.VynBehaviors && window.VynBehaviors.module && window.VynBehaviors.module('70TextInput', {
  exports: ['TextInputBehavior', 'textInputs'],
  names: ['TextInput', 'NumericTextInput', 'IntegerTextInput', 'UnsignedIntegerTextInput', 'PointTextInput',
    'DistanceCoordinateText', 'AngleCoordinateText', 'XYZCoordinateText']
}, function () {
  'use strict';
  const B = window.VynBehaviors;
  if (!B || !B.UIControl || B.TextInputBehavior)
    return;

  const inputs = () => B.service('textInputs');

  // A field listens to its element from the first of these events that reaches it.
  const kFieldEvents = ['dragstart', 'mouseup', 'focus', 'blur', 'dblclick', 'input', 'scroll'];
  B.controls.wakeOnFirstEvent(kFieldEvents, 'fieldAsleep', 'listenToField');

  // The inputs that become ready in one pass join the program's list together, in the order they became
  // ready, once the pass's content-ready steps are done: one call for a page of inputs rather than one each,
  // which the page does not wait for. Those that leave together (as their page goes) leave it in one call
  // as well, each under a token of the page's own.
  const registrations = []; // { behavior, autofocus } waiting to join
  function registerReadyInputs() {
    const waiting = registrations.splice(0).filter((r) => r.behavior.element);
    const s = waiting.length ? inputs() : null;
    if (!s)
      return;
    const entries = [], behaviors = [];
    for (const { behavior, autofocus } of waiting) {
      behavior.inputToken = B.pageToken();
      entries.push(behavior.inputToken + ',' + (autofocus ? 1 : 0) + ',' + behavior.coordinateSlot);
      behaviors.push(behavior);
    }
    try {
      B.post(s, 'registerInputs', topPageUrl(), entries.join(' '), ...behaviors);
    } catch (e) {
      B.reportError('registering the text inputs', e);
    }
  }
  const leaving = []; // the tokens of inputs that left
  function unregisterLeftInputs() {
    const tokens = leaving.splice(0);
    const s = tokens.length ? inputs() : null;
    if (s)
      try { B.post(s, 'unregisterInput', ...tokens); } catch (e) { }
  }

  // The texts of the numbers the inputs show while the content-ready steps of a pass run (a page's inputs
  // often start from the same value): each asked of the program once. Outside those steps the callback
  // given to afterSteps runs at once, and nothing is kept.
  let shownNumbers = null; // "kind value" -> text
  function numberText(kind, value, format) {
    if (!shownNumbers) {
      shownNumbers = new Map();
      B.afterSteps(() => { shownNumbers = null; });
    }
    const memo = shownNumbers;
    const key = kind + ' ' + value;
    if (memo && memo.has(key))
      return memo.get(key);
    const text = String(format());
    if (memo)
      memo.set(key, text);
    return text;
  }

  const HANDLED = 1;
  const NONE = 1.7976931348623157e308; // "no held value"
  const kTab = 9, kEnter = 13, kEscape = 27, kSpace = 32, kBackspace = 8;

  function isNumericInputChar(ch) { return (ch >= 48 && ch <= 57) || ch === 45 || ch === 46; }
  function failure() { return new B.CheckedFailure(B.E_FAIL, 'E_FAIL'); }
  function topPageUrl() {
    try { return window.top.location.href; } catch (e) { return window.location.href; }
  }

  class TextInputBehavior extends B.UIControl {
    constructor() {
      super();
      this.isCoordinateInput = false;
      this.fieldFocused = false;
      this.changedWhileFocused = false;
      this.typed = false;
      this.flyoutOpen = false;
      this.editedInFlyout = false;
      this.flyoutPlacement = 1;
      this.flyoutWindow = null;
      this.flyoutPage = 'NumericTextEntry.htm';
      this.persists = true;
      this.persistenceKeyText = '';
      this.boundProperty = '';
      this.inputToken = ''; // the program's list holds the input under it
      this.coordinateSlot = -1;
      this.fieldHandler = null; // the element's listeners, from the first field event on
      this.fieldAsleep = false;
      this.caretToEnd = false;
      this.selectAllOnClose = false;
      this.readyStyle = null; // what becoming ready reads of the style, read in prepare
    }


    // --- program face (the keyboard router and the point picker call these) ---------------------------

    AcceptsTypedChar(ch) { return this.acceptsTypedChar(Number(ch)); }
    IsDisplayControl() {
      const flag = this.getBoolStyleProperty('isDisplayControl');
      if (flag !== null)
        return flag;
      return !!(this.element && this.element.readOnly);
    }
    IsDisplayed() { return !!this.element && B.css.isElementDisplayed(this.element); }
    OnTyped(text) {
      const element = this.element;
      if (!element)
        return;
      text = String(text);
      if (text.length === 0) {
        element.select();
      } else {
        element.value = text.length === 1 && text.charCodeAt(0) === kBackspace ? '' : text;
        const end = element.value.length;
        element.setSelectionRange(end, end);
      }
      try { element.focus({ preventScroll: true }); } catch (e) { }
      if (text.length > 0)
        this.typed = true;
      // The field takes the keys from now on, also before the engine gives the page the focus (which
      // may come after the next key): the keys are the field's, and its caret stays at the end.
      this.takeKeyboard();
      // The program holds the next keys for the field until it hears from the page.
      const h = B.host();
      if (h)
        h.setTextFieldFocused(true);
      this.caretToEnd = text.length > 0 && !document.hasFocus();
    }
    // The engine gives the page the focus after a routed character: the caret goes back to the end.
    keepCaretAtEnd() {
      if (!this.caretToEnd || !this.element)
        return;
      this.caretToEnd = false;
      const element = this.element;
      const put = () => { const n = element.value.length; element.setSelectionRange(n, n); };
      put();
      setTimeout(put, 0);
    }
    takeKeyboard() {
      if (!this.fieldFocused) {
        this.fieldFocused = true;
        const h = B.host();
        if (h)
          h.setTextFieldFocused(true);
      }
      if (!this.keyboardToken)
        this.setKeyboardTarget(this);
    }
    SetText(text, force) { this.setText(String(text), !!force); }
    SetNumber(value, force) { this.setNumber(Number(value), !!force); }
    IsTextEditing() { return false; }
    OnChar(ch, data) {
      if (this.flyoutOpen && this.flyoutWindow) {
        this.insertTypedText(String.fromCharCode(Number(ch)));
        return HANDLED;
      }
      return 0;
    }
    OnKeyUp() { return 0; }
    OnKeyDown(key, data) {
      key = Number(key);
      const element = this.element;
      if (!element)
        return 0;
      const enter = key === kEnter || (!this.spaceIsText() && this.isEnterKey(key));
      if (this.flyoutOpen) {
        if (enter) {
          this.closeFlyout();
          return HANDLED;
        }
        if (key === kEscape) {
          this.editedInFlyout = false;
          this.selectAllOnClose = true; // the flyout goes after this call: its close selects all
          this.closeFlyout();
          this.OnTyped('');
          return HANDLED;
        }
        if (key === kSpace)
          return HANDLED;
        if (key === kTab) {
          this.closeFlyout();
          return HANDLED;
        }
        return 0;
      }
      if (!this.fieldFocused) {
        this.releaseKeyboard();
        return 0;
      }
      if (enter) {
        this.commit();
        if (!this.isDialogEnabled() && (!this.isInFlyout() || this.shouldDismissFlyout()))
          this.giveKeyboardBack();
        this.afterEnter();
        return HANDLED;
      }
      if (key === kTab) {
        if (this.changedWhileFocused || this.typed)
          this.commit();
        return 0;
      }
      if (key === kEscape && !this.isDialogEnabled()) {
        this.giveKeyboardBack();
        return HANDLED;
      }
      return 0;
    }
    afterEnter() {}

    // --- overridable steps --------------------------------------------------------------------------------

    acceptsTypedChar(ch) { return true; }
    spaceIsText() { return true; }
    commit() { this.raiseValueEvents(false); }
    usesUnitsLabel() { return false; }
    publishToFlyout(view) { if (view) view.TextInput = this.element; }

    // --- lifecycle ----------------------------------------------------------------------------------------

    onContentReady() {
      super.onContentReady();
      const element = this.element;
      if (!element)
        return;
      this.fieldAsleep = true;
      const s = inputs();
      const autofocus = this.readyStyle ? this.readyStyle.autofocus : this.getBoolStyleProperty('autofocus');
      if (s && (autofocus !== false || this.coordinateSlot >= 0) &&
          registrations.push({ behavior: this, autofocus: autofocus !== false }) === 1)
        B.afterSteps(registerReadyInputs);
      this.restorePersistedValue();
    }

    onDocumentReady() {
      super.onDocumentReady();
      if (this.usesUnitsLabel() && this.getBoolStyleProperty('noautounitslabel') !== true)
        this.insertAdjacentHtml('afterEnd', '<span class="vynUnitsLabel"></span>');
      this.readyStyle = null;
    }

    onDetach() {
      const element = this.element;
      const s = inputs();
      const waiting = registrations.findIndex((r) => r.behavior === this);
      if (waiting >= 0)
        registrations.splice(waiting, 1);
      else if (s && this.inputToken && !this.isCoordinateInput && leaving.push(this.inputToken) === 1)
        B.afterSteps(unregisterLeftInputs);
      this.inputToken = '';
      if (this.fieldFocused) {
        const h = B.host();
        if (h)
          h.setTextFieldFocused(false);
      }
      if (this.flyoutOpen)
        this.closeFlyout();
      if (element && this.fieldHandler)
        for (const type of kFieldEvents)
          element.removeEventListener(type, this.fieldHandler);
      this.fieldHandler = null;
      this.fieldAsleep = false;
      super.onDetach();
    }

    // What the steps of becoming ready and the values they show read of the style, read with the other
    // controls' before any element is changed (a read after the page changed has the engine compute its
    // style anew), and kept until the document-ready step is done. The stored value is asked for together with those of
    // the page's other controls.
    prepare() {
      super.prepare();
      const ready = { autofocus: this.getBoolStyleProperty('autofocus'),
                      decimalPlaces: this.getIntStyleProperty('decimalPlaces'),
                      iscoordinate: this.getBoolStyleProperty('iscoordinate'), persistent: false };
      if (this.persists && this.boundProperty) {
        ready.persistent = this.isPersistent();
        if (ready.persistent)
          this.prefetchPersistedValue(this.buildPersistenceKey());
      }
      this.readyStyle = ready;
    }
    restorePersistedValue() {
      if (!this.persists)
        return;
      const persistent = this.readyStyle ? this.readyStyle.persistent : !!this.boundProperty && this.isPersistent();
      const key = persistent ? this.buildPersistenceKey() : null;
      if (!key || !this.boundProperty) {
        this.persists = false;
        return;
      }
      this.persistenceKeyText = key;
      this.registerPageObject();
      let value = this.getPersistedValue(key);
      if (value === undefined || value === null)
        return;
      if (typeof value === 'string' && value.trim() !== '' && isFinite(Number(value)))
        value = Number(value);
      try { this.element[this.boundProperty] = value; } catch (e) { B.reportError('persisted value', e); }
    }

    saveState() {
      if (!this.persists || !this.persistenceKeyText || !this.element)
        return;
      let value;
      try { value = this.element[this.boundProperty]; } catch (e) { return; }
      this.storePersistedValue(this.persistenceKeyText, value);
    }

    // --- field events -------------------------------------------------------------------------------------

    listenToField() {
      this.fieldAsleep = false;
      if (!this.element || this.fieldHandler)
        return;
      this.fieldHandler = (event) => this.onFieldEvent(event);
      for (const type of kFieldEvents)
        this.element.addEventListener(type, this.fieldHandler);
    }
    onFieldEvent(event) {
      const element = this.element;
      if (!element)
        return;
      switch (event.type) {
      case 'dragstart':
        event.stopPropagation();
        event.preventDefault();
        break;
      case 'mouseup':
        if (event.button === 0 && this.fieldFocused && !this.flyoutOpen && this.flyoutPage &&
            !this.isFlyoutDisabled())
          this.activateFlyout(false);
        break;
      case 'focus':
        this.keepCaretAtEnd();
        this.takeKeyboard();
        this.changedWhileFocused = false;
        break;
      case 'blur': {
        this.fieldFocused = false;
        const h = B.host();
        if (h)
          h.setTextFieldFocused(false);
        if (!this.flyoutOpen) {
          this.releaseKeyboard();
          this.removeSelection();
        }
        break;
      }
      case 'dblclick':
        if (this.getBoolStyleProperty('dblclickselall') === true || this.isFlyoutDisabled()) {
          element.select();
          event.stopPropagation();
          event.preventDefault();
        }
        break;
      case 'input':
        if (this.fieldFocused)
          this.changedWhileFocused = true;
        break;
      case 'scroll':
        if (element.scrollTop !== 0)
          element.scrollTop = 0;
        break;
      }
    }

    // --- text ---------------------------------------------------------------------------------------------

    getText() { return this.element ? String(this.element.value) : ''; }
    // A field the user is editing (focused or with its flyout open) keeps its text unless forced.
    setText(text, force) {
      if (!this.element || (!force && (this.fieldFocused || this.flyoutOpen)))
        return;
      this.element.value = text;
    }
    setNumber(value, force) {
      const s = inputs();
      if (!s)
        return;
      const ready = this.readyStyle;
      const places = ready ? ready.decimalPlaces : this.getIntStyleProperty('decimalPlaces');
      let text;
      if (places !== null && places >= 0)
        text = numberText('number' + places, value, () => s.formatNumber(value, places));
      else if ((ready ? ready.iscoordinate : this.getBoolStyleProperty('iscoordinate')) === true)
        text = numberText('distance', value, () => s.formatDistance(value));
      else
        text = numberText('number', value, () => {
          const given = B.css.givenNumberText(value);
          return given !== undefined ? given : s.formatNumber(value, -1);
        });
      this.setText(text, force);
    }

    // Typing while the flyout is open: the selection of the field is replaced (Backspace deletes it or
    // the character before the caret).
    insertTypedText(text) {
      const element = this.element;
      if (!element || !text)
        return false;
      this.editedInFlyout = true;
      const value = element.value;
      let start = element.selectionStart, end = element.selectionEnd;
      if (text.length === 1 && text.charCodeAt(0) === kBackspace) {
        if (start === end && start > 0)
          --start;
        text = '';
      }
      element.value = value.substring(0, start) + text + value.substring(end);
      const caret = start + text.length;
      element.setSelectionRange(caret, caret);
      return true;
    }

    removeSelection() {
      const element = this.element;
      if (element && element.selectionStart !== element.selectionEnd)
        element.setSelectionRange(element.selectionEnd, element.selectionEnd);
    }

    // --- keyboard and focus -------------------------------------------------------------------------------

    isEnterKey(key) {
      const s = inputs();
      return key === kEnter || (!!s && !!s.isEnterKey(key));
    }
    isDialogEnabled() {
      const s = inputs();
      return !!s && !!s.isDialogEnabled();
    }
    isFlyoutDisabled() {
      const s = inputs();
      return !!s && !!s.disableNumericInputFlyout();
    }
    isInFlyout() { return !!window.__vynFlyout; }
    releaseKeyboard() { this.clearKeyboardTarget(); }
    // Enter and Esc: the window gets the keyboard, the field keeps no selection.
    giveKeyboardBack() {
      const s = inputs();
      try { if (this.element) this.element.blur(); } catch (e) { }
      if (s)
        s.focusMainWindow(topPageUrl());
      this.removeSelection();
      this.releaseKeyboard();
    }

    // --- flyout -------------------------------------------------------------------------------------------

    activateFlyout(always) {
      const element = this.element;
      if (!element)
        return;
      this.editedInFlyout = false;
      if (always || element.selectionStart === element.selectionEnd)
        element.select();
      if (this.getBoolStyleProperty('disableInputPanel') === true || !this.flyoutPage)
        return;
      const s = inputs();
      if (!s)
        return;
      const rect = B.css.getElementRect(element);
      const flyout = s.createFlyout(this.flyoutPage, rect.left, rect.top, rect.right, rect.bottom,
                                    this.flyoutPlacement, this, topPageUrl());
      if (!flyout)
        return;
      this.flyoutOpen = true;
      this.flyoutWindow = flyout;
      if (!this.keyboardToken)
        this.setKeyboardTarget(this);
      s.setPickerTypedInput(true);
    }
    // The flyout's page is ready: it gets its globals.
    OnFlyoutReady(view) { this.publishToFlyout(view); }
    OnFlyoutClosed() {
      this.releaseKeyboard();
      this.flyoutOpen = false;
      this.flyoutWindow = null;
      const s = inputs();
      if (s)
        s.setPickerTypedInput(false);
      if (this.selectAllOnClose && this.element)
        this.element.select();
      else
        this.removeSelection();
      this.selectAllOnClose = false;
      if (this.editedInFlyout)
        this.commit();
    }
    closeFlyout() {
      const flyout = this.flyoutWindow;
      if (flyout)
        try { flyout.close(); } catch (e) { }
    }

    // --- value events -------------------------------------------------------------------------------------

    raiseValueEvents(notify) {
      this.fireUIEvent();
      if (notify && this.boundProperty)
        this.notifyChanged(this.boundProperty);
      this.registerEvent('onValueChange');
    }
  }

  // "TextInput": Space is text, and Enter also fires "onenter".
  class TextInput extends TextInputBehavior {
    constructor() { super(); this.flyoutPage = null; }
    OnKeyDown(key, data) {
      const answer = super.OnKeyDown(key, data);
      if (Number(key) === kEnter)
        this.registerEvent('onenter');
      return answer;
    }
  }

  class NumericTextInputBehavior extends TextInputBehavior {
    constructor() {
      super();
      this.boundProperty = 'numericValue';
      this.hasCachedValue = false;
      this.cachedValue = NONE;
      this.showTimer = new B.CallbackTimer(() => this.onResultShown());
      this.shownResult = 0;
    }
    acceptsTypedChar(ch) { return isNumericInputChar(ch); }
    spaceIsText() { return false; }
    usesUnitsLabel() {
      return (this.readyStyle ? this.readyStyle.iscoordinate : this.getBoolStyleProperty('iscoordinate')) === true;
    }

    // The plain number of the text; null when it holds none (an operator prefix is never one).
    parseText() {
      const s = inputs();
      const text = this.getText();
      if (!s || !text)
        return null;
      const value = s.parseNumber(text, this.getBoolStyleProperty('iscoordinate') === true);
      return typeof value === 'number' ? value : null;
    }
    // The value the field holds; null when none.
    currentNumber() {
      return this.hasCachedValue && this.cachedValue !== NONE ? this.cachedValue : this.parseText();
    }
    getNumericValue() {
      const value = this.currentNumber();
      if (value === null)
        throw failure();
      return value;
    }
    putNumericValue(value) {
      const current = this.currentNumber();
      this.cachedValue = value;
      this.hasCachedValue = true;
      this.setNumber(value, false);
      if (current === null || current !== value)
        this.notifyChanged('numericValue');
    }
    commit() {
      this.showTimer.stop();
      const parsed = this.parseText();
      if (parsed !== null) {
        this.hasCachedValue = false;
        this.cachedValue = NONE;
        this.valueChanged(parsed);
        return;
      }
      const s = inputs();
      const start = this.hasCachedValue && this.cachedValue !== NONE ? this.cachedValue : 0;
      const result = s ? s.evaluate(this.getText(), start) : null;
      if (typeof result !== 'number')
        return;
      this.cachedValue = result;
      this.hasCachedValue = true;
      this.setNumber(result, true);
      // The result is shown for a moment before the value is taken.
      this.shownResult = result;
      this.showTimer.start(300, false);
    }
    onResultShown() {
      if (this.element)
        this.valueChanged(this.shownResult);
    }
    valueChanged(value) { this.raiseValueEvents(true); }
    onDetach() {
      this.showTimer.stop();
      super.onDetach();
    }
  }

  class IntegerTextInputBehavior extends TextInputBehavior {
    constructor() { super(); this.boundProperty = 'integerValue'; this.isUnsigned = false; }
    acceptsTypedChar(ch) { return isNumericInputChar(ch); }
    spaceIsText() { return false; }
    // The whole number of the text; null when it holds none.
    parseInteger() {
      const s = inputs();
      const text = this.getText();
      const value = s && text ? s.parseInteger(text, this.isUnsigned) : null;
      return typeof value === 'number' ? value : null;
    }
    getIntegerValue() {
      const value = this.parseInteger();
      if (value === null)
        throw failure();
      return value;
    }
    putIntegerValue(value) {
      let n = Math.trunc(Number(value));
      if (!isFinite(n))
        n = 0;
      n = this.isUnsigned ? n >>> 0 : n | 0;
      const current = this.parseInteger();
      this.setText(String(n), false);
      if (current === null || current !== n)
        this.notifyChanged('integerValue');
    }
    commit() {
      if (this.parseInteger() !== null)
        this.raiseValueEvents(true);
    }
    publishToFlyout(view) {
      super.publishToFlyout(view);
      if (view)
        view.NoDecimalPoint = true;
    }
  }

  class UnsignedIntegerTextInputBehavior extends IntegerTextInputBehavior {
    constructor() { super(); this.isUnsigned = true; }
    publishToFlyout(view) {
      super.publishToFlyout(view);
      if (view)
        view.NoMinus = true;
    }
  }

  class PointTextInputBehavior extends TextInputBehavior {
    constructor() { super(); this.boundProperty = 'pointValue'; this.flyoutPage = 'PointTextEntry.htm'; }
    acceptsTypedChar(ch) { return isNumericInputChar(ch); }
    spaceIsText() { return false; }
    usesUnitsLabel() { return true; }
    // The shown point in world coordinates (the plane prefix and axis labels undone).
    getPointValue() {
      const s = inputs();
      const point = s ? s.readPoint(this.getText()) : null;
      if (!point)
        throw failure();
      return point;
    }
    putPointValue(point) {
      if (!point)
        throw new B.CheckedFailure(B.E_INVALIDARG, 'E_INVALIDARG');
      const s = inputs();
      let x, y, z;
      try { x = Number(point.x); y = Number(point.y); z = Number(point.z); } catch (e) { x = NaN; }
      if (!s || !isFinite(x) || !isFinite(y) || !isFinite(z)) {
        this.notifyChanged('pointValue');
        return;
      }
      let changed = true;
      const shown = s.readPoint(this.getText());
      if (shown)
        changed = Number(shown.x) !== x || Number(shown.y) !== y || Number(shown.z) !== z;
      this.showPoint(x, y, z, false);
      if (changed)
        this.notifyChanged('pointValue');
    }
    showPoint(x, y, z, force) {
      const s = inputs();
      if (s)
        this.setText(String(s.formatPoint(x, y, z)), force);
    }
    commit() {
      const s = inputs();
      if (s && s.isPointText(this.getText()))
        this.raiseValueEvents(true);
    }
  }

  // The point-input bar: the three fields the point picker fills while the mouse moves.
  class DistanceCoordinateTextBehavior extends NumericTextInputBehavior {
    constructor() { super(); this.isCoordinateInput = true; this.flyoutPlacement = 3; this.coordinateSlot = 1; }
    valueChanged(value) {
      const s = inputs();
      if (s)
        s.setTypedDistance(value);
    }
  }
  class AngleCoordinateTextBehavior extends NumericTextInputBehavior {
    constructor() { super(); this.isCoordinateInput = true; this.flyoutPlacement = 3; this.coordinateSlot = 2; }
    valueChanged(value) {
      const s = inputs();
      if (s)
        s.setTypedAngle(value);
    }
  }
  class XYZCoordinateTextBehavior extends PointTextInputBehavior {
    constructor() { super(); this.isCoordinateInput = true; this.flyoutPlacement = 3; this.coordinateSlot = 0; }
    acceptsTypedChar(ch) {
      if (isNumericInputChar(ch) || ch === 60)
        return true;
      const s = inputs();
      return 'rR@wW'.indexOf(String.fromCharCode(ch)) >= 0 && !!s && !!s.isPointPickerActive();
    }
    commit() {
      const s = inputs();
      const text = this.getText();
      if (s && text.trim())
        s.commitPointText(text);
    }
  }

  B.TextInputBehavior = TextInputBehavior;
  B.textInputs = { isNumericInputChar, NumericTextInputBehavior, PointTextInputBehavior };
  // The fields' members on their elements (the flyout's page calls the first ones).
  const members = B.controls.controlMembers;
  members(TextInputBehavior, {
    onInput(text) {
      if (text && this.flyoutOpen)
        this.insertTypedText(String(text));
      return B.S_OK;
    },
    activateFlyout() { this.activateFlyout(true); return B.S_OK; },
    activateInline() {
      this.editedInFlyout = false;
      this.OnTyped('');
      return B.S_OK;
    },
    get decimalPoint() {
      const s = inputs();
      return s ? String(s.decimalPoint()) : '.';
    },
  });
  members(NumericTextInputBehavior, {
    get numericValue() { return this.getNumericValue(); },
    set numericValue(value) { this.putNumericValue(Number(value)); },
  });
  members(IntegerTextInputBehavior, {
    get integerValue() { return this.getIntegerValue(); },
    set integerValue(value) { this.putIntegerValue(value); },
  });
  members(PointTextInputBehavior, {
    get pointValue() { return this.getPointValue(); },
    set pointValue(point) { this.putPointValue(point); },
  });
  B.define('TextInput', TextInput);
  B.define('NumericTextInput', NumericTextInputBehavior);
  B.define('IntegerTextInput', IntegerTextInputBehavior);
  B.define('UnsignedIntegerTextInput', UnsignedIntegerTextInputBehavior);
  B.define('PointTextInput', PointTextInputBehavior);
  B.define('DistanceCoordinateText', DistanceCoordinateTextBehavior);
  B.define('AngleCoordinateText', AngleCoordinateTextBehavior);
  B.define('XYZCoordinateText', XYZCoordinateTextBehavior);
});
