// The console of a real station in Debian's Chromium: stelvaned relays the demo's sample
// source to the counting test caster (the main output on DEMO, the extras on DEMO2 and
// DEMO3) with its console on a loopback port and the console's password written by hand.
// Logged in, Status's byte counters grow and Stream's message table fills; Settings moves
// the main output to the mount point MOVED and saves, and the test caster then counts the
// stream arriving there and no more on DEMO; after log-out the session's pages and data are
// refused. In the same save a local output becomes a TCP server whose shaping position is
// typed as latitude, longitude and height: Settings then shows it, and the file holds it, as
// ECEF, and Status counts a client that connects to it. A phone-sized window shows one column. Screenshots of Status, Stream and
// Settings at desktop and phone size go to --out.
// Everything on 127.0.0.1 with free ports, bounded in time; every program ended by its pid.
// Exit 0 passed, 1 failed, 77 skipped (Chromium cannot start here).
//   node station.test.mjs --stelvaned <stelvaned> --testpeer <stelvane-testpeer>
//        --demo-settings <stelvane-demo-settings> [--out <folder>]
import {execFileSync} from 'node:child_process';
import net from 'node:net';
import {mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync} from 'node:fs';
import {tmpdir} from 'node:os';
import path from 'node:path';
import {Program, check, columns, finish, freePorts, kDesktop, kPhone, numberIn, openBrowser,
  option} from './browser.mjs';

const kPassword = 'open sesame';
const kMoved = 'MOVED';
const kBoundMs = 30000;  // the longest wait for any one thing
const kPeerSeconds = '230';  // the sample source and the test caster stop by themselves
// 30.5283°N 114.3566°E 41.2 m (WGS 84) and its ECEF in metres, worked out apart from the
// program (a short Python of the textbook formula).
const kLatLonHeight = '30.5283 114.3566 41.2';
const kEcef = [-2267774.8585, 5009364.5430, 3220978.3304];

// Whether something listens on 127.0.0.1:port (state 0A in /proc/net/tcp).
function listening(port) {
  const local = '0100007F:' + port.toString(16).toUpperCase().padStart(4, '0');
  return readFileSync('/proc/net/tcp', 'utf8').split('\n').some((line) => {
    const fields = line.trim().split(/\s+/);
    return fields[1] === local && fields[3] === '0A';
  });
}

// Waits for condition (it may be async), at most ms.
async function until(what, condition, ms = kBoundMs) {
  const end = Date.now() + ms;
  while (!(await condition())) {
    if (Date.now() > end) throw new Error('not so within ' + ms / 1000 + ' s: ' + what);
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
}

// The test caster's next report (every 5 s) from `from` on: the counts of MOVED and, from
// the same report (its mount points come in order), of DEMO; end: where it ends.
async function casterReport(caster, from) {
  const moved = await caster.waitFor(
    new RegExp('caster: ' + kMoved + ': (\\d+) bytes received, (\\d+) valid'), kBoundMs, from);
  const end = from + moved.index + moved[0].length;
  const before = caster.output.slice(0, from + moved.index);
  const demo = [...before.matchAll(/caster: DEMO: (\d+) bytes received, (\d+) valid/g)].pop();
  return {end, moved: {bytes: Number(moved[1]), frames: Number(moved[2])},
    demo: demo && {bytes: Number(demo[1]), frames: Number(demo[2])}};
}

// The shown value of a term in the n-th card of Status (0: the input, 1: the main output).
async function statusValue(page, card, term) {
  return page.evaluate(([card, term]) => {
    const node = document.querySelectorAll('#status-cards .card')[card];
    const dt = node && [...node.querySelectorAll('dt')].find((d) => d.textContent === term);
    return dt ? dt.nextElementSibling.textContent : null;
  }, [card, term]);
}

async function grows(page, card, term, what) {
  const value = async () => numberIn(await statusValue(page, card, term) || '');
  const before = await value();
  await until(what, async () => await value() > before);
  check(true, what);
}

// The page shown on a phone: one column, nothing wider than the phone; its screenshot.
async function onPhone(browser, name) {
  const {page, shoot} = browser;
  await page.setViewportSize(kPhone);
  await page.evaluate(() => new Promise((r) => requestAnimationFrame(r)));
  check(await columns(page) === 1, name + ' on a phone is one column');
  const wide = await page.evaluate(() => document.documentElement.scrollWidth);
  check(wide <= kPhone.width, name + ' on a phone is no wider than the phone');
  await shoot(name.toLowerCase() + '-phone');
  await page.setViewportSize(kDesktop);
}

// The shown values of the Status card whose heading holds `heading`, by term.
async function cardValues(page, heading) {
  return page.evaluate((heading) => {
    const card = [...document.querySelectorAll('#status-cards .card')]
      .find((c) => c.querySelector('h2').textContent.includes(heading));
    if (!card) return null;
    return Object.fromEntries([...card.querySelectorAll('dt')]
      .map((d) => [d.textContent, d.nextElementSibling.textContent]));
  }, heading);
}

async function run(station, browser) {
  const {base, caster, stelvaned, dir, localPort} = station;
  const {page, errors, shoot} = browser;

  await page.goto(base + '/');
  check(new URL(page.url()).pathname === '/login',
    'the console without a session opens the log-in page');
  await page.fill('#user', 'admin');
  await page.fill('#password', kPassword);
  await Promise.all([page.waitForURL(base + '/'), page.click('button[type=submit]')]);
  check(true, 'the password written in StelvaneExtra.cfg opens the console');

  // Status: the input and the three outputs connected, the bytes counted as they come.
  await page.waitForSelector('#input-state.good', {timeout: kBoundMs});
  await page.waitForFunction(() => {
    const outputs = document.querySelectorAll('.output');
    return outputs.length === 3 && [...outputs].every((o) => o.querySelector('.state.good'));
  }, null, {timeout: kBoundMs});
  check(true, 'Status shows the input connected and the main and both extra outputs logged in');
  await grows(page, 0, '已接收字节', 'the bytes received grow while the page is open');
  await grows(page, 1, '已发送字节', 'the main output\'s bytes sent grow while the page is open');

  // Stream: the demo station's seven message numbers, counted again each second.
  await page.click('a[data-page=stream]');
  await page.waitForFunction(() => document.querySelectorAll('#messages tbody tr').length === 7,
    null, {timeout: kBoundMs});
  check(true, 'Stream\'s message table fills with the seven message numbers of the demo');
  check((await page.textContent('#messages')).includes('1077 GPS MSM7'), 'the table names the messages');
  check((await page.textContent('#station')).includes('2001'), 'Stream shows the station');
  check(await page.locator('#satellites tbody tr').count() === 4, 'Stream shows four systems');
  const msmCount = async () => numberIn(await page.locator('#messages tbody tr', {hasText: '1077'})
    .locator('td').nth(1).textContent());
  const msm = await msmCount();
  await page.waitForFunction((before) => {
    const row = [...document.querySelectorAll('#messages tbody tr')]
      .find((r) => r.textContent.startsWith('1077'));
    return Number(row.cells[1].textContent.replace(/[^0-9]/g, '')) > before;
  }, msm, {timeout: kBoundMs});
  check(true, 'the count of 1077 grows while the page is open');
  await shoot('stream-desktop');
  await onPhone(browser, 'Stream');

  // Settings: the station's own values, no password; the main output moves to MOVED.
  await page.click('a[data-page=settings]');
  await page.waitForFunction(() => {
    const field = document.getElementById('setting-output-mountpoint');
    return field && field.value === 'DEMO';
  }, null, {timeout: kBoundMs});
  const passwords = await page.$$eval('#settings input[type=password]', (f) => f.map((i) => i.value));
  check(passwords.length > 0 && passwords.every((v) => v === ''), 'Settings shows no password');
  check(!(await page.content()).includes(kPassword), 'the console\'s password is not in the page');
  await page.fill('#setting-output-mountpoint', kMoved);
  // The first local output: a TCP server on a loopback port, shaped with a position typed as
  // latitude, longitude and height (its shaping is folded away until opened).
  const local = '#setting-localOutputs-0-';
  check(await page.isDisabled(local + 'listen'), 'a local output without a kind uses no field');
  await page.selectOption(local + 'kind', 'tcp');
  check(await page.isEnabled(local + 'listen') && await page.isDisabled(local + 'baud'),
    'a TCP server\'s fields open, a serial port\'s stay grey');
  await page.fill(local + 'listen', '127.0.0.1:' + localPort);
  await page.locator('fieldset', {has: page.locator(local + 'kind')})
    .locator('details.shaping summary').click();
  await page.fill(local + 'shaping-position', kLatLonHeight);
  const casterMark = caster.mark();
  const serviceMark = stelvaned.mark();
  const [saved] = await Promise.all([
    page.waitForResponse((r) => r.url() === base + '/api/settings' && r.request().method() === 'POST',
      {timeout: kBoundMs}),
    page.click('#settings button[type=submit]'),
  ]);
  check(saved.status() === 200, 'the new mount point is saved (' + saved.status() + ')');
  await page.waitForFunction(() => document.querySelector('#settings [role=status]')
    .textContent.includes('设置已保存'), null, {timeout: kBoundMs});
  check(await page.inputValue('#setting-output-mountpoint') === kMoved,
    'Settings shows the new mount point');
  await stelvaned.waitFor(/new settings from the console/, kBoundMs, serviceMark);
  check(readFileSync(path.join(dir, 'Stelvane.cfg'), 'utf8').includes('>' + kMoved + '<'),
    'Stelvane.cfg holds the new mount point');
  const shown = (await page.inputValue(local + 'shaping-position')).split(/[\s,]+/).map(Number);
  check(shown.length === 3 && shown.every((v, i) => Math.abs(v - kEcef[i]) < 0.001),
    'Settings shows the typed latitude, longitude and height as ECEF (' + shown.join(' ') + ')');
  const extraFile = readFileSync(path.join(dir, 'StelvaneExtra.cfg'), 'utf8');
  const localElement = (extraFile.match(/<LocalOutput>[\s\S]*?<\/LocalOutput>/) || [''])[0];
  const stored = (localElement.match(/<Position>([^<]*)<\/Position>/) || ['', ''])[1]
    .split(/[\s,]+/).map(Number);
  check(localElement.includes('<Kind>tcp</Kind>') &&
    localElement.includes('127.0.0.1:' + localPort) && stored.length === 3 &&
    stored.every((v, i) => Math.abs(v - kEcef[i]) < 0.001),
    'StelvaneExtra.cfg holds the local output and its position as ECEF (' + stored.join(' ') +
    ')');
  await shoot('settings-desktop');
  await onPhone(browser, 'Settings');

  // The test caster: the stream now arrives on MOVED, and no more on DEMO.
  await caster.waitFor(new RegExp('source logged in to mount point \'' + kMoved + '\''), kBoundMs,
    casterMark);
  check(true, 'the main output logs in to the test caster on ' + kMoved);
  const first = await casterReport(caster, caster.mark());
  const second = await casterReport(caster, first.end);
  check(second.moved.frames > first.moved.frames,
    'the test caster counts frames arriving on ' + kMoved + ' (' + first.moved.frames + ', then ' +
    second.moved.frames + ')');
  check(first.demo && second.demo && second.demo.bytes === first.demo.bytes,
    'nothing arrives on DEMO any more');

  // Status again: the main output of the new run, its counters growing.
  await page.click('a[data-page=status]');
  await page.waitForFunction((moved) => {
    const main = document.querySelector('.output');
    return main && main.querySelector('.state.good') && main.textContent.includes(moved);
  }, kMoved, {timeout: kBoundMs});
  check(true, 'Status shows the main output logged in to ' + kMoved);
  await grows(page, 1, '已发送字节', 'the main output\'s bytes sent grow again');
  // The local output serves, and counts a client while it is connected.
  const localShown = () => cardValues(page, '127.0.0.1:' + localPort);
  await until('Status shows the local output', async () => (await localShown()) !== null);
  check((await localShown())['客户端'] === '0', 'Status shows the local output with no client');
  const client = net.connect(localPort, '127.0.0.1');
  let received = 0;
  client.on('data', (data) => { received += data.length; });
  await until('the local output counts its client',
    async () => (await localShown())['客户端'] === '1');
  check(true, 'Status counts the client of the local output');
  await until('the client receives the stream', () => received > 0);
  check(true, 'the local output\'s client receives the stream (' + received + ' bytes)');
  check((await page.textContent('#events')).includes('new settings from the console'),
    'Status\'s events show the settings applied');
  await shoot('status-desktop');
  client.destroy();
  await until('the client is gone', async () => (await localShown())['客户端'] === '0');
  check(true, 'Status counts the client no more once it has gone');
  check(await columns(page) > 1, 'Status on a desktop has more than one column');
  // A window made narrow (a phone turned) wraps the events into more lines: their end stays
  // in view as they come.
  await page.setViewportSize(kPhone);
  const followed = await page.waitForFunction(() => {
    const events = document.getElementById('events');
    return events.scrollHeight > events.clientHeight &&
      events.scrollTop + events.clientHeight >= events.scrollHeight - 4;
  }, null, {timeout: 5000}).then(() => true, () => false);
  check(followed, 'Status\'s events still show their last line on a narrower window');
  await onPhone(browser, 'Status');

  // Log out: the log-in page, and the session's pages and data are refused from now on,
  // even to its cookie sent again.
  const cookies = await page.context().cookies();
  const session = cookies.find((c) => c.name === 'stelvane_session');
  check(session !== undefined, 'the session is a cookie');
  await Promise.all([page.waitForURL(base + '/login'), page.click('#logout')]);
  const refused = [
    {path: '/', status: 303},
    {path: '/app.js', status: 401},
    {path: '/api/status', status: 401},
    {path: '/api/stream', status: 401},
    {path: '/api/settings', status: 401},
  ];
  for (const c of refused) {
    const answer = await page.request.get(base + c.path, {maxRedirects: 0,
      headers: {Cookie: session.name + '=' + session.value}});
    const login = c.status !== 303 || answer.headers()['location'] === '/login';
    check(answer.status() === c.status && login,
      'after log-out ' + c.path + ' answers ' + c.status + (c.status === 303 ? ' to /login' : ''));
  }
  await page.goto(base + '/');
  check(new URL(page.url()).pathname === '/login', 'after log-out the console is the log-in page');
  check(errors.length === 0, 'no script errors' + (errors.length ? ': ' + errors.join('; ') : ''));
}

const programs = {
  stelvaned: option('--stelvaned'),
  testpeer: option('--testpeer'),
  demoSettings: option('--demo-settings'),
};
const out = option('--out');
if (Object.values(programs).some((p) => !p)) {
  console.error('usage: node station.test.mjs --stelvaned <stelvaned> --testpeer ' +
    '<stelvane-testpeer> --demo-settings <stelvane-demo-settings> [--out <folder>]');
  process.exit(2);
}
if (out) mkdirSync(out, {recursive: true});

const home = mkdtempSync(path.join(tmpdir(), 'stelvane-station-'));
// The settings' passwords are protected with a key of this test's own, never the user's.
const env = {XDG_CONFIG_HOME: path.join(home, 'config')};
const started = [];
let stelvaned;
let browser;
await finish(async () => {
  browser = await openBrowser(out);  // first: where it cannot start, nothing else is started
  const [sourcePort, casterPort, webPort, localPort] = await freePorts(4);
  const dir = path.join(home, 'run');
  execFileSync(programs.demoSettings, [dir, String(sourcePort), String(casterPort)], {env});
  // The console's password as a user writes it by hand: in the clear.
  const extraFile = path.join(dir, 'StelvaneExtra.cfg');
  const extra = readFileSync(extraFile, 'utf8');
  const web = extra.indexOf('<Web>');
  writeFileSync(extraFile, extra.slice(0, web) +
    extra.slice(web).replace(/<Password\/>|<Password><\/Password>/,
      '<Password>' + kPassword + '</Password>'));

  started.push(new Program('the sample source', programs.testpeer,
    ['source', '--listen', String(sourcePort), '--stream', 'station', '--seconds', kPeerSeconds]));
  const caster = new Program('the test caster', programs.testpeer,
    ['caster', '--listen', String(casterPort), '--mounts', 'DEMO,DEMO2,DEMO3,' + kMoved,
      '--seconds', kPeerSeconds]);
  started.push(caster);
  // The first Start must find both listening.
  await until('the sample source and the test caster listen',
    () => listening(sourcePort) && listening(casterPort), 10000);
  stelvaned = new Program('stelvaned', programs.stelvaned,
    ['--dir', dir, '--web', '127.0.0.1:' + webPort, '--lang', 'zh'], env);
  started.push(stelvaned);
  await stelvaned.waitFor(new RegExp('web: console on http://127\\.0\\.0\\.1:' + webPort + '/'),
    kBoundMs);

  await run({base: 'http://127.0.0.1:' + webPort, caster, stelvaned, dir, localPort}, browser);
}, async (code) => {
  if (browser) await browser.close();
  // stelvaned first: it closes the run, and the peers see it go.
  for (const program of started.slice().reverse()) await program.stop();
  const closed = !stelvaned || stelvaned.exit.code === 0;
  if (code === 1 || !closed) {
    for (const program of started) console.error('--- ' + program.name + '\n' + program.output);
  }
  rmSync(home, {recursive: true, force: true});
  if (!closed) {
    throw new Error('stelvaned ended with ' + JSON.stringify(stelvaned.exit) + ' at SIGTERM');
  }
}, 200000);
