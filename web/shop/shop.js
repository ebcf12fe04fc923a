// The supervisor page: every station's tile from its retained `online` and `state`, a STOP per
// tile (published on the station's command/stop at once), and the recorder's recent runs. The
// broker serves this page and carries the messages over its WebSocket listener; `mqtt` is the
// mqtt package's browser bundle, loaded before this script.
(() => {
'use strict';

const ROOT = 'girdlemark/v1/';
const stations = new Map(); // name -> { online, onlineSince, state, stateAt }
let recent = [];
// What the page showed and when, for the tests and the benchmark: one entry per change of a
// tile's word, with the state's publication time and the station's change time.
window.shopShown = [];

function credentials() {
  const params = new URLSearchParams(location.hash.slice(1));
  const user = params.get('user') || sessionStorage.getItem('shop-user');
  const password = params.get('password') || sessionStorage.getItem('shop-password') || '';
  return user ? { user, password } : null;
}

function clock(ms) {
  if (!ms) return '';
  const d = new Date(ms);
  return d.toLocaleTimeString([], { hour: '2-digit', minute: '2-digit', second: '2-digit' });
}

function station(name) {
  if (!stations.has(name)) stations.set(name, { online: null, onlineSince: 0, state: null });
  return stations.get(name);
}

function wordOf(s) {
  if (s.online === false) return 'OFFLINE';
  return s.state ? s.state.state : 'NO PANEL';
}

function alarmOf(s) {
  const st = s.state || {};
  return s.online === false || !st.state || st.state === 'NO PANEL' || st.state === 'STOPPED' ||
    st.state === 'POSITION UNCERTAIN' || st.guard_latched ||
    (st.caption && st.caption.error && st.caption.showing);
}

function el(tag, cls, text) {
  const e = document.createElement(tag);
  if (cls) e.className = cls;
  if (text !== undefined) e.textContent = text;
  return e;
}

function line(label, value, cls) {
  const l = el('div', 'line');
  l.append(el('span', '', label));
  const v = el('span', cls || '', value);
  l.append(v);
  return l;
}

let client = null;

// The tiles stay, each with its STOP button: only their words are drawn anew at every state,
// so that a button under the pointer is never taken away.
const tileEls = new Map(); // name -> { root, body, stop }

function tileOf(name) {
  if (tileEls.has(name)) return tileEls.get(name);
  const root = el('article', 'tile');
  root.dataset.station = name;
  const body = el('div', 'body');
  const stop = el('button', 'stop', 'STOP');
  stop.type = 'button';
  stop.dataset.role = 'stop';
  root.append(body, stop);
  const t = { root, body, stop };
  tileEls.set(name, t);
  return t;
}

function drawTile(name, s) {
  const st = s.state || {};
  const word = wordOf(s);
  const { root, body, stop } = tileOf(name);
  root.className = 'tile' + (alarmOf(s) ? ' alarm' : '');
  root.dataset.word = word;
  const parts = [];
  const top = el('div', 'top');
  top.append(el('span', 'name', name));
  const w = el('span', 'word ' + word.split(/[ &]/)[0], word);
  w.dataset.role = 'word';
  top.append(w);
  parts.push(top);
  if (s.online === false) {
    parts.push(el('span', 'badge', 'OFFLINE since ' + clock(s.onlineSince)));
  } else if (word === 'NO PANEL') {
    parts.push(el('span', 'badge', 'NO PANEL since ' + clock(st.since_unix_ms)));
  }
  if (st.guard_latched) {
    parts.push(el('span', 'badge', 'laser latched off by the guard ' + clock(st.guard_latched_unix_ms)));
  }
  if (st.total > 0) {
    const bar = el('div', 'bar');
    const fill = el('div');
    fill.style.width = Math.min(100, (100 * st.record) / st.total).toFixed(1) + '%';
    bar.append(fill);
    parts.push(bar);
    parts.push(line('record ' + st.record + ' of ' + st.total,
      st.time_left_s !== undefined ? 'left ' + st.time_left : ''));
  }
  if (st.state && st.state !== 'NO PANEL') {
    parts.push(line('laser', st.laser ? 'ON' : st.dry_run ? 'held off (dry run)' : 'off',
      st.laser ? 'laser-on' : ''));
    if (st.stone) parts.push(line('stone', st.stone));
  }
  const c = st.caption;
  const m = el('div', 'message' + (c && c.error ? ' error' : ''), c ? c.text : '');
  m.dataset.role = 'message';
  parts.push(m);
  body.replaceChildren(...parts);
  stop.disabled = !client || !client.connected;
  return root;
}

function render() {
  const tiles = document.getElementById('tiles');
  const names = [...stations.keys()].sort((a, b) => {
    const aa = alarmOf(stations.get(a)) ? 0 : 1;
    const bb = alarmOf(stations.get(b)) ? 0 : 1;
    return aa - bb || a.localeCompare(b);
  });
  const roots = names.map((n) => drawTile(n, stations.get(n)));
  // Moved only when the order changed (alarms first).
  if (roots.some((r, i) => tiles.children[i] !== r)) tiles.replaceChildren(...roots);
  document.getElementById('empty').hidden = names.length > 0;
  const select = document.getElementById('filter-station');
  const known = new Set([...select.options].map((o) => o.value));
  for (const n of [...names, ...recent.map((r) => r.station)]) {
    if (!known.has(n)) {
      known.add(n);
      const o = el('option', '', n);
      o.value = n;
      select.append(o);
    }
  }
  renderRuns();
}

// "stopped at record 3 of 161", "stopped during positioning", "completed": the detail alone where
// it already begins with the result's word.
function resultWords(r) {
  const detail = r.result_detail || '';
  if (!detail) return r.result;
  return detail.startsWith(r.result) ? detail : r.result + ' ' + detail;
}

function renderRuns() {
  const want = document.getElementById('filter-station').value;
  const stone = document.getElementById('filter-stone').value.trim().toLowerCase();
  const rows = recent.filter((r) => (!want || r.station === want) &&
    (!stone || (r.stone || '').toLowerCase().includes(stone)));
  document.getElementById('run-rows').replaceChildren(...rows.map((r) => {
    const tr = el('tr');
    for (const v of [r.station, r.run_id, r.operation, resultWords(r), r.stone, r.end_utc])
      tr.append(el('td', '', v || ''));
    return tr;
  }));
}

let renderQueued = false;
function queueRender() {
  if (renderQueued) return;
  renderQueued = true;
  requestAnimationFrame(() => { renderQueued = false; render(); });
}

function setLink(up, text) {
  const l = document.getElementById('link');
  l.className = 'link ' + (up ? 'up' : 'down');
  l.textContent = text;
  l.dataset.up = up ? '1' : '0';
}

function onMessage(topic, payload) {
  if (topic === ROOT + 'shop/recent') {
    try { recent = JSON.parse(payload.toString()); } catch { recent = []; }
    queueRender();
    return;
  }
  const parts = topic.split('/');
  if (parts.length !== 4) return;
  const s = station(parts[2]);
  if (parts[3] === 'online') {
    const online = payload.toString() === 'online';
    if (s.online !== online) s.onlineSince = Date.now();
    s.online = online;
  } else if (parts[3] === 'state') {
    let st;
    try { st = JSON.parse(payload.toString()); } catch { return; }
    const before = s.state ? s.state.state : null;
    s.state = st;
    if (st.state !== before) {
      window.shopShown.push({ station: parts[2], word: st.state, shown_ms: Date.now(),
        published_ms: st.published_unix_ms, changed_ms: st.since_known ? st.since_unix_ms : null });
    }
  }
  queueRender();
}

function connect(cred) {
  const url = (location.protocol === 'https:' ? 'wss://' : 'ws://') + location.host + '/mqtt';
  client = mqtt.connect(url, { username: cred.user, password: cred.password, reconnectPeriod: 1000,
    connectTimeout: 4000, clean: true, protocolVersion: 4 });
  client.on('connect', () => {
    setLink(true, 'broker connected');
    client.subscribe([ROOT + '+/online', ROOT + '+/state', ROOT + 'shop/recent'], { qos: 1 });
    queueRender();
  });
  const down = () => { setLink(false, 'broker unreachable'); queueRender(); };
  client.on('close', down);
  client.on('offline', down);
  client.on('error', (e) => setLink(false, 'broker unreachable: ' + e.message));
  client.on('message', onMessage);
}

// STOP acts at once, without a question, as the button is pressed: the tiles are drawn anew at
// every state, and a click (press and release) could fall on two buttons. A key's click (Enter,
// Space: no pointer) acts too.
function stopOf(ev) {
  const b = ev.target.closest && ev.target.closest('button[data-role="stop"]');
  if (!b || b.disabled || !client) return;
  const name = b.closest('.tile').dataset.station;
  client.publish(ROOT + name + '/command/stop', 'stop', { qos: 1, retain: false });
}
document.getElementById('tiles').addEventListener('pointerdown', (ev) => {
  if (ev.button === 0) stopOf(ev);
});
document.getElementById('tiles').addEventListener('click', (ev) => {
  if (ev.detail === 0) stopOf(ev);
});
document.getElementById('filter-station').addEventListener('change', renderRuns);
document.getElementById('filter-stone').addEventListener('input', renderRuns);
const cred = credentials();
if (cred) {
  connect(cred);
} else {
  const form = document.getElementById('login');
  form.hidden = false;
  form.addEventListener('submit', (ev) => {
    ev.preventDefault();
    const data = new FormData(form);
    sessionStorage.setItem('shop-user', data.get('user'));
    sessionStorage.setItem('shop-password', data.get('password'));
    form.hidden = true;
    connect({ user: data.get('user'), password: data.get('password') });
  });
}
render();

// The broker's web server names no content type, and a browser may then leave the style sheet
// unused: put its text in the page instead.
if (getComputedStyle(document.querySelector('header')).display !== 'flex') {
  fetch('shop.css').then((r) => r.text()).then((css) => {
    const style = document.createElement('style');
    style.textContent = css;
    document.head.append(style);
  });
}
})();
