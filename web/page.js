// SPDX-License-Identifier: MIT
// The window's tool in the page: the menu's commands, the picture from the
// core (page_core.cpp) of the pane's display lines (pane_view.js), files, dialogs.
const $ = (id) => document.getElementById(id);
const canvas = $('picture');
const area = $('area');
const client = $('client');
const paneBox = $('paneBox');
const context2d = canvas.getContext('2d', { alpha: false });

// The window's title, messages and limits.
const kApplicationTitle = 'Miranekuto';
const kVersionText = 'ミラネクト文字変換ツール　Ver 2.0　ミラネクト文字の仲間たちが作りました';
const kInitialText = 'Useable words lists\nabcdefghijklmnopqrstuvwxyz\n0123456789\n&ﾒ=ﾄｻｵｼ\n';
const kSymbolList = 'Special words list:&,ﾒ,=,ﾄ,ｻ,ｵ,ｼ';
const kCannotOpenFile = 'ファイル %s は開けません';
const kPaneLimit = '文字列の大きさが メモ の制限を越えました';
const kCannotOpenClipboard = 'クリップボードを開けません';
const kMaxBuildLines = 401;
const kRowHeight = 16;

const state = {
  cellWidth: 16,
  live: true,
  charNone: false,
  backNone: false,
  lastColor: '#000000',  // the colour dialog's, as the window's remembers its last confirmed one
  tileFor: 0,            // which fill the tile dialog is choosing
  colorFor: 0,           // which fill the colour dialog is choosing
  lines: [],             // the display lines of the last build
  lastBuildMs: 0,
  firstPictureMs: 0,
  builds: 0,
};

let core = null;
let pane = null;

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

// The message as the window's error box shows it: a "." after a last character that sorts after ".".
function boxText(message) {
  return message && message[message.length - 1] > '.' ? message + '.' : message;
}

// The pane's text of code page 932 bytes.
function paneTextOf(bytes) {
  if (!withBytes(bytes, (p, n) => core._mira_decode(p, n)))
    throw new Error(coreError());
  return utf16Of(coreOut());
}

// --- Message boxes ------------------------------------------------------

// An error box has the error icon; the version box, as the window's, none.
function messageBox(text, isError) {
  $('messageCaption').textContent = kApplicationTitle;
  $('messageIcon').hidden = !isError;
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
      showError(boxText(String(e && e.message ? e.message : e)));
    }
  };
}

// A file's bytes; a file the browser cannot read (gone, a folder, refused) gives the window's message.
async function fileBytes(file) {
  try {
    return new Uint8Array(await file.arrayBuffer());
  } catch (e) {
    throw new Error(kCannotOpenFile.replace('%s', file.name));
  }
}

// --- The build ----------------------------------------------------------

function pictureSize() {
  return [Math.max(0, Math.floor(area.clientWidth)), Math.max(0, Math.floor(area.clientHeight))];
}

// A phone: the picture above the pane, scrolled by touch.
const narrow = matchMedia('(max-width: 600px)');

// The window's width rule: the pane takes a quarter of the client width, in whole cells.
function fitToClientArea() {
  paneBox.style.width = narrow.matches ? '' : `${Math.floor(client.clientWidth / state.cellWidth) * 4}px`;
  pane.fit();
}

// The lines the build reads: the pane's first display lines, without an empty last one.
function buildLines(rows) {
  const lines = pane.layout.first(rows + 1);
  const text = pane.text.lines;
  if (lines.length <= rows && text[text.length - 1] === '')
    lines.pop();
  return lines.slice(0, rows);
}

function buildNow() {
  const started = performance.now();
  let [w, h] = pictureSize();
  let lines;
  if (narrow.matches) {
    // On a phone the picture is as large as its rows, and scrolls: every cell can be seen.
    lines = buildLines(kMaxBuildLines);
    let widest = 0;
    for (const l of lines)
      widest = Math.max(widest, widthOf(l, 0, l.length));
    w = Math.max(w, widest * state.cellWidth);
    h = Math.max(h, lines.length * kRowHeight);
  } else {
    lines = buildLines(Math.min(kMaxBuildLines, Math.ceil(h / kRowHeight)));
  }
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

// The clipboard's write starts inside the click (WebKit allows it nowhere else),
// with the picture to come as a promise.
async function copyPicture() {
  const png = encodePicture('png').then((bytes) => new Blob([bytes], { type: 'image/png' }));
  try {
    await navigator.clipboard.write([new ClipboardItem({ 'image/png': png })]);
  } catch (e) {
    await png;  // a failure of the picture itself keeps its own message
    throw new Error(kCannotOpenClipboard);
  }
}

// A text file's bytes into the pane, as the window's load reads them; on failure the pane keeps its text.
function loadTextBytes(bytes) {
  if (!withBytes(bytes, (p, n) => core._mira_read_text(p, n))) {
    showError(coreError());
    return;
  }
  const p = core._mira_text();
  const lines = PaneText.split(utf16Of(core.HEAPU8.subarray(p, p + 2 * core._mira_text_units())));
  const size = core._mira_text_bytes();
  core._mira_text_taken();
  if (!pane.text.holds(lines)) {
    pane.setLines(lines, size);
    rebuildIfLive();
  }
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

// Appends a line at the end of the text, as the window's symbol commands do
// (the change rebuilds when live, then the command builds).
function appendLine(line) {
  pane.appendLine(line);
  buildNow();
}

// The colour dialog opens with the last colour confirmed in it, for either side.
function chooseColor(which) {
  state.colorFor = which;
  $('colorPicker').value = state.lastColor;
  $('colorBox').showModal();
}

// A confirmed colour is that side's fill, even when it is the colour the side had before a tile.
function colorChosen(value) {
  const which = state.colorFor;
  state.lastColor = value;
  core._mira_set_color(which, parseInt(value.slice(1), 16));
  mark(which ? 'b_color' : 'c_color', true);
  mark(which ? 'b_bmp' : 'c_bmp', false);
}

function closeMenus() {
  for (const m of document.querySelectorAll('.menu.open, #pictureMenu.open')) {
    m.classList.remove('open');
    if (m.firstElementChild)
      m.firstElementChild.setAttribute('aria-expanded', 'false');
  }
}

function focusPane() {
  pane.input.focus({ preventScroll: true });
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

// The menu bar as a menu bar of the desktop: arrow keys between the titles
// and the items, Escape back to the title, one tap or click opens a menu.
function wireMenus() {
  const bar = $('menubar');
  const titles = [...bar.children].map((c) => (c.classList.contains('menu') ? c.firstElementChild : c));
  const itemsOf = (menu) => [...menu.querySelectorAll('.items > button')];
  const menuOf = (title) => (title.parentElement.classList.contains('menu') ? title.parentElement : null);
  const open = (menu, focusFirst) => {
    closeMenus();
    menu.classList.add('open');
    menu.firstElementChild.setAttribute('aria-expanded', 'true');
    if (focusFirst)
      itemsOf(menu)[0].focus();
  };
  let hovered = null;
  let hoveredAt = 0;
  const focusTitle = (i) => {
    const t = titles[(i + titles.length) % titles.length];
    for (const o of titles)
      o.tabIndex = o === t ? 0 : -1;
    t.focus();
    return t;
  };
  titles.forEach((title, i) => {
    const menu = menuOf(title);
    if (menu) {
      title.addEventListener('click', (e) => {
        e.stopPropagation();
        // A click that follows the pointer's opening of this menu keeps it open: one click opens a menu
        // also while another is open.
        const justHovered = hovered === menu && performance.now() - hoveredAt < 800;
        if (menu.classList.contains('open') && !justHovered) {
          closeMenus();
          focusPane();
        } else {
          open(menu, e.detail === 0);
        }
        hovered = null;
      });
      // A mouse moving over another title while a menu is open opens that one (never a finger).
      menu.addEventListener('pointerenter', (e) => {
        if (e.pointerType === 'mouse' && document.querySelector('.menu.open') && !menu.classList.contains('open')) {
          open(menu, false);
          hovered = menu;
          hoveredAt = performance.now();
        }
      });
    }
    title.addEventListener('keydown', (e) => {
      if (e.key === 'ArrowRight' || e.key === 'ArrowLeft') {
        e.preventDefault();
        const wasOpen = document.querySelector('.menu.open');
        const t = focusTitle(i + (e.key === 'ArrowRight' ? 1 : -1));
        closeMenus();
        if (wasOpen && menuOf(t))
          open(menuOf(t), true);
      } else if ((e.key === 'ArrowDown' || e.key === 'ArrowUp') && menu) {
        e.preventDefault();
        open(menu, false);
        const items = itemsOf(menu);
        items[e.key === 'ArrowDown' ? 0 : items.length - 1].focus();
      } else if (e.key === 'Escape') {
        closeMenus();
        focusPane();
      }
    });
  });
  for (const menu of document.querySelectorAll('.menu, #pictureMenu')) {
    menu.addEventListener('keydown', (e) => {
      const items = itemsOf(menu.id === 'pictureMenu' ? menu.parentElement : menu).filter((b) => menu.contains(b));
      const list = menu.id === 'pictureMenu' ? [...menu.querySelectorAll('button')] : items;
      const at = list.indexOf(document.activeElement);
      if (at < 0)
        return;
      const title = menu.id === 'pictureMenu' ? null : menu.firstElementChild;
      if (e.key === 'ArrowDown' || e.key === 'ArrowUp') {
        e.preventDefault();
        e.stopPropagation();
        list[(at + (e.key === 'ArrowDown' ? 1 : list.length - 1)) % list.length].focus();
      } else if (e.key === 'Home' || e.key === 'End') {
        e.preventDefault();
        list[e.key === 'Home' ? 0 : list.length - 1].focus();
      } else if (e.key === 'Escape') {
        e.preventDefault();
        e.stopPropagation();
        closeMenus();
        (title || canvas).focus();
      } else if ((e.key === 'ArrowRight' || e.key === 'ArrowLeft') && title) {
        e.preventDefault();
        e.stopPropagation();
        const i = titles.indexOf(title);
        const t = focusTitle(i + (e.key === 'ArrowRight' ? 1 : -1));
        closeMenus();
        if (menuOf(t))
          open(menuOf(t), true);
      } else if (e.key === 'Tab') {
        closeMenus();
      }
    });
  }
  // Every command ends with the focus back in the pane, unless it opened a dialog of its own.
  const run = (f) => guard(async () => {
    closeMenus();
    try {
      await f();
    } finally {
      if (!document.querySelector('dialog[open]'))
        focusPane();
    }
  });
  for (const [id, f] of Object.entries(commands))
    $(id).addEventListener('click', (e) => { e.stopPropagation(); run(f)(); });
  for (const item of document.querySelectorAll('[data-bytes]'))
    item.addEventListener('click', (e) => {
      e.stopPropagation();
      run(() => appendLine(paneTextOf(Uint8Array.of(parseInt(item.dataset.bytes, 16)))))();
    });
  document.addEventListener('click', (e) => {
    if (!e.target.closest('.items'))
      closeMenus();
  });
  document.addEventListener('keydown', (e) => {
    if (e.key === 'Escape' && document.querySelector('.menu.open, #pictureMenu.open')) {
      closeMenus();
      focusPane();
    }
  });
}

function wireDialogs() {
  $('messageBox').addEventListener('close', focusPane);
  const box = $('colorBox');
  box.addEventListener('close', guard(() => {
    if (box.returnValue === 'ok')
      colorChosen($('colorPicker').value);
    box.returnValue = '';
    // The command builds whether the colour was confirmed or not.
    buildNow();
    focusPane();
  }));
}

async function loadTextFile(file) {
  loadTextBytes(await fileBytes(file));
}

function wireFiles() {
  $('textFile').addEventListener('change', guard(async (e) => {
    const file = e.target.files[0];
    e.target.value = '';
    if (file)
      await loadTextFile(file);
    focusPane();
  }));
  $('tileFile').addEventListener('change', guard(async (e) => {
    const file = e.target.files[0];
    e.target.value = '';
    if (file)
      loadTile(await fileBytes(file));
    focusPane();
  }));
  // A file dropped anywhere on the page loads as the load command loads it; a
  // text dropped on the pane goes in where it is dropped.
  let depth = 0;
  const hasFiles = (e) => e.dataTransfer && [...e.dataTransfer.types].includes('Files');
  document.addEventListener('dragenter', (e) => {
    if (hasFiles(e)) {
      depth++;
      document.body.classList.add('dragging');
    }
  });
  document.addEventListener('dragleave', (e) => {
    if (hasFiles(e) && depth > 0 && --depth === 0)
      document.body.classList.remove('dragging');
  });
  document.addEventListener('dragover', (e) => {
    if (hasFiles(e) || paneBox.contains(e.target)) {
      e.preventDefault();
      e.dataTransfer.dropEffect = 'copy';
    }
  });
  document.addEventListener('drop', guard(async (e) => {
    depth = 0;
    document.body.classList.remove('dragging');
    const transfer = e.dataTransfer;
    if (!transfer)
      return;
    const file = transfer.files && transfer.files[0];
    if (file) {
      e.preventDefault();
      await loadTextFile(file);
      focusPane();
    } else if (paneBox.contains(e.target)) {
      e.preventDefault();
      const text = transfer.getData('text/plain');
      focusPane();
      if (text)
        pane.dropText(text, e.clientX, e.clientY);
    }
  }));
  // The picture's own menu, as in the window: one item, copy; from the keyboard too.
  const pictureMenu = $('pictureMenu');
  const openPictureMenu = (x, y, fromKeys) => {
    closeMenus();
    pictureMenu.style.left = `${Math.max(0, Math.min(x, innerWidth - 170))}px`;
    pictureMenu.style.top = `${Math.max(0, Math.min(y, innerHeight - 60))}px`;
    pictureMenu.classList.add('open');
    if (fromKeys)
      $('pictureCopy').focus();
  };
  canvas.addEventListener('contextmenu', (e) => {
    e.preventDefault();
    const fromKeys = e.button !== 2 && e.clientX === 0 && e.clientY === 0;
    const r = canvas.getBoundingClientRect();
    openPictureMenu(fromKeys ? r.left + 8 : e.clientX, fromKeys ? r.top + 8 : e.clientY, true);
  });
  canvas.addEventListener('keydown', (e) => {
    if (e.key === 'ContextMenu' || (e.shiftKey && e.key === 'F10')) {
      e.preventDefault();
      const r = canvas.getBoundingClientRect();
      openPictureMenu(Math.max(r.left, 0) + 8, Math.max(r.top, 0) + 8, true);
    }
  });
  $('pictureCopy').addEventListener('click', (e) => {
    e.stopPropagation();
    guard(async () => {
      closeMenus();
      try {
        await copyPicture();
      } finally {
        focusPane();
      }
    })();
  });
}

function wireWindow() {
  let lastSize = '';
  new ResizeObserver(guard(() => {
    const size = `${client.clientWidth}x${client.clientHeight}`;
    if (size === lastSize)
      return;
    lastSize = size;
    fitToClientArea();
    buildNow();
  })).observe(client);
  // A changed text is not left without a question.
  addEventListener('beforeunload', (e) => {
    if (pane.changed) {
      e.preventDefault();
      e.returnValue = '';
    }
  });
  // Served from a web host, the page can be installed and works offline.
  if (location.protocol === 'https:' || location.protocol === 'http:') {
    const link = document.createElement('link');
    link.rel = 'manifest';
    link.href = 'manifest.webmanifest';
    document.head.appendChild(link);
    if (navigator.serviceWorker)
      navigator.serviceWorker.register('service-worker.js').catch(() => {});
  }
}

function startPane() {
  const bytes = core._mira_char_bytes() ? coreOut().slice() : null;
  if (bytes)
    cp932Bytes = bytes;
  if (core._mira_shown_units()) {
    const out = coreOut();
    shownUnit = new Uint16Array(out.slice().buffer);
  }
  setUpBreakRule();
  pane = new PaneView(paneBox, $('pane'), $('paneCanvas'), $('paneThumb'),
    guard(rebuildIfLive), () => showError(boxText(kPaneLimit)));
}

// What the browser tests read and drive.
window.miranekuto = {
  state,
  get lines() { return state.lines.slice(); },
  buildNow,
  loadTextBytes,
  loadTile: (which, bytes) => { state.tileFor = which; loadTile(bytes); },
  setColor: (which, value) => { state.colorFor = which; colorChosen(value); buildNow(); },
  useCells,
  encodePicture,
  linesFile: () => {
    core._mira_lines_file();
    return coreOut().slice();
  },
  picture: () => context2d.getImageData(0, 0, canvas.width, canvas.height).data,
  text: () => pane.text.all(),
  setText: (s) => { pane.setText(typedText(s)); rebuildIfLive(); },
  paneLines: (n) => pane.layout.first(n),
  // Where the pane draws its lines, in CSS pixels of the viewport: the first line shown at top, each
  // lineHeight high, across width (the line's half cells); nothing else is drawn there but the caret.
  paneGeometry: () => {
    const r = paneBox.getBoundingClientRect();
    const left = r.left + paneBox.clientLeft + kPadding;
    const top = r.top + paneBox.clientTop + kPadding;
    const width = pane.layout.max * kHalfCell;
    const height = pane.rows() * kLineHeight;
    return { left, top, width, height, lineHeight: kLineHeight, first: { left, top, width, height: kLineHeight } };
  },
  pane: () => pane,
  core: () => core,
  ready: false,
};

createMiranekutoCore().then((instance) => {
  core = instance;
  startPane();
  wireMenus();
  wireDialogs();
  wireFiles();
  wireWindow();
  pane.setText(kInitialText);
  fitToClientArea();
  guard(buildNow)();
  state.firstPictureMs = performance.now();  // since the page was asked for
  focusPane();
  window.miranekuto.ready = true;
});
