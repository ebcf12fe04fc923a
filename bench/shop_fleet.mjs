// The shop's benchmark (not a test): N stations (default 50) on this computer, each a status
// block and journal written at a run's rate by bench_shop_station with its girdlemark-bridge,
// one broker (the sample configuration on free loopback ports), the recorder and the page in
// chromium. Prints the broker's CPU and largest RSS, state change -> tile shown p50 and p99 (the
// page measures against the change's time as the block told it), journal rows a second into
// SQLite in a burst, and the demo panel's run time with its bridge publishing against without.
//   node bench/shop_fleet.mjs BUILD_DIR [STATIONS]
import { spawn, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import { createRequire } from 'node:module';

const source = path.resolve(path.dirname(new URL(import.meta.url).pathname), '..');
const build = path.resolve(process.argv[2] || path.join(source, 'build'));
const count = Number(process.argv[3] || 50);
const bin = (p) => path.join(build, p);
const chromium = (process.env.PATH + ':/usr/sbin').split(':').map((d) => path.join(d, 'chromium')).find((p) => fs.existsSync(p));
const mosquitto = ['/usr/sbin/mosquitto', '/usr/bin/mosquitto'].find((p) => fs.existsSync(p));
const { chromium: chromiumApi } = createRequire(path.join(source, 'web', 'package.json'))('playwright-core');
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
async function waitFor(cond, ms) {
  const end = Date.now() + ms;
  while (!(await cond())) { if (Date.now() > end) return false; await sleep(250); }
  return true;
}
const freePort = () => new Promise((resolve) => {
  const s = net.createServer();
  s.listen(0, '127.0.0.1', () => { const p = s.address().port; s.close(() => resolve(p)); });
});
const work = fs.mkdtempSync(path.join(os.tmpdir(), 'girdlemark-shop-bench-'));
const children = new Set();
function start(name, cmd, args, env = {}) {
  const log = fs.openSync(path.join(work, name + '.log'), 'a');
  const c = spawn(cmd, args, { stdio: ['ignore', log, log], env: { ...process.env, ...env } });
  c.on('exit', () => children.delete(c));
  children.add(c);
  return c;
}
process.on('exit', () => {
  for (const c of children) { try { c.kill('SIGKILL'); } catch { /* gone */ } }
  fs.rmSync(work, { recursive: true, force: true });
});

// The status blocks lie in a runtime folder of the bench's own; the bridges take the blocks of
// bench_shop_station, which publishes as the panel does.
const runtime = path.join(work, 'runtime');
fs.mkdirSync(runtime, { mode: 0o700 });
const runtimeEnv = { GIRDLEMARK_RUNTIME_DIR: runtime };
const bridgeEnv = { ...runtimeEnv, GIRDLEMARK_PANEL_PROGRAM: 'bench_shop_station' };
const names = Array.from({ length: count }, (_, i) => 'b' + String(i + 1).padStart(2, '0'));
const pw = path.join(work, 'pw');
fs.mkdirSync(pw);
for (const u of ['recorder', 'supervisor', 'demo', ...names]) fs.writeFileSync(path.join(pw, u), 'p-' + u + '\n');
spawnSync('bash', [path.join(source, 'packaging/shop/make-users.sh'), path.join(work, 'passwd'), 'demo', ...names],
  { env: { ...process.env, PASSWORD_DIR: pw } });
const tcp = await freePort();
const ws = await freePort();
const conf = fs.readFileSync(path.join(source, 'packaging/shop/girdlemark-shop.conf'), 'utf8')
  .replace(/^password_file .*/m, 'password_file ' + path.join(work, 'passwd'))
  .replace(/^acl_file .*/m, 'acl_file ' + path.join(source, 'packaging/shop/girdlemark.acl'))
  .replace(/^persistence_location .*/m, 'persistence_location ' + work + '/')
  .replace(/^listener 1883$/m, `listener ${tcp} 127.0.0.1`)
  .replace(/^listener 8080$/m, `listener ${ws} 127.0.0.1`)
  .replace(/^http_dir .*/m, 'http_dir ' + path.join(source, 'web')) + `\nuser ${os.userInfo().username}\n`;
fs.writeFileSync(path.join(work, 'broker.conf'), conf);
const broker = start('broker', mosquitto, ['-c', path.join(work, 'broker.conf')]);
await sleep(500);
const auth = (u) => ['--broker', `127.0.0.1:${tcp}`, '--user', u, '--password-file', path.join(pw, u)];
const db = path.join(work, 'shop.db');
start('recorder', bin('app/girdlemark-shop'), ['record', '--db', db, ...auth('recorder')]);
const browser = await chromiumApi.launch({ executablePath: chromium, headless: true,
  args: ['--disable-gpu', '--disable-background-networking', '--disable-component-update', '--disable-sync',
    '--no-first-run', '--disable-quic', ...(process.getuid?.() === 0 ? ['--no-sandbox'] : [])] });
const page = await browser.newPage({ viewport: { width: 1920, height: 1080 } });
await page.goto(`http://127.0.0.1:${ws}/shop/index.html#user=supervisor&password=p-supervisor`);

// /proc figures of the broker: CPU seconds, resident set.
const ticks = () => { const f = fs.readFileSync(`/proc/${broker.pid}/stat`, 'utf8').split(') ')[1].split(' '); return (Number(f[11]) + Number(f[12])) / 100; };
const rss = () => Number(/VmRSS:\s+(\d+)/.exec(fs.readFileSync(`/proc/${broker.pid}/status`, 'utf8'))[1]) / 1024;
const runs = 5, burst = 200;
const cpu0 = ticks();
const t0 = Date.now();
let rssMax = 0;
const sampler = setInterval(() => { rssMax = Math.max(rssMax, rss()); }, 250);
for (const n of names) {
  fs.mkdirSync(path.join(work, n));
  start('station-' + n, bin('bench/bench_shop_station'), [path.join(work, n), '--runs', String(runs), '--records', '40',
    '--record-ms', '50', '--idle-ms', '500', '--burst', String(burst)], runtimeEnv);
  start('bridge-' + n, bin('app/girdlemark-bridge'), ['--home', path.join(work, n), '--station', n, ...auth(n)], bridgeEnv);
}
// The rows in SQLite, counted by the recorder's own export (the header line left out).
const stored = () => {
  const r = spawnSync(bin('app/girdlemark-shop'), ['export', '--db', db], { encoding: 'utf8', maxBuffer: 1 << 28 });
  return r.status === 0 ? r.stdout.split('\r\n').length - 2 : 0;
};
const total = count * (runs + burst);
await waitFor(() => stored() >= count * runs, 120000);
const burstFrom = Date.now();
const before = stored();
await waitFor(() => stored() >= total, 120000);
const rowsPerSecond = (stored() - before) / ((Date.now() - burstFrom) / 1000);
clearInterval(sampler);
const cpu = ticks() - cpu0;
const seconds = (Date.now() - t0) / 1000;
const shown = await page.evaluate(() => window.shopShown.filter((s) => s.changed_ms && s.word !== 'NO PANEL').map((s) => s.shown_ms - s.changed_ms));
shown.sort((a, b) => a - b);
const q = (p) => shown[Math.min(shown.length - 1, Math.floor(p * shown.length))];
console.log(`stations ${count}: broker CPU ${(100 * cpu / seconds).toFixed(1)} % of a core over ${seconds.toFixed(0)} s, RSS at most ${rssMax.toFixed(1)} MB`);
console.log(`state change -> tile: ${shown.length} changes, p50 ${q(0.5)} ms, p99 ${q(0.99)} ms`);
console.log(`journal rows into SQLite: ${stored()} of ${total}, ${rowsPerSecond.toFixed(0)} rows/s in the burst`);
await browser.close();
for (const c of [...children]) if (c !== broker) c.kill('SIGTERM');

// The demo's run with its bridge publishing, against without: alternating, three each.
const demo = path.join(work, 'demo');
fs.cpSync(path.join(source, 'demo'), demo, { recursive: true });
const times = { without: [], with: [] };
for (let i = 0; i < 3; i++) {
  for (const mode of ['without', 'with']) {
    const bridge = mode === 'with' ? start('bridge-demo', bin('app/girdlemark-bridge'), ['--home', demo, '--station', 'demo', ...auth('demo')], runtimeEnv) : null;
    await sleep(300);
    const begin = process.hrtime.bigint();
    spawnSync(bin('app/girdlemark'), ['--home', demo, '--drive-c', path.join(demo, 'drive_c'), '--commands',
      path.join(demo, 'demo-commands.txt')], { cwd: demo, env: { ...process.env, QT_QPA_PLATFORM: 'offscreen', ...runtimeEnv } });
    times[mode].push(Number(process.hrtime.bigint() - begin) / 1e9);
    if (bridge) bridge.kill('SIGTERM');
  }
}
const median = (a) => [...a].sort((x, y) => x - y)[1];
console.log(`demo run: without a bridge ${median(times.without).toFixed(2)} s, with ${median(times.with).toFixed(2)} s, ratio ${(median(times.with) / median(times.without)).toFixed(4)}`);
process.exit(0);
