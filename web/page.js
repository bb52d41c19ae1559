// SPDX-License-Identifier: MIT
// The window's tool in the page: the menu's commands, the pane's display lines
// as the browser shows them, and the picture from the core (page_core.cpp).
'use strict';

(() => {
const $ = (id) => document.getElementById(id);
const pane = $('pane');
const canvas = $('picture');
const area = $('area');
const client = $('client');
const mirror = $('mirror');
const context2d = canvas.getContext('2d', { alpha: false });

// The window's title, messages and limits.
const kApplicationTitle = 'Miranekuto';
const kVersionText = 'ミラネクト文字変換ツール　Ver 2.0　ミラネクト文字の仲間たちが作りました';
const kInitialText = 'Useable words lists\nabcdefghijklmnopqrstuvwxyz\n0123456789\n&ﾒ=ﾄｻｵｼ\n';
const kSymbolList = 'Special words list:&,ﾒ,=,ﾄ,ｻ,ｵ,ｼ';
const kMaxBuildLines = 401;
const kRowHeight = 16;

const state = {
  cellWidth: 16,
  live: true,
  charNone: false,
  backNone: false,
  charColor: '#000000',
  backColor: '#ffffff',
  tileFor: 0,          // which fill the tile dialog is choosing
  colorFor: 0,         // which fill the colour dialog is choosing
  lines: [],           // the display lines of the last build
  lastBuildMs: 0,
  firstPictureMs: 0,
  builds: 0,
};

let core = null;

// --- The core -----------------------------------------------------------

function withBytes(bytes, f) {
  const p = core._malloc(Math.max(1, bytes.length));
  core.HEAPU8.set(bytes, p);
  try {
    return f(p, bytes.length);
  } finally {
    core._free(p);
  }
}

function coreOut() {
  const p = core._mira_out();
  return core.HEAPU8.subarray(p, p + core._mira_out_size());
}

function coreError() {
  return core.UTF8ToString(core._mira_error());
}

function utf16Of(bytes) {
  return new TextDecoder('utf-16le').decode(bytes);
}

// The pane's text of code page 932 bytes.
function paneTextOf(bytes) {
  if (!withBytes(bytes, (p, n) => core._mira_decode(p, n)))
    throw new Error(coreError());
  return utf16Of(coreOut());
}

// --- Message boxes ------------------------------------------------------

function messageBox(text, isError) {
  $('messageCaption').textContent = kApplicationTitle;
  $('messageIcon').textContent = isError ? '✖' : 'ℹ';
  $('messageIcon').style.color = isError ? '#c00' : '#06c';
  $('messageText').textContent = text;
  const box = $('messageBox');
  if (!box.open)
    box.showModal();
  $('messageOk').focus();
}

function showError(text) {
  messageBox(text, true);
}

// Runs a command; a failure of the page itself shows its message as the core's do.
function guard(f) {
  return async (...args) => {
    try {
      await f(...args);
    } catch (e) {
      showError(String(e && e.message ? e.message : e));
    }
  };
}

// --- The pane's display lines -------------------------------------------

const kCopiedStyles = ['fontFamily', 'fontSize', 'fontWeight', 'fontStyle', 'fontStretch', 'fontKerning',
  'fontFeatureSettings', 'fontVariant', 'lineHeight', 'letterSpacing', 'wordSpacing', 'tabSize', 'textTransform',
  'textRendering', 'whiteSpace', 'overflowWrap', 'wordBreak', 'lineBreak', 'hyphens', 'direction', 'textIndent'];

// The mirror lays out the pane's text as the pane does: the same styles and
// the width of the pane's content box (without its scroll bar).
function alignMirror() {
  const style = getComputedStyle(pane);
  for (const k of kCopiedStyles)
    mirror.style[k] = style[k];
  const width = pane.clientWidth - parseFloat(style.paddingLeft) - parseFloat(style.paddingRight);
  mirror.style.width = `${Math.max(0, width)}px`;
  mirror.style.padding = '0';
  mirror.style.border = '0';
}

// The top of the character at offset i of the mirror's text, or null when it has no box.
function topAt(range, node, i) {
  range.setStart(node, i);
  range.setEnd(node, i + 1);
  const rects = range.getClientRects();
  return rects.length ? rects[0].top : null;
}

// The display lines of the text in the mirror, as [start, end) offsets, up to want lines.
// The last answer is kept: a change below the lines asked for leaves the text measured as it was.
let measured = { text: null, width: '', want: 0, lines: [] };
function measuredLines(text, want) {
  if (measured.text === text && measured.width === mirror.style.width && measured.want === want)
    return measured.lines;
  mirror.textContent = text;
  const node = mirror.firstChild;
  const lines = [];
  if (!node) {
    lines.push([0, 0]);
    return lines;
  }
  const range = document.createRange();
  let start = 0;
  while (lines.length < want && start <= text.length) {
    let end = text.indexOf('\n', start);
    if (end < 0)
      end = text.length;
    // One hard line [start, end): its display lines start where the tops rise.
    if (start === end)
      lines.push([start, end]);
    for (let from = start; from < end && lines.length < want;) {
      const top = topAt(range, node, from);
      const lastTop = topAt(range, node, end - 1);
      if (top === null || lastTop === null || lastTop <= top) {
        lines.push([from, end]);
        break;
      }
      // The first offset whose top is below this line's.
      let lo = from + 1;
      let hi = end - 1;
      while (lo < hi) {
        const mid = (lo + hi) >> 1;
        const t = topAt(range, node, mid);
        if (t !== null && t > top)
          hi = mid;
        else
          lo = mid + 1;
      }
      // Never between the halves of a surrogate pair.
      if (lo > from + 1 && (text.charCodeAt(lo) & 0xFC00) === 0xDC00)
        --lo;
      lines.push([from, lo]);
      from = lo;
    }
    if (end >= text.length)
      break;
    start = end + 1;
  }
  measured = { text, width: mirror.style.width, want, lines };
  return lines;
}

// The pane's first rows display lines, as the pane shows them: its text laid
// out in the mirror as far as those lines reach, read back line by line.
function displayLines(rows) {
  const text = pane.value;
  // No line past the rows-th hard line can matter.
  let bound = 0;
  for (let n = 0; n < rows; ++n) {
    const at = text.indexOf('\n', bound);
    if (at < 0) {
      bound = text.length;
      break;
    }
    bound = at + 1;
  }
  // A first guess of the characters the rows hold (a line of characters 4 pixels wide), grown as needed.
  const perLine = Math.max(16, Math.ceil(parseFloat(mirror.style.width) / 4) || 0);
  let limit = Math.min(bound, (rows + 1) * perLine);
  for (;;) {
    const prefix = text.slice(0, limit);
    const lines = measuredLines(prefix, rows + 1);
    // A line is known once the next one has started inside the prefix, or the prefix is all there is.
    if (limit >= bound || lines.length > rows)
      return lines.slice(0, rows).map(([s, e]) => text.slice(s, e));
    limit = Math.min(bound, limit * 4);
  }
}

// --- The build ----------------------------------------------------------

function pictureSize() {
  return [Math.max(0, Math.floor(area.clientWidth)), Math.max(0, Math.floor(area.clientHeight))];
}

// The window's width rule: the pane takes a quarter of the client width, in whole cells.
function fitToClientArea() {
  const narrow = matchMedia('(max-width: 600px)').matches;
  pane.style.width = narrow ? '' : `${Math.floor(client.clientWidth / state.cellWidth) * 4}px`;
  alignMirror();
}

function buildNow() {
  const started = performance.now();
  const [w, h] = pictureSize();
  const rows = Math.min(kMaxBuildLines, Math.ceil(h / kRowHeight));
  const lines = rows > 0 ? displayLines(rows) : [];
  const joined = lines.join('\n');
  const p = core._malloc(Math.max(2, joined.length * 2));
  const heap16 = new Uint16Array(core.HEAPU8.buffer, p, joined.length);
  for (let i = 0; i < joined.length; ++i)
    heap16[i] = joined.charCodeAt(i);
  const ok = core._mira_build(p, lines.length ? joined.length : 0, w, h);
  core._free(p);
  state.builds++;
  if (!ok) {
    showError(coreError());
    return;
  }
  state.lines = lines;
  const pw = core._mira_width();
  const ph = core._mira_height();
  if (canvas.width !== pw || canvas.height !== ph) {
    canvas.width = pw;
    canvas.height = ph;
    canvas.style.width = `${pw}px`;
    canvas.style.height = `${ph}px`;
  }
  if (pw > 0 && ph > 0) {
    const rgba = new Uint8ClampedArray(core.HEAPU8.buffer, core._mira_out(), pw * ph * 4);
    context2d.putImageData(new ImageData(rgba, pw, ph), 0, 0);
  }
  state.lastBuildMs = performance.now() - started;
}

function rebuildIfLive() {
  if (state.live)
    buildNow();
}

// --- Files --------------------------------------------------------------

function download(bytes, name, type) {
  const url = URL.createObjectURL(new Blob([bytes], { type }));
  const a = document.createElement('a');
  a.href = url;
  a.download = name;
  document.body.appendChild(a);
  a.click();
  a.remove();
  setTimeout(() => URL.revokeObjectURL(url), 10000);
}

const crcTable = (() => {
  const t = new Uint32Array(256);
  for (let i = 0; i < 256; ++i) {
    let c = i;
    for (let k = 0; k < 8; ++k)
      c = c & 1 ? 0xEDB88320 ^ (c >>> 1) : c >>> 1;
    t[i] = c >>> 0;
  }
  return t;
})();

function crc32(bytes) {
  let c = 0xFFFFFFFF;
  for (let i = 0; i < bytes.length; ++i)
    c = crcTable[(c ^ bytes[i]) & 0xFF] ^ (c >>> 8);
  return (c ^ 0xFFFFFFFF) >>> 0;
}

function pngChunk(type, data) {
  const out = new Uint8Array(data.length + 12);
  const view = new DataView(out.buffer);
  view.setUint32(0, data.length);
  for (let i = 0; i < 4; ++i)
    out[4 + i] = type.charCodeAt(i);
  out.set(data, 8);
  view.setUint32(8 + data.length, crc32(out.subarray(4, 8 + data.length)));
  return out;
}

// The core writes PNG image data in stored blocks; the browser's own deflate
// compresses it, so the page carries no compressor of its own.
async function deflatePng(png) {
  const view = new DataView(png.buffer, png.byteOffset, png.byteLength);
  const before = [];
  const idat = [];
  for (let pos = 8; pos < png.length;) {
    const length = view.getUint32(pos);
    const type = String.fromCharCode(...png.subarray(pos + 4, pos + 8));
    if (type === 'IDAT')
      idat.push(png.subarray(pos + 8, pos + 8 + length));
    else if (type !== 'IEND')
      before.push(png.subarray(pos, pos + 12 + length));
    pos += 12 + length;
  }
  const zlib = new Uint8Array(await new Blob(idat).arrayBuffer());
  const raw = [];
  for (let p = 2; ;) {
    const final = zlib[p] & 1;
    const length = zlib[p + 1] | zlib[p + 2] << 8;
    raw.push(zlib.subarray(p + 5, p + 5 + length));
    p += 5 + length;
    if (final)
      break;
  }
  const stream = new Blob(raw).stream().pipeThrough(new CompressionStream('deflate'));
  const compressed = new Uint8Array(await new Response(stream).arrayBuffer());
  return new Uint8Array(await new Blob([png.subarray(0, 8), ...before, pngChunk('IDAT', compressed),
    pngChunk('IEND', new Uint8Array(0))]).arrayBuffer());
}

function base64Of(bytes) {
  let s = '';
  for (let i = 0; i < bytes.length; i += 0x8000)
    s += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
  return btoa(s);
}

// The tiles an SVG holds are PNGs too.
async function deflateSvg(svg) {
  const parts = svg.split(/(data:image\/png;base64,[A-Za-z0-9+/=]+)/);
  for (let i = 1; i < parts.length; i += 2) {
    const bytes = Uint8Array.from(atob(parts[i].slice(22)), (c) => c.charCodeAt(0));
    parts[i] = 'data:image/png;base64,' + base64Of(await deflatePng(bytes));
  }
  return parts.join('');
}

// The picture of the last build as a file: 'bmp', 'png' or 'svg'.
async function encodePicture(format) {
  const code = { bmp: 0, png: 1, svg: 2 }[format];
  const none = format !== 'bmp';
  if (!core._mira_encode(code, none && state.backNone ? 1 : 0, none && state.charNone ? 1 : 0))
    throw new Error(coreError());
  const bytes = coreOut().slice();
  if (format === 'png')
    return deflatePng(bytes);
  if (format === 'svg')
    return new TextEncoder().encode(await deflateSvg(new TextDecoder().decode(bytes)));
  return bytes;
}

const kTypes = { bmp: 'image/bmp', png: 'image/png', svg: 'image/svg+xml' };

async function savePicture(format) {
  download(await encodePicture(format), `miranekuto.${format}`, kTypes[format]);
  buildNow();
}

async function copyPicture() {
  const png = await encodePicture('png');
  await navigator.clipboard.write([new ClipboardItem({ 'image/png': new Blob([png], { type: 'image/png' }) })]);
}

// A text file's bytes into the pane, as the window's load reads them; on failure the pane keeps its text.
function loadTextBytes(bytes) {
  if (!withBytes(bytes, (p, n) => core._mira_read_text(p, n))) {
    showError(coreError());
    return;
  }
  pane.value = utf16Of(coreOut());
  pane.setSelectionRange(0, 0);
  pane.scrollTop = 0;
  buildNow();
}

function loadTile(bytes) {
  const which = state.tileFor;
  if (!withBytes(bytes, (p, n) => core._mira_load_tile(which, p, n))) {
    showError(coreError());
    return;
  }
  mark(which ? 'b_color' : 'c_color', false);
  mark(which ? 'b_bmp' : 'c_bmp', true);
  buildNow();
}

// --- Commands -----------------------------------------------------------

function mark(id, on) {
  $(id).setAttribute('aria-checked', on ? 'true' : 'false');
}

function useCells(width) {
  state.cellWidth = width;
  core._mira_set_cell_width(width);
  mark('w_8', width === 8);
  mark('w_16', width === 16);
  fitToClientArea();
  buildNow();
}

// Appends a line at the end of the text, as the window's symbol commands do.
function appendLine(line) {
  const text = pane.value;
  const lastEmpty = text === '' || text.endsWith('\n');
  pane.setRangeText(lastEmpty ? line + '\n' : '\n' + line, text.length, text.length, 'end');
  rebuildIfLive();
  buildNow();
}

function chooseColor(which) {
  state.colorFor = which;
  const picker = $('colorPicker');
  picker.value = which ? state.backColor : state.charColor;
  picker.click();
}

function colorChosen() {
  const which = state.colorFor;
  const value = $('colorPicker').value;
  if (which)
    state.backColor = value;
  else
    state.charColor = value;
  core._mira_set_color(which, parseInt(value.slice(1), 16));
  mark(which ? 'b_color' : 'c_color', true);
  mark(which ? 'b_bmp' : 'c_bmp', false);
  buildNow();
}

function closeMenus() {
  for (const m of document.querySelectorAll('.menu.open, #pictureMenu.open'))
    m.classList.remove('open');
}

const commands = {
  N1: () => $('textFile').click(),
  N2: () => savePicture('bmp'),
  savePng: () => savePicture('png'),
  saveSvg: () => savePicture('svg'),
  copyPicture,
  N5: buildNow,
  w_8: () => useCells(8),
  w_16: () => useCells(16),
  c_color: () => chooseColor(0),
  b_color: () => chooseColor(1),
  c_bmp: () => { state.tileFor = 0; $('tileFile').click(); },
  b_bmp: () => { state.tileFor = 1; $('tileFile').click(); },
  c_none: () => { state.charNone = !state.charNone; mark('c_none', state.charNone); },
  b_none: () => { state.backNone = !state.backNone; mark('b_none', state.backNone); },
  List1: () => appendLine(kSymbolList),
  N8: () => { state.live = !state.live; mark('N8', state.live); buildNow(); },
  About1: () => messageBox(kVersionText, false),
};

function wireMenus() {
  for (const menu of document.querySelectorAll('.menu')) {
    menu.firstElementChild.addEventListener('click', (e) => {
      e.stopPropagation();
      const open = menu.classList.contains('open');
      closeMenus();
      if (!open)
        menu.classList.add('open');
    });
    menu.addEventListener('mouseenter', () => {
      if (document.querySelector('.menu.open') && !menu.classList.contains('open')) {
        closeMenus();
        menu.classList.add('open');
      }
    });
  }
  for (const [id, run] of Object.entries(commands))
    $(id).addEventListener('click', guard(async () => { closeMenus(); await run(); }));
  for (const item of document.querySelectorAll('[data-bytes]'))
    item.addEventListener('click', guard(() => {
      closeMenus();
      appendLine(paneTextOf(Uint8Array.of(parseInt(item.dataset.bytes, 16))));
    }));
  document.addEventListener('click', closeMenus);
  document.addEventListener('keydown', (e) => { if (e.key === 'Escape') closeMenus(); });
}

function wireFiles() {
  $('textFile').addEventListener('change', guard(async (e) => {
    const file = e.target.files[0];
    e.target.value = '';
    if (file)
      loadTextBytes(new Uint8Array(await file.arrayBuffer()));
  }));
  $('tileFile').addEventListener('change', guard(async (e) => {
    const file = e.target.files[0];
    e.target.value = '';
    if (file)
      loadTile(new Uint8Array(await file.arrayBuffer()));
  }));
  $('colorPicker').addEventListener('change', guard(colorChosen));
  // A text file dropped anywhere on the page loads as the load command loads it.
  let depth = 0;
  document.addEventListener('dragenter', (e) => {
    if (e.dataTransfer && [...e.dataTransfer.types].includes('Files')) {
      depth++;
      document.body.classList.add('dragging');
    }
  });
  document.addEventListener('dragleave', () => {
    if (depth > 0 && --depth === 0)
      document.body.classList.remove('dragging');
  });
  document.addEventListener('dragover', (e) => e.preventDefault());
  document.addEventListener('drop', guard(async (e) => {
    e.preventDefault();
    depth = 0;
    document.body.classList.remove('dragging');
    const file = e.dataTransfer && e.dataTransfer.files[0];
    if (file)
      loadTextBytes(new Uint8Array(await file.arrayBuffer()));
  }));
  // The picture's own menu, as in the window: one item, copy.
  const pictureMenu = $('pictureMenu');
  canvas.addEventListener('contextmenu', (e) => {
    e.preventDefault();
    closeMenus();
    pictureMenu.style.left = `${Math.min(e.clientX, innerWidth - 160)}px`;
    pictureMenu.style.top = `${e.clientY}px`;
    pictureMenu.classList.add('open');
  });
  $('pictureCopy').addEventListener('click', guard(async () => {
    closeMenus();
    await copyPicture();
  }));
}

function wirePane() {
  // Every change of the text rebuilds at once, before the next frame; an
  // input method's composition waits until it is committed.
  pane.addEventListener('input', (e) => {
    if (!e.isComposing)
      guard(rebuildIfLive)();
  });
  pane.addEventListener('compositionend', () => guard(rebuildIfLive)());
  let lastSize = '';
  new ResizeObserver(guard(() => {
    const size = `${client.clientWidth}x${client.clientHeight}`;
    if (size === lastSize)
      return;
    lastSize = size;
    fitToClientArea();
    buildNow();
  })).observe(client);
}

// What the browser tests read and drive.
window.miranekuto = {
  state,
  get lines() { return state.lines.slice(); },
  displayLines,
  buildNow,
  loadTextBytes,
  loadTile: (which, bytes) => { state.tileFor = which; loadTile(bytes); },
  setColor: (which, value) => { state.colorFor = which; $('colorPicker').value = value; colorChosen(); },
  useCells,
  encodePicture,
  linesFile: () => {
    core._mira_lines_file();
    return coreOut().slice();
  },
  picture: () => context2d.getImageData(0, 0, canvas.width, canvas.height).data,
  text: () => pane.value,
  setText: (s) => { pane.value = s; pane.setSelectionRange(0, 0); rebuildIfLive(); },
  paneLines: (n) => displayLines(n),
  paneGeometry: () => {
    const style = getComputedStyle(pane);
    const r = pane.getBoundingClientRect();
    const left = r.left + pane.clientLeft + parseFloat(style.paddingLeft);
    const top = r.top + pane.clientTop + parseFloat(style.paddingTop) - pane.scrollTop;
    const width = pane.clientWidth - parseFloat(style.paddingLeft) - parseFloat(style.paddingRight);
    return { lineHeight: parseFloat(style.lineHeight), first: { left, top, width, height: parseFloat(style.lineHeight) } };
  },
  ready: false,
};

createMiranekutoCore().then((instance) => {
  core = instance;
  wireMenus();
  wireFiles();
  wirePane();
  pane.value = kInitialText;
  fitToClientArea();
  guard(buildNow)();
  state.firstPictureMs = performance.now();  // since the page was asked for
  pane.focus();
  pane.setSelectionRange(0, 0);
  window.miranekuto.ready = true;
});
})();
