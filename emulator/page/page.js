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

const ALIGN = { top: 'flex-start', center: 'center', bottom: 'flex-end' };

function text(item, fg) {
  const d = el('text' + (item.wrap === false ? ' nowrap' : ''), item);
  d.style.alignItems = ALIGN[item.valign] || 'flex-start';
  d.style.fontFamily = '"' + item.font[0] + '", "Regular", sans-serif';
  d.style.fontSize = item.font[1] + 'px';
  d.style.color = item.fg || fg || '#fff';
  const s = document.createElement('span');
  s.style.textAlign = item.halign || 'left';
  item.text.forEach(function (run) {
    const r = document.createElement('span');
    if (run[0]) r.style.color = run[0];
    r.textContent = run[1];
    s.appendChild(r);
  });
  d.appendChild(s);
  return d;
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
                   { x: 0, y: i * item.itemHeight, w: item.w, h: item.itemHeight,
                     bg: i === item.cursor ? item.selection : null });
    fields.forEach(function (f) {
      row.appendChild(f.t === 'pic' ? picture(f) : text(f, item.fg));
    });
    d.appendChild(row);
  });
  if (item.arrows.up) d.appendChild(arrow('\u25B2', item, 0));
  if (item.arrows.down) d.appendChild(arrow('\u25BC', item, item.h - 24));
  return d;
}

function arrow(sign, item, y) {
  const a = el('arrow', { x: item.w - 24, y: y, w: 22, h: 22 });
  a.textContent = sign;
  return a;
}

function draw(data) {
  tv.style.width = data.desktop[0] + 'px';
  tv.style.height = data.desktop[1] + 'px';
  const out = document.createDocumentFragment();
  data.screens.forEach(function (s) {
    if (s.titleBar) {
      const t = el('title', s.titleBar);
      t.textContent = s.title;
      out.appendChild(t);
    }
    const win = el('screen ' + s.kind, s);
    win.dataset.name = s.name;
    win.dataset.title = s.title;
    out.appendChild(win);
    s.items.forEach(function (item) {
      let node;
      if (item.t === 'text') node = text(item);
      else if (item.t === 'pic') node = picture(item);
      else if (item.t === 'list') node = list(item);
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
  led.style.background = state.led || '#000';
  led.style.boxShadow = state.led ? '0 0 10px ' + state.led : 'none';
  document.getElementById('clock').textContent = state.clock || state.rtc || '?';
  document.getElementById('led-text').textContent =
    'LED ' + state.led_color + ', brightness ' + state.brightness;
}

function press(key) {
  return fetch('/key', { method: 'POST', body: key });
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
