// The TV picture drawn from the box's scene, the remote control and the
// front panel. The box pushes every change as a server-sent event; keys go
// back with the run's token, which the box hands out on that stream.
'use strict';

const tv = document.getElementById('tv');
const frame = document.getElementById('frame');
const side = document.getElementById('side');
const statusLine = document.getElementById('status');
let shown = 0;  // scenes drawn, for whoever watches the page
let desktop = [1920, 1080];
let token = null;

function el(cls, item) {
  const d = document.createElement('div');
  d.className = cls;
  d.style.left = item.x + 'px';
  d.style.top = item.y + 'px';
  d.style.width = item.w + 'px';
  d.style.height = item.h + 'px';
  if (item.bg) d.style.background = item.bg;
  return d;
}

// The skin's face, then the fallbacks for what DejaVu has no glyph for.
function fontFamily(face) {
  return '"' + face + '", "Regular", "Fallback", "Emoji", sans-serif';
}

const ALIGN = { top: 'flex-start', center: 'center', bottom: 'flex-end' };

function text(item, fg) {
  const d = el('text' + (item.wrap === false ? ' nowrap' : ''), item);
  d.style.alignItems = ALIGN[item.valign] || 'flex-start';
  d.style.fontFamily = fontFamily(item.font[0]);
  d.style.fontSize = item.font[1] + 'px';
  d.style.color = item.fg || fg || '#fff';
  const s = document.createElement('span');
  s.style.textAlign = item.halign || 'left';
  let at = 0;  // characters drawn so far, for the caret of a text field
  const caret = typeof item.caret === 'number' ? item.caret : -1;
  function run(colour, part) {
    const r = document.createElement('span');
    if (colour) r.style.color = colour;
    r.textContent = part;
    s.appendChild(r);
  }
  item.text.forEach(function (piece) {
    const chars = Array.from(piece[1]);
    if (caret >= at && caret < at + chars.length) {
      run(piece[0], chars.slice(0, caret - at).join(''));
      s.appendChild(caretMark());
      run(piece[0], chars.slice(caret - at).join(''));
    } else {
      run(piece[0], piece[1]);
    }
    at += chars.length;
  });
  if (caret >= at) s.appendChild(caretMark());
  d.appendChild(s);
  return d;
}

function caretMark() {
  const c = document.createElement('span');
  c.className = 'caret';
  return c;
}

function picture(item) {
  const d = el('pic', item);
  const img = document.createElement('img');
  img.src = '/pic?path=' + encodeURIComponent(item.src);
  img.width = item.pw;
  img.height = item.ph;
  img.alt = item.src.split('/').pop();
  d.dataset.src = item.src;
  d.appendChild(img);
  return d;
}

function list(item) {
  const d = el('list', item);
  item.rows.forEach(function (fields, i) {
    const row = el('row' + (i === item.cursor ? ' cursor' : ''),
                   { x: 0, y: i * item.itemHeight, w: item.rowWidth, h: item.itemHeight,
                     bg: i === item.cursor ? item.selection : null });
    fields.forEach(function (f) {
      row.appendChild(f.t === 'pic' ? picture(f) : text(f, item.fg));
    });
    d.appendChild(row);
  });
  const bar = item.scrollbar;
  if (bar) {
    const track = el('scrollbar', { x: bar.x, y: 0, w: bar.w, h: item.h });
    track.appendChild(el('thumb', { x: 0, y: bar.thumb[0], w: bar.w, h: bar.thumb[1] }));
    d.appendChild(track);
  }
  return d;
}

// An on-screen keyboard: its keys, the selected one highlighted.
function keys(item) {
  const d = el('keys', { x: item.x, y: item.y, w: item.w, h: item.h });
  item.keys.forEach(function (k) {
    const key = el('key' + (k[5] ? ' selected' : ''),
                   { x: k[0], y: k[1], w: k[2], h: k[3], bg: k[5] ? item.selection : item.bg });
    key.style.fontFamily = fontFamily(item.font[0]);
    key.style.fontSize = item.font[1] + 'px';
    key.style.color = item.fg;
    key.textContent = k[4];
    d.appendChild(key);
  });
  return d;
}

let textEntry = false;  // typed characters are text for the shown screen

function draw(data) {
  if (data.desktop[0] !== desktop[0] || data.desktop[1] !== desktop[1]) {
    desktop = data.desktop;
    fit();
  }
  tv.classList.toggle('off', !!data.off);
  textEntry = !!data.textEntry;
  const out = document.createDocumentFragment();
  data.screens.forEach(function (s) {
    if (s.titleBar) {
      const t = el('title', s.titleBar);
      t.textContent = s.title;
      out.appendChild(t);
    }
    const win = el('screen ' + s.kind + (s.current ? ' current' : ''), s);
    win.dataset.name = s.name;
    win.dataset.title = s.title;
    out.appendChild(win);
    s.items.forEach(function (item) {
      let node;
      if (item.t === 'text') node = text(item);
      else if (item.t === 'pic') node = picture(item);
      else if (item.t === 'list') node = list(item);
      else if (item.t === 'keys') node = keys(item);
      else node = el('box', item);
      node.dataset.name = item.name || '';
      out.appendChild(node);
    });
  });
  tv.replaceChildren(out);
  document.getElementById('log').textContent = (data.log || []).join('\n');
  shown += 1;
  tv.dataset.shown = shown;
}

function panel(state) {
  const led = document.getElementById('led');
  if (!state.available) {
    document.getElementById('clock').textContent = 'no front panel';
    return;
  }
  document.getElementById('clock').textContent = state.clock || state.rtc || '?';
  led.classList.toggle('off', !!state.off);
  if (state.off) {
    // In standby the panel shows its clock and nothing else.
    led.style.background = '';
    led.style.boxShadow = 'none';
    document.getElementById('led-text').textContent = 'LED off: the box is off';
    return;
  }
  led.style.background = state.led || '#000';
  led.style.boxShadow = state.led ? '0 0 10px ' + state.led : 'none';
  document.getElementById('led-text').textContent =
    'LED ' + state.led_color + ', brightness ' + state.brightness;
}

// -- fitting the window ------------------------------------------------------
// The TV keeps its desktop's pixels and is scaled as a whole, so the text
// stays sharp and wraps as on the box. The remote and the front panel go
// beside it or below it, whichever leaves the TV larger; when even they do
// not fit, they are zoomed out too.

// With ?tv the page is the TV alone at its own size, for pictures of it.
const tvOnly = new URLSearchParams(location.search).has('tv');
if (tvOnly) {
  side.hidden = true;
  document.body.classList.add('tv-only');
}

function fit() {
  const body = document.body;
  const width = document.documentElement.clientWidth;
  const height = document.documentElement.clientHeight;
  if (tvOnly) {
    const scale = Math.min(1, width / desktop[0], height / desktop[1]);
    frame.style.width = Math.floor(desktop[0] * scale) + 'px';
    frame.style.height = Math.floor(desktop[1] * scale) + 'px';
    tv.style.width = desktop[0] + 'px';
    tv.style.height = desktop[1] + 'px';
    tv.style.transform = 'scale(' + scale + ')';
    tv.dataset.scale = scale;
    return;
  }
  side.style.zoom = 1;
  body.classList.remove('tall');
  const beside = side.getBoundingClientRect();
  body.classList.add('tall');
  const below = side.getBoundingClientRect();
  const scaleBeside = Math.min((width - beside.width) / desktop[0], height / desktop[1]);
  const scaleBelow = Math.min(width / desktop[0], (height - below.height) / desktop[1]);
  const tall = scaleBelow > scaleBeside;
  body.classList.toggle('tall', tall);
  let zoom = tall ? Math.min(1, width / below.width, height / 2 / below.height)
                  : Math.min(1, height / beside.height, width / 2 / beside.width);
  side.style.zoom = zoom;
  const used = tall ? below.height * zoom : beside.width * zoom;
  const scale = Math.max(0.05, tall ? Math.min(width / desktop[0], (height - used) / desktop[1])
                                    : Math.min((width - used) / desktop[0], height / desktop[1]));
  frame.style.width = Math.floor(desktop[0] * scale) + 'px';
  frame.style.height = Math.floor(desktop[1] * scale) + 'px';
  tv.style.width = desktop[0] + 'px';
  tv.style.height = desktop[1] + 'px';
  tv.style.transform = 'scale(' + scale + ')';
  tv.dataset.scale = scale;
}

window.addEventListener('resize', fit);

// -- keys ------------------------------------------------------------------
// press() resolves when the box has taken the key and the page has drawn
// what it made of it.

let done = 0;
const waiting = [];

function keyDone(number) {
  done = Math.max(done, number);
  while (waiting.length && waiting[0].number <= done) {
    const w = waiting.shift();
    requestAnimationFrame(function () { setTimeout(w.resolve, 0); });
  }
}

// Keys and typed characters reach the box one after another, in the order
// they were pressed: each request waits for the one before.
let sending = Promise.resolve();

function post(path, body) {
  const next = sending.then(function () {
    if (!token) throw new Error('not connected to the box');
    return fetch(path, { method: 'POST', body: body, headers: { 'X-Vesta-Token': token } });
  }).then(function (reply) {
    return reply.text().then(function (t) {
      if (!reply.ok) throw new Error(path + ': ' + reply.status + ' ' + t.trim());
      return t.trim();
    });
  });
  sending = next.catch(function () {});
  return next;
}

function press(key) {
  return post('/key', key).then(function (reply) {
    const number = parseInt(reply.split(' ')[1], 10);
    if (!(number > done)) return reply;
    return new Promise(function (resolve) {
      waiting.push({ number: number, resolve: function () { resolve(reply); } });
    });
  });
}

// Characters for the text field on the TV; "\b" deletes the one before
// the cursor.
function type(chars) {
  return post('/type', chars);
}

document.querySelectorAll('button').forEach(function (b) {
  // Buttons never take the keyboard's focus: Enter stays the remote's OK.
  b.tabIndex = -1;
  b.addEventListener('mousedown', function (e) { e.preventDefault(); });
});
document.querySelectorAll('button[data-key]').forEach(function (b) {
  b.addEventListener('click', function () { press(b.dataset.key).catch(showError); });
});

const KEYS = {
  ArrowUp: 'up', ArrowDown: 'down', ArrowLeft: 'left', ArrowRight: 'right',
  Enter: 'ok', Escape: 'exit', Backspace: 'exit', PageUp: 'pageup', PageDown: 'pagedown',
  i: 'info', m: 'menu', r: 'red', g: 'green', y: 'yellow', b: 'blue', p: 'power'
};

document.addEventListener('keydown', function (e) {
  if (e.ctrlKey || e.altKey || e.metaKey) return;
  if (textEntry && (Array.from(e.key).length === 1 || e.key === 'Backspace')) {
    e.preventDefault();
    type(e.key === 'Backspace' ? '\b' : e.key).catch(showError);
    return;
  }
  const key = KEYS[e.key] || (/^[0-9]$/.test(e.key) ? e.key : null);
  if (!key) return;
  e.preventDefault();
  press(key).catch(showError);
});

// The keys work without a click into the page first.
window.addEventListener('load', function () { document.body.focus(); });
window.addEventListener('focus', function () {
  if (document.activeElement === null || document.activeElement === document.documentElement) {
    document.body.focus();
  }
});

function showError(e) {
  document.getElementById('log').textContent = String(e.message || e);
}

// -- recording -------------------------------------------------------------
let recording = { on: false, steps: 0, name: null };
const recordButton = document.getElementById('record');
const scriptLink = document.getElementById('script');

recordButton.addEventListener('click', function () {
  post('/record', recording.on ? 'off' : 'on').catch(showError);
});

function recordState(state) {
  recording = state;
  recordButton.setAttribute('aria-pressed', state.on ? 'true' : 'false');
  recordButton.textContent = state.on ? '\u25A0 Stop recording' : '\u25CF Record';
  scriptLink.hidden = !state.name;
  if (state.name) {
    scriptLink.download = state.name;
    scriptLink.textContent = 'download ' + state.name;
  }
  document.getElementById('record-text').textContent =
    state.on ? 'recording: ' + state.steps + ' keys' : (state.name ? state.steps + ' keys' : '');
}

// -- the connection --------------------------------------------------------
// A box that goes away shows as "disconnected" and an empty TV, not as a
// frozen picture; the page connects again by itself when the box is back.

let source = null;
let heard = 0;
let connected = false;
const SILENCE_MS = 6000;

function setConnected(yes) {
  connected = yes;
  statusLine.textContent = yes ? 'connected' : 'disconnected: waiting for the box';
  statusLine.className = yes ? 'up' : 'down';
  document.getElementById('lost').hidden = yes;
  if (!yes) {
    token = null;
    while (waiting.length) waiting.shift().resolve();
    tv.replaceChildren();
    tv.dataset.shown = shown = 0;
  }
}

function connect() {
  if (source) source.close();
  heard = Date.now();
  source = new EventSource('/events');
  const listen = function (kind, fn) {
    source.addEventListener(kind, function (e) {
      heard = Date.now();
      fn(e.data ? JSON.parse(e.data) : null);
    });
  };
  listen('hello', function (h) {
    token = h.token;
    done = 0;
    if (h.desktop) {
      desktop = h.desktop;
      fit();
    }
    setConnected(true);
  });
  source.addEventListener('scene', function (e) {
    heard = Date.now();
    draw(JSON.parse(e.data));
    // Which picture of the box this is, for whoever takes pictures of it.
    tv.dataset.version = e.lastEventId;
  });
  listen('panel', panel);
  listen('done', keyDone);
  listen('record', recordState);
  listen('alive', function () {});
  source.addEventListener('error', function () {
    setConnected(false);
    // The browser tries again by itself unless the box refused the stream.
    if (source.readyState === EventSource.CLOSED) setTimeout(connect, 1000);
  });
}

setInterval(function () {
  if (Date.now() - heard > SILENCE_MS) {
    setConnected(false);
    connect();
  }
}, 1000);

// For tests and benchmarks that drive the page.
window.vesta = { press: press, type: type, connected: function () { return connected; } };

fit();
connect();
