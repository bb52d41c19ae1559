// SPDX-License-Identifier: MIT
// The pane on the screen: its display lines drawn on a canvas, only those in
// view, with its own caret, selection and composition; a hidden text area at
// the caret takes the keys, the clipboard and the input method. Every change
// of the text calls onChange once.

const kLineHeight = 18;
const kPadding = 2;
const kScrollBar = 10;
const kFont = '16px "IPAMincho", "IPA明朝", "MS Mincho", "Hiragino Mincho ProN", serif';

class PaneView {
  constructor(box, input, canvas, thumb, onChange, onLimit) {
    this.box = box;
    this.input = input;
    this.canvas = canvas;
    this.thumb = thumb;
    this.onChange = onChange;
    this.onLimit = onLimit;
    this.limitBytes = 16 * 1024 * 1024;
    this.text = new PaneText();
    this.layout = new PaneLayout(this.text);
    this.caret = pos(0, 0);
    this.anchor = pos(0, 0);
    this.goalX = -1;           // the half cell vertical moves keep
    this.top = { line: 0, sub: 0 };
    this.composition = '';
    this.undoSteps = [];
    this.redoSteps = [];
    this.merging = null;       // 'type', 'back' or 'forward' while the last step may grow
    this.blinkOn = true;
    this.drawPending = false;
    this.width = 0;
    this.height = 0;
    this.changed = false;      // since the last load
    this.wire();
  }

  // --- Geometry ---------------------------------------------------------

  // The pane's size changed: its lines are laid out for the width inside its padding and scroll bar.
  fit() {
    this.width = this.box.clientWidth;
    this.height = this.box.clientHeight;
    this.layout.setWidth(Math.floor((this.width - 2 * kPadding - kScrollBar) / kHalfCell));
    this.draw();
  }

  rows() {
    return Math.max(1, Math.floor((this.height - 2 * kPadding) / kLineHeight));
  }

  placeOf(p) {
    return { line: p.line, sub: this.layout.lineOf(p.line, p.col) };
  }

  // The display lines from a to b (b - a, in display lines), up to limit; null when further.
  distance(a, b, limit) {
    if (a.line > b.line || (a.line === b.line && a.sub > b.sub))
      return -1;
    let n = 0;
    let p = a;
    while (p.line !== b.line || p.sub !== b.sub) {
      const next = this.layout.step(p, 1);
      if (next.line === p.line && next.sub === p.sub)
        return n;
      p = next;
      if (++n > limit)
        return null;
    }
    return n;
  }

  keepCaretInView() {
    const place = this.placeOf(this.caret);
    const rows = this.rows();
    const d = this.distance(this.top, place, rows);
    if (d === null || d >= rows)
      this.top = this.layout.step(place, -(rows - 1));
    else if (d < 0)
      this.top = place;
  }

  scrollBy(n) {
    this.top = this.layout.step(this.top, n);
    this.drawSoon();
  }

  // The place of a point of the pane (client coordinates).
  hit(clientX, clientY) {
    const r = this.box.getBoundingClientRect();
    const row = Math.floor((clientY - r.top - kPadding) / kLineHeight);
    const place = this.layout.step(this.top, Math.max(0, row));
    if (row < 0 && this.top.line === 0 && this.top.sub === 0)
      return pos(0, 0);
    return this.colAt(place, (clientX - r.left - kPadding) / kHalfCell);
  }

  // The offset on a display line nearest to x half cells.
  colAt(place, x) {
    const s = this.text.lines[place.line];
    const [start, end] = this.layout.range(place.line, place.sub);
    let w = 0;
    let i = start;
    for (; i < end; ++i) {
      const cw = cp932Bytes[s.charCodeAt(i)] || 1;
      if (w + cw / 2 > x)
        break;
      w += cw;
    }
    // Past a wrapped line's end the caret stays on it: before its last character when that is a space.
    if (i === end && !this.layout.isLast(place.line, place.sub) && end > start)
      i = end - 1;
    return pos(place.line, i);
  }

  xOf(p) {
    const place = this.placeOf(p);
    const [start] = this.layout.range(place.line, place.sub);
    return widthOf(this.text.lines[p.line], start, p.col);
  }

  // --- Drawing ----------------------------------------------------------

  // Drawn at once after a change, so that the screen never waits for a frame
  // that a hidden or throttled window may not give; moves of the pointer and
  // the caret's blink are drawn at the next frame.
  draw() {
    this.drawNow();
  }

  drawSoon() {
    if (this.drawPending)
      return;
    this.drawPending = true;
    requestAnimationFrame(() => {
      this.drawPending = false;
      this.drawNow();
    });
  }

  drawNow() {
    const ratio = devicePixelRatio || 1;
    const w = this.width;
    const h = this.height;
    const pw = Math.max(1, Math.round(w * ratio));
    const ph = Math.max(1, Math.round(h * ratio));
    if (this.canvas.width !== pw || this.canvas.height !== ph) {
      this.canvas.width = pw;
      this.canvas.height = ph;
      this.canvas.style.width = `${w}px`;
      this.canvas.style.height = `${h}px`;
    }
    const g = this.canvas.getContext('2d');
    g.setTransform(ratio, 0, 0, ratio, 0, 0);
    g.fillStyle = '#fff';
    g.fillRect(0, 0, w, h);
    g.font = kFont;
    g.textBaseline = 'alphabetic';
    const [selA, selB] = this.selection();
    const focused = document.activeElement === this.input;
    let place = this.top;
    const rows = Math.ceil((h - kPadding) / kLineHeight);
    let caretXY = null;
    for (let row = 0; row < rows; ++row) {
      const r = this.layout.range(place.line, place.sub);
      if (!r)
        break;
      const y = kPadding + row * kLineHeight;
      const s = this.text.lines[place.line];
      const lastSub = this.layout.isLast(place.line, place.sub);
      const hasCaret = place.line === this.caret.line && this.caret.col >= r[0] &&
        (this.caret.col < r[1] || (lastSub && this.caret.col === r[1]));
      let x = kPadding;
      for (let i = r[0]; i <= r[1]; ++i) {
        if (hasCaret && i === this.caret.col) {
          caretXY = [x, y];
          if (this.composition) {
            x = this.drawRun(g, this.composition, x, y, true);
            caretXY = [x, y];
          }
        }
        if (i === r[1])
          break;
        const c = s.charCodeAt(i);
        const cw = (cp932Bytes[c] || 1) * kHalfCell;
        const p = pos(place.line, i);
        if (!before(p, selA) && before(p, selB)) {
          g.fillStyle = focused ? '#3875d7' : '#c8c8c8';
          g.fillRect(x, y, cw, kLineHeight);
          g.fillStyle = focused ? '#fff' : '#000';
        } else {
          g.fillStyle = '#000';
        }
        this.drawUnit(g, c, x, y, cw);
        x += cw;
      }
      // A selected line break shows as a half cell.
      const lineBreak = pos(place.line, r[1]);
      if (lastSub && place.line + 1 < this.text.lines.length && !before(lineBreak, selA) && before(lineBreak, selB)) {
        g.fillStyle = focused ? '#3875d7' : '#c8c8c8';
        g.fillRect(x, y, kHalfCell, kLineHeight);
      }
      const next = this.layout.step(place, 1);
      if (next.line === place.line && next.sub === place.sub)
        break;
      place = next;
    }
    if (caretXY && focused && this.blinkOn) {
      g.fillStyle = '#000';
      g.fillRect(caretXY[0], caretXY[1] + 1, 1, kLineHeight - 2);
    }
    this.placeInput(caretXY);
    this.drawThumb();
  }

  drawUnit(g, c, x, y, cw) {
    if (c === 9 || c === 0x20 || c === 0x3000)
      return;
    if (c < 0x20 || c === 0x7F || (c >= 0xF780 && c <= 0xF87F)) {
      // A control or a byte without a character: a small box.
      g.strokeStyle = g.fillStyle;
      g.lineWidth = 1;
      g.strokeRect(x + 1.5, y + 4.5, cw - 3, kLineHeight - 8);
      return;
    }
    const shown = shownUnit[c] || c;
    g.fillText(String.fromCharCode(shown), x, y + 15, cw);
  }

  // The composition, underlined; gives the x after it.
  drawRun(g, s, x, y) {
    g.fillStyle = '#000';
    for (let i = 0; i < s.length; ++i) {
      const c = s.charCodeAt(i);
      const cw = (cp932Bytes[c] || 2) * kHalfCell;
      this.drawUnit(g, c, x, y, cw);
      g.fillRect(x, y + kLineHeight - 2, cw, 1);
      x += cw;
    }
    return x;
  }

  placeInput(caretXY) {
    const [x, y] = caretXY || [kPadding, kPadding];
    this.input.style.left = `${Math.min(x, Math.max(0, this.width - 4))}px`;
    this.input.style.top = `${y}px`;
  }

  drawThumb() {
    const lines = this.text.lines.length;
    const track = this.height;
    const size = Math.max(24, Math.min(track, track * this.rows() / Math.max(lines, 1)));
    const at = lines <= 1 ? 0 : (this.top.line / (lines - 1)) * (track - size);
    this.thumb.style.height = `${size}px`;
    this.thumb.style.top = `${at}px`;
    this.thumb.style.display = lines > this.rows() || this.top.line > 0 ? 'block' : 'none';
  }

  // --- Selection and edits ---------------------------------------------

  selection() {
    return before(this.anchor, this.caret) ? [this.anchor, this.caret] : [this.caret, this.anchor];
  }

  hasSelection() {
    return !samePos(this.anchor, this.caret);
  }

  selectedText() {
    const [a, b] = this.selection();
    return this.text.slice(a, b);
  }

  moveTo(p, extend) {
    this.caret = p;
    if (!extend)
      this.anchor = p;
    this.merging = null;
    this.afterMove();
  }

  afterMove() {
    this.keepCaretInView();
    this.syncInput();
    this.blinkOn = true;
    this.draw();
  }

  // Replaces [a, b) with s as one undo step (or as part of the last, kind merging).
  // A paste or a drop (limited) that would take the text past the pane's limit
  // gets the limit's message and changes nothing; typing, as in the window, has no limit.
  edit(a, b, s, kind, limited) {
    const removed = this.text.slice(a, b);
    const removedBytes = bytesOf(removed);
    if (limited && this.text.bytes - removedBytes + bytesOf(s) > this.limitBytes) {
      this.onLimit();
      return false;
    }
    if (removed === '' && s === '')
      return false;
    const beforeSel = { anchor: this.anchor, caret: this.caret };
    const end = this.text.replace(a, b, s, removedBytes);
    const last = this.undoSteps[this.undoSteps.length - 1];
    if (kind && this.merging === kind && last) {
      if (kind === 'type') {
        last.inserted += s;
      } else if (kind === 'back') {
        last.at = a;
        last.removed = removed + last.removed;
      } else {
        last.removed += removed;
      }
      last.after = end;
    } else {
      this.undoSteps.push({ at: a, removed, inserted: s, before: beforeSel, after: end });
      if (this.undoSteps.length > 1000)
        this.undoSteps.shift();
    }
    this.redoSteps = [];
    this.caret = this.anchor = end;
    this.merging = kind || null;
    this.changed = true;
    this.afterMove();
    this.onChange();
    return true;
  }

  // Typing over a selection starts a new undo step, which the typing after it joins.
  insert(s, kind) {
    const [a, b] = this.selection();
    if (this.hasSelection())
      this.merging = null;
    return this.edit(a, b, typedText(s), kind, kind == null);
  }

  deleteTo(p, kind) {
    if (this.hasSelection()) {
      const [a, b] = this.selection();
      this.edit(a, b, '', null);
    } else if (!samePos(p, this.caret)) {
      const [a, b] = before(p, this.caret) ? [p, this.caret] : [this.caret, p];
      this.edit(a, b, '', kind);
    }
  }

  undo() {
    const step = this.undoSteps.pop();
    if (!step)
      return;
    const end = PaneText.endOf(step.at, step.inserted);
    this.text.replace(step.at, end, step.removed, bytesOf(step.inserted));
    this.redoSteps.push(step);
    this.anchor = step.before.anchor;
    this.caret = step.before.caret;
    this.merging = null;
    this.changed = true;
    this.afterMove();
    this.onChange();
  }

  redo() {
    const step = this.redoSteps.pop();
    if (!step)
      return;
    const end = PaneText.endOf(step.at, step.removed);
    this.text.replace(step.at, end, step.inserted, bytesOf(step.removed));
    this.undoSteps.push(step);
    this.caret = this.anchor = step.after;
    this.merging = null;
    this.changed = true;
    this.afterMove();
    this.onChange();
  }

  // The whole text replaced, as a load does: no undo step, the caret at the start.
  setText(s) {
    this.setLines(PaneText.split(s));
  }

  setLines(lines, bytes) {
    this.text.setLines(lines, bytes);
    this.undoSteps = [];
    this.redoSteps = [];
    this.caret = this.anchor = pos(0, 0);
    this.top = { line: 0, sub: 0 };
    this.merging = null;
    this.changed = false;
    this.afterMove();
  }

  // Appends a line at the end, as the window's symbol commands do; the caret ends after it.
  appendLine(line) {
    const end = this.text.end();
    const lastEmpty = end.col === 0;
    this.caret = this.anchor = end;
    this.edit(end, end, lastEmpty ? line + '\n' : '\n' + line, null);
  }

  // --- Moves ------------------------------------------------------------

  charBefore(p) {
    if (p.col > 0)
      return pos(p.line, p.col - 1);
    return p.line > 0 ? pos(p.line - 1, this.text.lines[p.line - 1].length) : p;
  }

  charAfter(p) {
    if (p.col < this.text.lines[p.line].length)
      return pos(p.line, p.col + 1);
    return p.line + 1 < this.text.lines.length ? pos(p.line + 1, 0) : p;
  }

  // Words: runs of one kind of character (letters and digits, kana, kanji, others), spaces skipped.
  static kindOf(c) {
    if (c === 0x20 || c === 0x3000 || c === 9)
      return 0;
    if ((c >= 0x30 && c <= 0x39) || (c >= 0x41 && c <= 0x5A) || (c >= 0x61 && c <= 0x7A) || c === 0x5F ||
        (c >= 0xFF10 && c <= 0xFF5A) || (c >= 0x370 && c < 0x530) || (c >= 0xF780 && c <= 0xF87F))
      return 1;
    if (c >= 0x3040 && c <= 0x309F)
      return 2;
    if ((c >= 0x30A0 && c <= 0x30FF) || (c >= 0xFF66 && c <= 0xFF9F))
      return 3;
    if ((c >= 0x4E00 && c <= 0x9FFF) || (c >= 0xF900 && c <= 0xFAFF) || c === 0x3005 || shownUnit[c])
      return 4;
    return 5;
  }

  nextWord(p) {
    const s = this.text.lines[p.line];
    if (p.col >= s.length)
      return this.charAfter(p);
    let i = p.col;
    const kind = PaneView.kindOf(s.charCodeAt(i));
    while (i < s.length && kind && PaneView.kindOf(s.charCodeAt(i)) === kind)
      ++i;
    while (i < s.length && PaneView.kindOf(s.charCodeAt(i)) === 0)
      ++i;
    return pos(p.line, i);
  }

  previousWord(p) {
    const s = this.text.lines[p.line];
    if (p.col === 0)
      return this.charBefore(p);
    let i = p.col;
    while (i > 0 && PaneView.kindOf(s.charCodeAt(i - 1)) === 0)
      --i;
    const kind = i > 0 ? PaneView.kindOf(s.charCodeAt(i - 1)) : 0;
    while (i > 0 && PaneView.kindOf(s.charCodeAt(i - 1)) === kind && kind)
      --i;
    return pos(p.line, i);
  }

  wordAt(p) {
    const s = this.text.lines[p.line];
    const at = Math.min(p.col, Math.max(0, s.length - 1));
    if (!s.length)
      return [p, p];
    const kind = PaneView.kindOf(s.charCodeAt(at));
    let a = at;
    let b = at + 1;
    while (a > 0 && PaneView.kindOf(s.charCodeAt(a - 1)) === kind)
      --a;
    while (b < s.length && PaneView.kindOf(s.charCodeAt(b)) === kind)
      ++b;
    return [pos(p.line, a), pos(p.line, b)];
  }

  lineStart(p) {
    const place = this.placeOf(p);
    return pos(p.line, this.layout.range(place.line, place.sub)[0]);
  }

  lineEnd(p) {
    const place = this.placeOf(p);
    const [start, end] = this.layout.range(place.line, place.sub);
    // A wrapped line ends before its last character, so that the caret stays on it.
    return pos(p.line, this.layout.isLast(place.line, place.sub) ? end : Math.max(start, end - 1));
  }

  vertical(n) {
    if (this.goalX < 0)
      this.goalX = this.xOf(this.caret);
    const place = this.layout.step(this.placeOf(this.caret), n);
    const goal = this.goalX;
    let p;
    if (n < 0 && place.line === 0 && place.sub === 0 && this.placeOf(this.caret).line === 0 &&
        this.placeOf(this.caret).sub === 0)
      p = pos(0, 0);
    else
      p = this.colAt(place, goal);
    return p;
  }

  // --- Input ------------------------------------------------------------

  // The hidden text area holds one selected character while the pane has a
  // selection, so that the browser offers copy and cut; otherwise nothing.
  syncInput() {
    if (this.composition)
      return;
    const want = this.hasSelection() ? '\u00a0' : '';
    if (this.input.value !== want)
      this.input.value = want;
    if (want && (this.input.selectionStart !== 0 || this.input.selectionEnd !== 1))
      this.input.setSelectionRange(0, 1);
  }

  key(e) {
    if (e.isComposing || e.keyCode === 229)
      return;
    const shift = e.shiftKey;
    const word = e.ctrlKey || e.altKey;
    const command = e.ctrlKey || e.metaKey;
    const vertical = e.key === 'ArrowUp' || e.key === 'ArrowDown' || e.key === 'PageUp' || e.key === 'PageDown';
    if (!vertical)
      this.goalX = -1;
    let to = null;
    switch (e.key) {
      case 'ArrowLeft':
        to = word ? this.previousWord(this.caret) : !shift && this.hasSelection() ? this.selection()[0]
          : this.charBefore(this.caret);
        break;
      case 'ArrowRight':
        to = word ? this.nextWord(this.caret) : !shift && this.hasSelection() ? this.selection()[1]
          : this.charAfter(this.caret);
        break;
      case 'ArrowUp': to = this.vertical(-1); break;
      case 'ArrowDown': to = this.vertical(1); break;
      case 'PageUp': this.top = this.layout.step(this.top, -this.rows()); to = this.vertical(-this.rows()); break;
      case 'PageDown': this.top = this.layout.step(this.top, this.rows()); to = this.vertical(this.rows()); break;
      case 'Home': to = command ? pos(0, 0) : this.lineStart(this.caret); break;
      case 'End': to = command ? this.text.end() : this.lineEnd(this.caret); break;
      case 'Backspace':
        e.preventDefault();
        this.deleteTo(word ? this.previousWord(this.caret) : this.charBefore(this.caret), word ? null : 'back');
        return;
      case 'Delete':
        e.preventDefault();
        this.deleteTo(word ? this.nextWord(this.caret) : this.charAfter(this.caret), word ? null : 'forward');
        return;
      case 'Enter':
        e.preventDefault();
        this.insert('\n', 'type');
        return;
      case 'Tab':
        if (e.ctrlKey || e.altKey || e.metaKey)
          return;
        e.preventDefault();
        this.insert('\t', 'type');
        return;
      default:
        if (command && !e.altKey) {
          const k = e.key.toLowerCase();
          if (k === 'a') {
            e.preventDefault();
            this.anchor = pos(0, 0);
            this.caret = this.text.end();
            this.merging = null;
            this.afterMove();
          } else if (k === 'z' && !shift) {
            e.preventDefault();
            this.undo();
          } else if (k === 'y' || (k === 'z' && shift)) {
            e.preventDefault();
            this.redo();
          }
        }
        return;
    }
    e.preventDefault();
    if (e.key === 'PageUp' || e.key === 'PageDown')
      this.goalX = this.goalX < 0 ? this.xOf(this.caret) : this.goalX;
    this.moveTo(to, shift);
  }

  beforeInput(e) {
    const t = e.inputType;
    if (e.isComposing || t === 'insertCompositionText' || t === 'insertFromComposition' ||
        t === 'deleteCompositionText' || t === 'deleteByComposition')
      return;
    e.preventDefault();
    if (t === 'insertText' || t === 'insertReplacementText')
      this.insert(e.data != null ? e.data : (e.dataTransfer && e.dataTransfer.getData('text/plain')) || '', 'type');
    else if (t === 'insertLineBreak' || t === 'insertParagraph')
      this.insert('\n', 'type');
    else if (t === 'deleteContentBackward')
      this.deleteTo(this.charBefore(this.caret), 'back');
    else if (t === 'deleteContentForward')
      this.deleteTo(this.charAfter(this.caret), 'forward');
    else if (t === 'deleteWordBackward')
      this.deleteTo(this.previousWord(this.caret), null);
    else if (t === 'deleteWordForward')
      this.deleteTo(this.nextWord(this.caret), null);
    else if (t === 'historyUndo')
      this.undo();
    else if (t === 'historyRedo')
      this.redo();
    else if (t === 'deleteByCut' && this.hasSelection())
      this.deleteTo(this.caret, null);
  }

  wire() {
    const input = this.input;
    input.addEventListener('keydown', (e) => this.key(e));
    input.addEventListener('beforeinput', (e) => this.beforeInput(e));
    // A browser without the event above, or text it let through: whatever reached the text area is typed.
    input.addEventListener('input', (e) => {
      if (this.composition || e.isComposing)
        return;
      const v = input.value;
      if (v !== '' && v !== '\u00a0') {
        input.value = '';
        this.insert(v, 'type');
      }
      this.syncInput();
    });
    input.addEventListener('compositionstart', () => {
      if (this.hasSelection())
        this.deleteTo(this.caret, null);
      input.value = '';
      this.composition = '';
    });
    input.addEventListener('compositionupdate', (e) => {
      this.composition = e.data || '';
      this.draw();
    });
    input.addEventListener('compositionend', (e) => {
      const data = e.data || '';
      this.composition = '';
      input.value = '';
      if (data)
        this.insert(data, 'composed');
      else
        this.draw();
    });
    input.addEventListener('copy', (e) => this.copy(e, false));
    input.addEventListener('cut', (e) => this.copy(e, true));
    input.addEventListener('paste', (e) => {
      e.preventDefault();
      const s = e.clipboardData ? e.clipboardData.getData('text/plain') : '';
      if (s)
        this.insert(s, null);
    });
    input.addEventListener('focus', () => { this.blinkOn = true; this.draw(); });
    input.addEventListener('blur', () => this.draw());
    setInterval(() => {
      if (document.activeElement === input) {
        this.blinkOn = !this.blinkOn;
        this.drawSoon();
      }
    }, 530);
    this.wirePointer();
  }

  copy(e, cut) {
    e.preventDefault();
    if (!this.hasSelection())
      return;
    const s = this.selectedText();
    let shown = '';
    let from = 0;
    for (let i = 0; i < s.length; ++i) {
      const u = shownUnit[s.charCodeAt(i)];
      if (u) {
        shown += s.slice(from, i) + String.fromCharCode(u);
        from = i + 1;
      }
    }
    e.clipboardData.setData('text/plain', shown + s.slice(from));
    if (cut)
      this.deleteTo(this.caret, null);
  }

  wirePointer() {
    const box = this.box;
    let dragging = null;   // 'select', 'scroll', or null
    let startY = 0;
    let scrolled = 0;
    let pressTimer = 0;
    let last = null;
    box.addEventListener('pointerdown', (e) => {
      if (e.target === this.thumb || e.button > 0)
        return;
      e.preventDefault();
      last = e;
      if (e.pointerType === 'mouse') {
        this.input.focus({ preventScroll: true });
        dragging = 'select';
        box.setPointerCapture(e.pointerId);
        if (e.detail === 2) {
          const [a, b] = this.wordAt(this.hit(e.clientX, e.clientY));
          this.anchor = a;
          this.moveTo(b, true);
          dragging = null;
        } else {
          this.goalX = -1;
          this.moveTo(this.hit(e.clientX, e.clientY), e.shiftKey);
        }
      } else {
        // A finger scrolls; a long press selects the word under it, and moving then extends the selection.
        dragging = 'tap';
        startY = e.clientY;
        scrolled = 0;
        box.setPointerCapture(e.pointerId);
        clearTimeout(pressTimer);
        pressTimer = setTimeout(() => {
          if (dragging !== 'tap')
            return;
          dragging = 'select';
          const [a, b] = this.wordAt(this.hit(last.clientX, last.clientY));
          this.anchor = a;
          this.moveTo(b, true);
        }, 500);
      }
    });
    box.addEventListener('pointermove', (e) => {
      last = e;
      if (dragging === 'select') {
        this.caret = this.hit(e.clientX, e.clientY);
        this.merging = null;
        this.afterMove();
      } else if (dragging === 'tap' && Math.abs(e.clientY - startY) > 8) {
        dragging = 'scroll';
      }
      if (dragging === 'scroll') {
        const rows = Math.trunc((startY - e.clientY) / kLineHeight) - scrolled;
        if (rows) {
          scrolled += rows;
          this.scrollBy(rows);
        }
      }
    });
    const up = (e) => {
      clearTimeout(pressTimer);
      if (dragging === 'tap') {
        this.input.focus({ preventScroll: true });
        this.goalX = -1;
        this.moveTo(this.hit(e.clientX, e.clientY), false);
      }
      dragging = null;
    };
    box.addEventListener('pointerup', up);
    box.addEventListener('pointercancel', () => { clearTimeout(pressTimer); dragging = null; });
    let wheelRest = 0;
    box.addEventListener('wheel', (e) => {
      e.preventDefault();
      const px = e.deltaMode === 1 ? e.deltaY * kLineHeight : e.deltaMode === 2 ? e.deltaY * this.height : e.deltaY;
      wheelRest += px / kLineHeight;
      const rows = Math.trunc(wheelRest);
      wheelRest -= rows;
      if (rows)
        this.scrollBy(rows);
    }, { passive: false });
    // The scroll bar's thumb: dragged, it shows the hard line at its place.
    const thumb = this.thumb;
    thumb.addEventListener('pointerdown', (e) => {
      e.preventDefault();
      e.stopPropagation();
      thumb.setPointerCapture(e.pointerId);
      const startTop = parseFloat(thumb.style.top) || 0;
      const y0 = e.clientY;
      const move = (m) => {
        const size = thumb.offsetHeight;
        const f = Math.min(1, Math.max(0, (startTop + m.clientY - y0) / Math.max(1, this.height - size)));
        this.top = { line: Math.round(f * (this.text.lines.length - 1)), sub: 0 };
        this.draw();
      };
      const end = () => {
        thumb.removeEventListener('pointermove', move);
        thumb.removeEventListener('pointerup', end);
      };
      thumb.addEventListener('pointermove', move);
      thumb.addEventListener('pointerup', end);
    });
  }

  // A text dropped at a point of the pane goes in there.
  dropText(s, clientX, clientY) {
    this.moveTo(this.hit(clientX, clientY), false);
    this.insert(s, null);
  }
}
