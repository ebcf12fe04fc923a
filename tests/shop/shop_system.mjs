// The shop end to end: a broker on free loopback ports with the sample configuration (its
// users and ACL), five panels on the simulated station each with its bridge, the recorder, and
// the supervisor page in Debian's chromium. Exit 77 when a part is missing (a failure with
// GIRDLEMARK_SHOP_REQUIRED=1, as CI sets).
//   node shop_system.mjs BUILD_DIR SOURCE_DIR
import { spawn, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import { createRequire } from 'node:module';

const [build, source] = process.argv.slice(2).map((p) => path.resolve(p));
const bin = (name) => path.join(build, 'app', name);
const required = process.env.GIRDLEMARK_SHOP_REQUIRED === '1';
function skip(why) {
  console.log('shop test skipped: ' + why);
  if (required) { console.log('(GIRDLEMARK_SHOP_REQUIRED=1: a failure)'); process.exit(1); }
  process.exit(77);
}
function which(cmd) {
  for (const dir of (process.env.PATH + ':/usr/sbin:/sbin').split(':')) {
    const p = path.join(dir, cmd);
    try { fs.accessSync(p, fs.constants.X_OK); return p; } catch { /* next */ }
  }
  return null;
}
const mosquitto = which('mosquitto');
const mosquittoPub = which('mosquitto_pub');
const chromium = process.env.GIRDLEMARK_CHROMIUM || which('chromium');
if (!mosquitto || !which('mosquitto_passwd') || !mosquittoPub)
  skip('mosquitto and mosquitto-clients are not installed (scripts/install-deps.sh)');
if (!fs.existsSync(bin('girdlemark-bridge')) || !fs.existsSync(bin('girdlemark-shop')))
  skip('girdlemark-bridge or girdlemark-shop was not built (libmosquitto-dev, libsqlite3-dev)');
if (!chromium) skip('chromium is not installed (scripts/install-deps.sh)');
let chromiumApi;
try {
  chromiumApi = createRequire(path.join(source, 'web', 'package.json'))('playwright-core').chromium;
} catch {
  skip('web/node_modules lacks playwright-core (npm ci in web/, scripts/install-deps.sh)');
}
if (!fs.existsSync(path.join(source, 'web/node_modules/mqtt/dist/mqtt.esm.js')))
  skip('web/node_modules lacks mqtt (npm ci in web/)');

// ---- checks ------------------------------------------------------------------------------
let passed = 0;
let failed = 0;
function check(ok, what) {
  if (ok) passed++; else { failed++; console.log('FAIL: ' + what); }
}
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
// Waits for `cond` (async or not) to hold, looking every 50 ms, for at most `ms`.
async function waitFor(cond, ms) {
  const end = Date.now() + ms;
  for (;;) {
    if (await cond()) return true;
    if (Date.now() > end) return false;
    await sleep(50);
  }
}
function freePort() {
  return new Promise((resolve, reject) => {
    const s = net.createServer();
    s.listen(0, '127.0.0.1', () => { const p = s.address().port; s.close(() => resolve(p)); });
    s.on('error', reject);
  });
}

// ---- the shop ----------------------------------------------------------------------------
const work = fs.mkdtempSync(path.join(os.tmpdir(), 'girdlemark-shop-'));
const artifacts = path.join(build, 'artifacts');
fs.mkdirSync(artifacts, { recursive: true });
const children = new Set();
function start(name, cmd, args, env = {}) {
  const log = fs.openSync(path.join(work, name + '.log'), 'a');
  const child = spawn(cmd, args, { stdio: ['ignore', log, log], env: { ...process.env, ...env } });
  child.exitStatus = null;
  child.on('exit', (code, signal) => { child.exitStatus = code ?? signal; children.delete(child); });
  children.add(child);
  return child;
}
const logOf = (name) => { try { return fs.readFileSync(path.join(work, name + '.log'), 'utf8'); } catch { return ''; } };
function cleanUp() {
  for (const c of children) { try { c.kill('SIGKILL'); } catch { /* gone */ } }
  if (!process.env.GIRDLEMARK_SHOP_KEEP) fs.rmSync(work, { recursive: true, force: true });
}
process.on('exit', cleanUp);
// The panels' status blocks lie in a runtime folder of this test's own (not /run/girdlemark,
// which other tests share); every panel and bridge is given it.
const runtime = path.join(work, 'runtime');
fs.mkdirSync(runtime, { mode: 0o700 });
const runtimeEnv = { GIRDLEMARK_RUNTIME_DIR: runtime };

const names = ['st1', 'st2', 'st3', 'st4', 'st5'];
const users = ['recorder', 'supervisor', ...names];
const passwords = path.join(work, 'passwords');
fs.mkdirSync(passwords, { mode: 0o700 });
for (const u of users) fs.writeFileSync(path.join(passwords, u), 'pw-' + u + '-' + process.pid + '\n', { mode: 0o600 });
const passwd = path.join(work, 'broker.passwd');
const made = spawnSync('bash', [path.join(source, 'packaging/shop/make-users.sh'), passwd, ...names],
  { env: { ...process.env, PASSWORD_DIR: passwords }, encoding: 'utf8' });
check(made.status === 0, 'make-users.sh: ' + made.stderr);
const tcpPort = await freePort();
const wsPort = await freePort();
let conf = fs.readFileSync(path.join(source, 'packaging/shop/girdlemark-shop.conf'), 'utf8')
  .replace(/^password_file .*/m, 'password_file ' + passwd)
  .replace(/^acl_file .*/m, 'acl_file ' + path.join(source, 'packaging/shop/girdlemark.acl'))
  .replace(/^persistence_location .*/m, 'persistence_location ' + work + '/')
  .replace(/^listener 1883$/m, `listener ${tcpPort} 127.0.0.1`)
  .replace(/^listener 8080$/m, `listener ${wsPort} 127.0.0.1`)
  .replace(/^http_dir .*/m, 'http_dir ' + path.join(source, 'web'));
conf += `\nuser ${os.userInfo().username}\nlog_type all\n`;
fs.writeFileSync(path.join(work, 'broker.conf'), conf);
let broker = start('broker', mosquitto, ['-c', path.join(work, 'broker.conf')]);
const brokerUp = () => new Promise((resolve) => {
  const s = net.connect(tcpPort, '127.0.0.1', () => { s.end(); resolve(true); });
  s.on('error', () => resolve(false));
});
check(await waitFor(brokerUp, 10000), 'the broker does not listen: ' + logOf('broker'));
const brokerArgs = (user) => ['--broker', `127.0.0.1:${tcpPort}`, '--user', user,
  '--password-file', path.join(passwords, user)];
const db = path.join(work, 'shop.db');
start('recorder', bin('girdlemark-shop'), ['record', '--db', db, ...brokerArgs('recorder')]);

// Five stations: the demo's settings, a short pass time, each panel on a script of runs.
const keepalive = 5;  // libmosquitto's least
const bridges = {};
function startBridge(n) {
  bridges[n] = start('bridge-' + n, bin('girdlemark-bridge'), ['--home', path.join(work, n),
    '--station', n, '--keepalive', String(keepalive), ...brokerArgs(n)], runtimeEnv);
}
for (const n of names) {
  fs.cpSync(path.join(source, 'demo'), path.join(work, n), { recursive: true });
  startBridge(n);
}

// The page, served by the broker.
const browser = await chromiumApi.launch({
  executablePath: chromium, headless: true,
  args: ['--disable-gpu', '--disable-background-networking', '--disable-component-update',
    '--disable-sync', '--no-first-run', '--disable-quic',
    ...(process.getuid?.() === 0 ? ['--no-sandbox'] : [])],
});
const page = await browser.newPage({ viewport: { width: 1366, height: 768 } });
const pageErrors = [];
page.on('pageerror', (e) => pageErrors.push(String(e)));
const supervisorPassword = fs.readFileSync(path.join(passwords, 'supervisor'), 'utf8').trim();
await page.goto(`http://127.0.0.1:${wsPort}/shop/index.html#user=supervisor&password=${supervisorPassword}`);
const word = (n) => page.evaluate((s) => document.querySelector(`.tile[data-station="${s}"]`)?.dataset.word ?? null, n);
const tileText = (n) => page.evaluate((s) => document.querySelector(`.tile[data-station="${s}"]`)?.innerText ?? '', n);
check(await waitFor(async () => {
  for (const n of names) if ((await word(n)) !== 'NO PANEL') return false;
  return true;
}, 15000), 'the page does not show five stations with NO PANEL: ' + pageErrors.join('; '));

const panels = {};
for (const n of names) {
  const home = path.join(work, n);
  fs.writeFileSync(path.join(home, 'runs.txt'),
    ['click Command3', 'click Command2', 'click Command6', 'click Command6', 'click Command6', ''].join('\n'));
  panels[n] = start('panel-' + n, bin('girdlemark'), ['--home', home, '--drive-c', path.join(home, 'drive_c'),
    '--ports', 'sim', '--pass-time', '0.25', '--trace', path.join(home, 'trace.txt'),
    '--commands', path.join(home, 'runs.txt')], { QT_QPA_PLATFORM: 'offscreen', ...runtimeEnv });
}
// (a) every station's banner on its tile within 1 s of the change.
check(await waitFor(async () => {
  for (const n of names) if ((await word(n)) !== 'MARKING') return false;
  return true;
}, 60000), 'not every tile came to MARKING: ' + JSON.stringify(await page.evaluate(() => (window.shopShown || []).slice(-10))) + pageErrors.join('; '));

// (f) pictures at two sizes, checked for overlap: tiles apart, every part inside its tile and
// apart from its siblings, nothing wider than the window.
async function pictures(name) {
for (const [w, h] of [[1366, 768], [390, 844]]) {
  await page.setViewportSize({ width: w, height: h });
  await sleep(300);
  const file = path.join(artifacts, `${name}-${w}x${h}.png`);
  await page.screenshot({ path: file, fullPage: true });
  const faults = await page.evaluate(() => {
    const out = [];
    const box = (e) => e.getBoundingClientRect();
    const overlap = (a, b) => a.left < b.right - 0.5 && b.left < a.right - 0.5 && a.top < b.bottom - 0.5 && b.top < a.bottom - 0.5;
    const inside = (a, b) => a.left >= b.left - 0.5 && a.right <= b.right + 0.5 && a.top >= b.top - 0.5 && a.bottom <= b.bottom + 0.5;
    if (document.documentElement.scrollWidth > window.innerWidth) out.push('wider than the window');
    const tiles = [...document.querySelectorAll('.tile')];
    tiles.forEach((t, i) => {
      tiles.slice(i + 1).forEach((u) => { if (overlap(box(t), box(u))) out.push(`tiles ${t.dataset.station} and ${u.dataset.station}`); });
      const parts = [...t.querySelector('.body').children, t.querySelector('button')];
      parts.forEach((p, j) => {
        if (!inside(box(p), box(t))) out.push(`${t.dataset.station}: ${p.className} outside its tile`);
        parts.slice(j + 1).forEach((q) => { if (overlap(box(p), box(q))) out.push(`${t.dataset.station}: ${p.className} over ${q.className}`); });
        for (const c of p.children) if (!inside(box(c), box(p))) out.push(`${t.dataset.station}: ${c.className} outside ${p.className}`);
      });
    });
    return out;
  });
  check(faults.length === 0, `the page at ${w}x${h}: ${faults.join('; ')}`);
  check(fs.statSync(file).size > 1000, 'no picture at ' + file);
}
}
await pictures('shop-running');
await page.setViewportSize({ width: 1366, height: 768 });

// RFC 4180 text (quoted fields may hold commas, quotes and line ends) as objects named by the
// header line; a last line without its CR LF is a row still being written and is left out.
function csvRows(text) {
  const lines = [];
  let fields = [];
  let field = '';
  let quoted = false;
  for (let i = 0; i < text.length; i++) {
    const c = text[i];
    if (quoted) {
      if (c === '"' && text[i + 1] === '"') { field += '"'; i++; } else if (c === '"') quoted = false; else field += c;
    } else if (c === '"') quoted = true;
    else if (c === ',') { fields.push(field); field = ''; } else if (c === '\r' && text[i + 1] === '\n') {
      fields.push(field); lines.push(fields); fields = []; field = ''; i++;
    } else field += c;
  }
  if (lines.length === 0) return [];
  const header = lines[0];
  return lines.slice(1).map((f) => Object.fromEntries(header.map((name, j) => [name, f[j] ?? ''])));
}
const journalRows = (n) => csvRows(fs.readFileSync(path.join(work, n, 'journal.csv'), 'utf8'));
// Every row of a station's journal (version 2: one row an operation, each with its run_id).
const journalRuns = (n) => new Set(journalRows(n).map((r) => r.run_id));
// A station's run stopped since `before` (its count of stopped rows then): its journal holds a
// stopped row more. A STOP taken while the run positions ends it within milliseconds and the
// next run of the script begins at once, so its STOPPED banner may be gone before the bridge
// looks: the journal, not the tile's word, says whether the run stopped.
const stoppedRows = (n) => journalRows(n).filter((r) => r.result === 'stopped').length;
const stoppedSince = (n, before) => stoppedRows(n) > before;

// (c) STOP on st1's tile stops st1's run, and no other.
const st1Stopped = stoppedRows('st1');
await page.click('.tile[data-station="st1"] button[data-role="stop"]');
check(await waitFor(() => stoppedSince('st1', st1Stopped), 5000),
  'st1 did not stop after STOP on its tile: ' + logOf('bridge-st1'));

// (e) a STOP the ACL forbids (st4's user on st5's topic) does nothing; odd messages on st4's
// own topic STOP it or are passed over, each named in st4's bridge log.
const pub = (user, topic, extra) => spawnSync(mosquittoPub, ['-h', '127.0.0.1', '-p', String(tcpPort), '-u', user,
  '-P', fs.readFileSync(path.join(passwords, user), 'utf8').trim(), '-q', '1', '-t', topic, ...extra]);
pub('st4', 'girdlemark/v1/st5/command/stop', ['-m', 'stop']);
fs.writeFileSync(path.join(work, 'binary.bin'), Buffer.from([0, 0xff, 0x1b, 0x5b, 0x32, 0x4a]));
fs.writeFileSync(path.join(work, 'big.bin'), Buffer.alloc(200000, 0x41));
const st4Stopped = stoppedRows('st4');
pub('supervisor', 'girdlemark/v1/st4/command/stop', ['-f', path.join(work, 'binary.bin')]);
pub('supervisor', 'girdlemark/v1/st4/command/stop', ['-f', path.join(work, 'big.bin')]);
pub('supervisor', 'girdlemark/v1/st4/command/stop', ['-m', '{"stop": [1,']);
// A retained STOP reaches the bridge as a live one now (a STOP), and is passed over when the
// broker hands it out again at the next connection (below).
pub('supervisor', 'girdlemark/v1/st4/command/stop', ['-r', '-m', 'retained']);
check(await waitFor(() => {
  const log = logOf('bridge-st4');
  return log.includes('binary, 6 bytes') && log.includes('oversized text, 200000 bytes') &&
    log.includes("text, 12 bytes: '{\"stop\": [1,'") && log.includes("text, 8 bytes: 'retained'");
}, 5000), 'the bridge of st4 does not name every odd message: ' + logOf('bridge-st4'));
check(await waitFor(() => stoppedSince('st4', st4Stopped), 3000), 'st4 did not stop');
// The broker hands the retained STOP to st4's bridge again when it subscribes anew: passed over.
bridges.st4.kill('SIGTERM');
check(await waitFor(() => bridges.st4.exitStatus !== null, 5000), 'st4\'s bridge did not end on SIGTERM');
check(await waitFor(async () => (await word('st4')) === 'OFFLINE', 3000), 'st4 is not OFFLINE after its bridge closed');
startBridge('st4');
check(await waitFor(() => logOf('bridge-st4').includes('a retained message on command/stop is ignored'), 10000),
  'the retained STOP was taken again at the reconnection: ' + logOf('bridge-st4'));
const st5Words = new Set();
for (let i = 0; i < 10; i++) { st5Words.add(await word('st5')); await sleep(50); }
check(!st5Words.has('STOPPING') && !st5Words.has('STOPPED'), 'st5 stopped on a STOP the ACL forbids');
check(!logOf('bridge-st5').includes('STOP'), 'st5\'s bridge took a STOP the ACL forbids');

// (b) kill -9 of a panel: NO PANEL (and the guard's latch, when the guard left it) within 2 s.
await waitFor(async () => (await word('st2')) === 'MARKING', 20000);
let killedAt = Date.now();
panels.st2.kill('SIGKILL');
check(await waitFor(async () => (await word('st2')) === 'NO PANEL', 2000),
  `st2 shows ${await word('st2')} 2 s after its panel was killed`);
// kill -9 of a bridge: OFFLINE within 1.5 x the keep-alive.
killedAt = Date.now();
bridges.st3.kill('SIGKILL');
check(await waitFor(async () => (await word('st3')) === 'OFFLINE', 1500 * keepalive),
  `st3 shows ${await word('st3')} ${Date.now() - killedAt} ms after its bridge was killed`);
check((await tileText('st3')).includes('OFFLINE since'), 'the OFFLINE badge says no time');

// (d) the broker killed and started again during the runs; the page says so and comes back.
broker.kill('SIGKILL');
check(await waitFor(() => page.evaluate(() => document.getElementById('link').textContent === 'broker unreachable'), 5000),
  'the page does not say the broker is unreachable');
await waitFor(() => broker.exitStatus !== null, 5000);
await sleep(1500);
broker = start('broker', mosquitto, ['-c', path.join(work, 'broker.conf')]);
check(await waitFor(brokerUp, 10000), 'the broker did not start again');
check(await waitFor(() => page.evaluate(() => document.getElementById('link').dataset.up === '1'), 10000),
  'the page did not reconnect by itself');
startBridge('st3');  // its bridge again: it sends from the last row the broker acknowledged

// The runs end; every journal row of every station is in SQLite exactly once.
for (const n of ['st1', 'st3', 'st4', 'st5'])
  check(await waitFor(() => panels[n].exitStatus !== null, 400000), n + "'s panel did not end its runs");
const exportRows = () => {
  const r = spawnSync(bin('girdlemark-shop'), ['export', '--db', db], { encoding: 'utf8' });
  return r.status === 0 ? csvRows(r.stdout) : [];
};
const complete = () => {
  const rows = exportRows();
  return names.every((n) => {
    const want = journalRuns(n);
    const got = rows.filter((r) => r.station === n).map((r) => r.run_id);
    return got.length === want.size && got.every((id) => want.has(id));
  });
};
check(await waitFor(complete, 20000), 'SQLite lacks journal rows: ' + JSON.stringify(exportRows().map((r) => [r.station, r.run_id])) +
  ' ' + JSON.stringify(names.map((n) => [...journalRuns(n)])));
const rows = exportRows();
check(new Set(rows.map((r) => r.station + '/' + r.run_id)).size === rows.length, 'a journal row is stored twice');
// Each stored row is the journal's own: its chain hash and result as the station wrote them.
for (const n of names) {
  const stored = new Map(rows.filter((r) => r.station === n).map((r) => [r.run_id, r]));
  for (const r of journalRows(n)) {
    const s = stored.get(r.run_id);
    check(s && s.prev_sha256 === r.prev_sha256 && s.result === r.result && s.operation === r.operation,
      `${n}'s run ${r.run_id} is stored other than its journal holds: ${JSON.stringify(s)}`);
  }
}
check(rows.length >= 15, `only ${rows.length} journal rows in all`);
const verify = spawnSync(bin('girdlemark-shop'), ['verify', '--db', db], { encoding: 'utf8' });
check(verify.status === 0, 'verify: ' + verify.stdout);

// The runs: st1 and st4 stopped, st3 and st5 not. A STOP taken inside a Delay writes the trace's
// `stop` line; one taken at a yield is the panel's Esc there, and its run ends stopped the same.
// Each trace is whole (its `end` line), the laser sent off by the run's own end.
for (const n of ['st1', 'st4', 'st3', 'st5']) {
  const trace = fs.readFileSync(path.join(work, n, 'trace.txt'), 'utf8').split('\n');
  const stops = journalRows(n).filter((r) => r.result === 'stopped');
  const want = n === 'st1' || n === 'st4';
  check((stops.length > 0) === want, `${n}'s journal: ${stops.length} runs stopped`);
  if (!want) check(!trace.includes('stop'), `${n}'s trace has a stop line`);
  check(trace.includes('end'), `${n}'s trace is cut`);
}
// (a) in numbers: how soon each change of a banner reached its tile, said for the log. A bound
// on it would fail on a loaded machine; bench/shop_fleet.mjs measures it (p50, p99) in one run.
const shown = await page.evaluate(() => window.shopShown);
const delays = shown.filter((s) => s.changed_ms && s.word !== 'NO PANEL').map((s) => s.shown_ms - s.changed_ms);
check(delays.length > 0, 'no banner change was seen on the page');
console.log(`banner changes on the page: ${delays.length}, the latest ${Math.max(...delays)} ms after the change`);
// (The demo's homing lasts a few milliseconds, less than a look of the bridge: its HOMING may
// never show; every marking run lasts seconds.)
check(names.every((n) => shown.some((s) => s.station === n && s.word === 'MARKING')),
  'a station\'s MARKING never showed');
check(await waitFor(() => page.evaluate(() => document.querySelectorAll('#run-rows tr').length >= 15), 5000),
  'the recent runs are not on the page');

await pictures('shop-ended');
check(pageErrors.length === 0, 'errors on the page: ' + pageErrors.join('; '));
await browser.close();
console.log(`passed ${passed}, failed ${failed}`);
if (failed) {
  console.log('logs in ' + work + (process.env.GIRDLEMARK_SHOP_KEEP ? '' : ' (set GIRDLEMARK_SHOP_KEEP=1 to keep them)'));
  for (const n of ['broker', 'recorder', 'bridge-st1', 'bridge-st3']) console.log(`--- ${n}\n` + logOf(n).slice(-1500));
}
process.exit(failed ? 1 : 0);
