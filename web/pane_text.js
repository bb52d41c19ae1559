// SPDX-License-Identifier: MIT
// The pane's text and its display lines. The text is an array of hard lines;
// each is laid out into display lines by the page's own advances (a character
// of one code page 932 byte takes one half cell, of two bytes a whole cell)
// and its own break rule, lazily and only as far as somebody asks.

// Code page 932 bytes of each UTF-16 unit (0: no form), from the core at start.
let cp932Bytes = new Uint8Array(65536);
// What the pane draws for a character it keeps as a stand-in (0: itself).
let shownUnit = new Uint16Array(65536);

// A one-byte character's advance in the pane, in CSS pixels; a two-byte one takes two.
const kHalfCell = 8;

// Break classes: AL letters and the rest, SP spaces, OP no break after, CL and
// NS no break before, ID breaks on both sides, BA a break after.
const AL = 0, SP = 1, OP = 2, CL = 3, NS = 4, ID = 5, BA = 6;
const breakClass = new Uint8Array(65536);
// canBreak[a * 8 + b]: a break is allowed between a character of class a and one of class b.
const canBreak = new Uint8Array(64);

function setUpBreakRule() {
  const set = (cls, chars) => { for (const c of chars) breakClass[c.charCodeAt(0)] = cls; };
  for (let c = 0; c < 65536; ++c) {
    // Greek and Cyrillic are words; every other character of two bytes stands alone.
    if (cp932Bytes[c] === 2 && !(c >= 0x370 && c < 0x530))
      breakClass[c] = ID;
  }
  breakClass.fill(ID, 0xFF61, 0xFFA0);  // half-width katakana
  set(SP, ' \u3000');
  set(OP, '([{「『（［｛〈《【〔“‘｢＜≪');
  set(CL, ')]}」』）］｝〉》】〕”’、。，．｣､｡,.:;!?！？：；＞≫');
  set(NS, 'ーｰぁぃぅぇぉっゃゅょゎァィゥェォッャュョヮヵヶｧｨｩｪｫｯｬｭｮゝゞヽヾ々〃・･゛゜ﾞﾟ‐～');
  set(BA, '\t-');
  for (let a = 0; a < 7; ++a) {
    for (let b = 0; b < 7; ++b) {
      let ok;
      if (b === SP)
        ok = false;  // spaces hang at the end of a line
      else if (a === SP)
        ok = b !== CL && b !== NS;
      else if (a === OP || b === CL || b === NS)
        ok = false;
      else
        ok = a === BA || a === ID || b === ID || (a === CL && b === OP);
      canBreak[a * 8 + b] = ok ? 1 : 0;
    }
  }
}

// The end of the display line that starts at offset start of the hard line s,
// for lines of max half cells: the last break point before the first character
// that does not fit (spaces never count as not fitting), or, in a word longer
// than the line, that character itself; at least one character.
function lineEnd(s, start, max) {
  const n = s.length;
  let width = 0;
  let lastBreak = -1;
  let previous = -1;
  for (let i = start; i < n; ++i) {
    const c = s.charCodeAt(i);
    const cls = breakClass[c];
    if (previous >= 0 && canBreak[previous * 8 + cls])
      lastBreak = i;
    const w = cp932Bytes[c] || 1;
    if (cls !== SP && width + w > max && i > start)
      return lastBreak > start ? lastBreak : i;
    width += w;
    previous = cls;
  }
  return n;
}

// The half cells of s[from, to).
function widthOf(s, from, to) {
  let w = 0;
  for (let i = from; i < to; ++i)
    w += cp932Bytes[s.charCodeAt(i)] || 1;
  return w;
}

// The code page 932 size of a string, each '\n' counted as CR LF.
function bytesOf(s) {
  let n = 0;
  for (let i = 0; i < s.length; ++i) {
    const c = s.charCodeAt(i);
    n += c === 10 ? 2 : cp932Bytes[c] || 1;
  }
  return n;
}

// Text that comes in (typed, pasted, dropped, composed) as the pane keeps it:
// its line breaks as '\n', every character without a code page 932 form, and
// any stand-in, as "?".
function typedText(s) {
  s = s.replace(/\r\n?/g, '\n');
  let out = '';
  let from = 0;
  for (let i = 0; i < s.length; ++i) {
    const c = s.charCodeAt(i);
    if (c === 10 || (cp932Bytes[c] && !shownUnit[c] && !(c >= 0xF780 && c <= 0xF87F)))
      continue;
    out += s.slice(from, i) + '?';
    // A pair of surrogates is one character.
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < s.length && (s.charCodeAt(i + 1) & 0xFC00) === 0xDC00)
      ++i;
    from = i + 1;
  }
  return from === 0 ? s : out + s.slice(from);
}

// The code page 932 size of hard lines, each break counted as CR LF.
function bytesOfLines(lines) {
  let n = 2 * (lines.length - 1);
  for (const line of lines) {
    if (line.length === 0)
      continue;
    for (let i = 0; i < line.length; ++i)
      n += cp932Bytes[line.charCodeAt(i)] || 1;
  }
  return n;
}

// A place in the text: hard line and offset in it.
const pos = (line, col) => ({ line, col });
const before = (a, b) => a.line < b.line || (a.line === b.line && a.col < b.col);
const samePos = (a, b) => a.line === b.line && a.col === b.col;

// The hard lines, with the size the pane limits.
class PaneText {
  constructor() {
    this.lines = [''];
    this.bytes = 0;
    this.listeners = [];
  }

  static split(s) {
    return s.split('\n');
  }

  setAll(s) {
    this.setLines(PaneText.split(s));
  }

  // bytes: the lines' size if known.
  setLines(lines, bytes) {
    this.lines = lines;
    this.bytes = bytes === undefined ? bytesOfLines(lines) : bytes;
    for (const f of this.listeners)
      f(0, Infinity, this.lines.length, 0);
  }

  // Whether the text is these lines.
  holds(lines) {
    if (lines.length !== this.lines.length)
      return false;
    for (let i = 0; i < lines.length; ++i)
      if (lines[i] !== this.lines[i])
        return false;
    return true;
  }

  all() {
    return this.lines.join('\n');
  }

  end() {
    const last = this.lines.length - 1;
    return pos(last, this.lines[last].length);
  }

  // The text between two places, a before b.
  slice(a, b) {
    if (a.line === b.line)
      return this.lines[a.line].slice(a.col, b.col);
    const parts = [this.lines[a.line].slice(a.col)];
    for (let i = a.line + 1; i < b.line; ++i)
      parts.push(this.lines[i]);
    parts.push(this.lines[b.line].slice(0, b.col));
    return parts.join('\n');
  }

  // Where s would end if it were inserted at a.
  static endOf(a, s) {
    const last = s.lastIndexOf('\n');
    if (last < 0)
      return pos(a.line, a.col + s.length);
    let count = 0;
    for (let i = s.indexOf('\n'); i >= 0; i = s.indexOf('\n', i + 1))
      ++count;
    return pos(a.line + count, s.length - last - 1);
  }

  // Replaces [a, b) with s; gives the end of the inserted text.
  replace(a, b, s, removedBytes) {
    const head = this.lines[a.line].slice(0, a.col);
    const tail = this.lines[b.line].slice(b.col);
    const pieces = PaneText.split(s);
    pieces[0] = head + pieces[0];
    const endCol = pieces[pieces.length - 1].length;
    pieces[pieces.length - 1] += tail;
    const removedLines = b.line - a.line + 1;
    if (pieces.length === 1 && removedLines === 1)
      this.lines[a.line] = pieces[0];
    else if (pieces.length + removedLines < 10000)
      this.lines.splice(a.line, removedLines, ...pieces);
    else
      this.lines = this.lines.slice(0, a.line).concat(pieces, this.lines.slice(b.line + 1));
    this.bytes += bytesOf(s) - removedBytes;
    for (const f of this.listeners)
      f(a.line, b.line, pieces.length, a.col);
    return pos(a.line + pieces.length - 1, endCol);
  }
}

// The display lines of every hard line at a width of max half cells. A line
// that cannot wrap (at most max / 2 characters) is one display line and costs
// nothing; a longer one keeps the ends of its display lines made so far.
class PaneLayout {
  constructor(text) {
    this.text = text;
    this.max = 1;
    this.cache = new Map();  // hard line → { ends: [], done }
    text.listeners.push((first, last, count, col) => this.changed(first, last, count, col));
  }

  setWidth(max) {
    max = Math.max(1, max);
    if (max !== this.max) {
      this.max = max;
      this.cache.clear();
    }
  }

  // Hard lines first to last were replaced by count lines, the edit starting at col of the first.
  changed(first, last, count, col) {
    if (last === Infinity) {
      this.cache.clear();
      return;
    }
    const kept = new Map();
    const shift = count - (last - first + 1);
    for (const [i, e] of this.cache) {
      if (i < first) {
        kept.set(i, e);
      } else if (i === first) {
        // The display lines that end well before the edit cannot change.
        let k = e.ends.length;
        while (k > 0 && e.ends[k - 1] + 2 > col)
          --k;
        k = Math.max(0, k - 2);
        if (k > 0)
          kept.set(i, { ends: e.ends.slice(0, k), done: false });
      } else if (i > last) {
        kept.set(i + shift, e);
      }
    }
    this.cache = kept;
  }

  entry(i, count, offset) {
    const s = this.text.lines[i];
    if (s.length * 2 <= this.max)
      return null;
    let e = this.cache.get(i);
    if (!e) {
      if (this.cache.size > 4096)
        this.cache.clear();
      e = { ends: [], done: false };
      this.cache.set(i, e);
    }
    while (!e.done && (e.ends.length < count || (e.ends.length ? e.ends[e.ends.length - 1] : 0) <= offset)) {
      const start = e.ends.length ? e.ends[e.ends.length - 1] : 0;
      const end = lineEnd(s, start, this.max);
      e.ends.push(end);
      if (end >= s.length)
        e.done = true;
    }
    return e;
  }

  // The number of display lines of hard line i.
  count(i) {
    const e = this.entry(i, Infinity, Infinity);
    return e ? e.ends.length : 1;
  }

  // [start, end) of display line k of hard line i, or null past its last.
  range(i, k) {
    const e = this.entry(i, k + 1, -1);
    if (!e)
      return k === 0 ? [0, this.text.lines[i].length] : null;
    if (k >= e.ends.length)
      return null;
    return [k ? e.ends[k - 1] : 0, e.ends[k]];
  }

  // The display line of hard line i that shows offset col (at a line's end, the next line's start).
  lineOf(i, col) {
    const e = this.entry(i, 0, col);
    if (!e)
      return 0;
    let lo = 0;
    let hi = e.ends.length - 1;
    while (lo < hi) {
      const mid = (lo + hi) >> 1;
      if (e.ends[mid] > col)
        hi = mid;
      else
        lo = mid + 1;
    }
    return lo;
  }

  isLast(i, k) {
    const e = this.entry(i, k + 2, -1);
    return !e || (e.done && k === e.ends.length - 1);
  }

  // The display line n lines after (n > 0) or before (n < 0) the place {line, sub}, kept inside the text.
  step(place, n) {
    let { line, sub } = place;
    const lines = this.text.lines.length;
    while (n > 0) {
      if (!this.isLast(line, sub)) {
        ++sub;
      } else if (line + 1 < lines) {
        ++line;
        sub = 0;
      } else {
        break;
      }
      --n;
    }
    while (n < 0) {
      if (sub > 0) {
        --sub;
      } else if (line > 0) {
        --line;
        sub = this.count(line) - 1;
      } else {
        break;
      }
      ++n;
    }
    return { line, sub };
  }

  // The first n display lines of the text as strings.
  first(n) {
    const out = [];
    const lines = this.text.lines;
    for (let i = 0; i < lines.length && out.length < n; ++i) {
      const s = lines[i];
      if (s.length * 2 <= this.max) {
        out.push(s);
        continue;
      }
      for (let k = 0; out.length < n; ++k) {
        const r = this.range(i, k);
        if (!r)
          break;
        out.push(s.slice(r[0], r[1]));
      }
    }
    return out;
  }
}
