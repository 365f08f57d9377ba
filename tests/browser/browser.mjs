// What the browser tests share: their options and checks, Debian's Chromium started headless
// with a profile of its own, the programs a test runs beside it (each ended by its pid), and
// the exit codes: 0 passed, 1 failed, 77 skipped (only where Chromium cannot start).
import {spawn} from 'node:child_process';
import {mkdtempSync, rmSync} from 'node:fs';
import net from 'node:net';
import {tmpdir} from 'node:os';
import path from 'node:path';
import {chromium} from 'playwright-core';

export const kSkip = 77;
export const kDesktop = {width: 1280, height: 900};
export const kPhone = {width: 390, height: 844};

export class Skip extends Error {}

export function option(name) {
  const i = process.argv.indexOf(name);
  return i > 0 ? process.argv[i + 1] : undefined;
}

export function check(condition, what) {
  if (!condition) throw new Error('not so: ' + what);
  console.log('ok: ' + what);
}

export const numberIn = (text) => Number(text.replace(/[^0-9]/g, ''));

// Free TCP ports on 127.0.0.1, all different: held open together, then let go.
export async function freePorts(count) {
  const servers = [];
  for (let i = 0; i < count; ++i) {
    const server = net.createServer();
    await new Promise((resolve, reject) => {
      server.once('error', reject);
      server.listen(0, '127.0.0.1', resolve);
    });
    servers.push(server);
  }
  const ports = servers.map((s) => s.address().port);
  await Promise.all(servers.map((s) => new Promise((resolve) => s.close(resolve))));
  return ports;
}

// Every program started and not yet ended: killed by its pid when the test ends, however it
// ends (a failure, a time-out, a signal), so none outlives it.
const running = new Set();
process.on('exit', () => {
  for (const program of running) program.child.kill('SIGKILL');
});
for (const signal of ['SIGINT', 'SIGTERM']) process.on(signal, () => process.exit(1));

// A program the test runs: its output kept, waited on by pattern, ended by its pid.
export class Program {
  constructor(name, file, args, env) {
    this.name = name;
    this.output = '';
    this.exit = null;  // {code, signal} once it has ended
    this.waiters = new Set();
    this.child = spawn(file, args, {stdio: ['ignore', 'pipe', 'pipe'],
      env: Object.assign({}, process.env, env)});
    const take = (data) => {
      this.output += data;
      for (const waiter of this.waiters) waiter();
    };
    this.child.stdout.on('data', take);
    this.child.stderr.on('data', take);
    running.add(this);
    this.ended = new Promise((resolve) => {
      this.child.on('exit', (code, signal) => {
        running.delete(this);
        this.exit = {code, signal};
        for (const waiter of this.waiters) waiter();
        resolve(this.exit);
      });
      this.child.on('error', (e) => {
        running.delete(this);
        this.output += String(e) + '\n';
        this.exit = {code: -1, signal: null};
        for (const waiter of this.waiters) waiter();
        resolve(this.exit);
      });
    });
  }

  // How much output there is now: a later wait may look only at what comes after it.
  mark() {
    return this.output.length;
  }

  // The first match of pattern in the output from `from` on; fails after ms or when the
  // program has ended without it.
  waitFor(pattern, ms, from = 0) {
    return new Promise((resolve, reject) => {
      const look = () => {
        const match = pattern.exec(this.output.slice(from));
        if (match) return done(() => resolve(match));
        if (this.exit) {
          return done(() => reject(new Error(this.name + ' ended before printing ' + pattern)));
        }
      };
      const timer = setTimeout(
        () => done(() => reject(new Error(this.name + ' did not print ' + pattern + ' in time'))),
        ms);
      const done = (settle) => {
        clearTimeout(timer);
        this.waiters.delete(look);
        settle();
      };
      this.waiters.add(look);
      look();
    });
  }

  // SIGTERM to its pid, SIGKILL when it has not ended within ms; how it ended.
  async stop(ms = 10000) {
    if (!this.exit) {
      this.child.kill('SIGTERM');
      const timer = setTimeout(() => this.exit || this.child.kill('SIGKILL'), ms);
      await this.ended;
      clearTimeout(timer);
    }
    return this.exit;
  }
}

// Chromium on a profile of its own, one page, the page's script errors collected, and
// screenshots into out (when given). close() ends the browser and removes the profile.
export async function openBrowser(out) {
  const profile = mkdtempSync(path.join(tmpdir(), 'stelvane-chromium-'));
  let context;
  try {
    context = await chromium.launchPersistentContext(profile, {
      executablePath: '/usr/bin/chromium',
      headless: true,
      args: ['--headless', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
        '--disable-background-networking', '--disable-component-update', '--disable-sync'],
      viewport: kDesktop,
      timeout: 30000,
    });
  } catch (e) {
    rmSync(profile, {recursive: true, force: true});
    throw new Skip('Chromium cannot start here: ' + e.message.split('\n')[0]);
  }
  const page = context.pages()[0] || await context.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(e.message));
  page.on('console', (m) => {
    // Refused requests (401 after log-out) are the browser's notes, not the page's errors.
    if (m.type() === 'error' && !/^Failed to load resource/.test(m.text())) errors.push(m.text());
  });
  return {
    page,
    errors,
    shoot: async (name) => {
      if (out) await page.screenshot({path: path.join(out, name + '.png'), fullPage: true});
    },
    close: async () => {
      await context.close();
      rmSync(profile, {recursive: true, force: true});
    },
  };
}

// How many columns the cards of the page shown stand in: the distinct left edges.
export async function columns(page) {
  return (await page.$$eval('.page:not([hidden]) .card', (cards) => new Set(cards
    .filter((c) => c.offsetParent)
    .map((c) => Math.round(c.getBoundingClientRect().left))).size));
}

// Runs the test, at most ms, then cleanup (always), and exits with the test's code.
export async function finish(test, cleanup, ms) {
  let code = 0;
  let timer;
  try {
    await Promise.race([test(), new Promise((resolve, reject) => {
      timer = setTimeout(() => reject(new Error('not done within ' + ms / 1000 + ' s')), ms);
    })]);
  } catch (e) {
    if (e instanceof Skip) {
      console.log('SKIP: ' + e.message);
      code = kSkip;
    } else {
      console.error('FAILED: ' + e.message);
      code = 1;
    }
  } finally {
    clearTimeout(timer);
    try {
      await cleanup(code);
    } catch (e) {
      console.error('FAILED at the end: ' + e.message);
      if (code === 0) code = 1;
    }
  }
  process.exit(code);
}
