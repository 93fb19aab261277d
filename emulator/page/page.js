// The TV picture drawn from the box's scene, the remote control and the
// front panel. The box pushes every change as a server-sent event.
'use strict';

const tv = document.getElementById('tv');
let shown = 0;  // scenes drawn, for whoever watches the page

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
  tv.style.width = data.desktop[0] + 'px';
  tv.style.height = data.desktop[1] + 'px';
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

// Keys and typed characters reach the box one after another, in the order
// they were pressed: each request waits for the one before.
let sending = Promise.resolve();
function send(path, body) {
  const next = sending.then(function () { return fetch(path, { method: 'POST', body: body }); });
  sending = next.catch(function () {});
  return next;
}

function press(key) {
  return send('/key', key);
}

// Characters for the text field on the TV; "\b" deletes the one before
// the cursor.
function type(chars) {
  return send('/type', chars);
}

document.querySelectorAll('button[data-key]').forEach(function (b) {
  b.addEventListener('click', function () { press(b.dataset.key); });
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
    type(e.key === 'Backspace' ? '\b' : e.key);
    return;
  }
  const key = KEYS[e.key] || (/^[0-9]$/.test(e.key) ? e.key : null);
  if (!key) return;
  e.preventDefault();
  press(key);
});

const events = new EventSource('/events');
events.addEventListener('scene', function (e) { draw(JSON.parse(e.data)); });
events.addEventListener('panel', function (e) { panel(JSON.parse(e.data)); });
events.addEventListener('error', function () {
  document.getElementById('log').textContent = 'No connection to the box (is it running?)';
});
events.addEventListener('open', function () {
  document.getElementById('log').textContent = '';
});
