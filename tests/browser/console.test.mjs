// The console in Debian's Chromium against the preview server (a demo station relaying):
// the log-in page refuses a wrong password, Status and Stream fill and grow, Settings shows
// the form without passwords, a phone-sized window shows one column, and after log-out the
// console answers no more. Screenshots of each page at desktop and phone size go to --out.
// Exit 0 passed, 1 failed, 77 skipped (Chromium cannot start here).
//   node console.test.mjs --server <stelvane-console-preview> [--out <folder>]
import {mkdirSync} from 'node:fs';
import {Program, check, columns, finish, kDesktop, kPhone, numberIn, openBrowser, option}
  from './browser.mjs';

const kPassword = 'preview';

async function run(base, out) {
  const browser = await openBrowser(out);
  try {
    const {page, errors, shoot} = browser;

    // Without a session the console is the log-in page.
    await page.goto(base + '/');
    check(new URL(page.url()).pathname === '/login', 'the console without a session opens the log-in page');
    await shoot('login-desktop');
    await page.fill('#user', 'admin');
    await page.fill('#password', 'wrong');
    await page.click('button[type=submit]');
    await page.waitForSelector('#login-error:not([hidden])');
    check(new URL(page.url()).pathname === '/login', 'a wrong password is refused');

    await page.fill('#password', kPassword);
    await Promise.all([page.waitForURL(base + '/'), page.click('button[type=submit]')]);
    check(true, 'the right password opens the console');

    // Status: the input, both outputs, the events; the byte counter grows.
    await page.waitForSelector('#input dd');
    await page.waitForSelector('.output');
    check(await page.locator('.output').count() === 2, 'Status shows the main and the extra output');
    check((await page.textContent('#events')).includes('登录NtripCaster服务器成功'), 'Status shows the events');
    const bytesAt = async () => numberIn(await page.locator('#input dd').nth(2).textContent());
    const before = await bytesAt();
    await page.waitForFunction((b) => Number(document.querySelectorAll('#input dd')[2]
      .textContent.replace(/[^0-9]/g, '')) > b, before, {timeout: 5000});
    check(await bytesAt() > before, 'the bytes received grow while the page is open');
    await shoot('status-desktop');

    // Stream: the station, the message table, the satellites, the plot.
    await page.click('a[data-page=stream]');
    await page.waitForSelector('#messages tbody tr');
    check((await page.textContent('#station')).includes('2001'), 'Stream shows the station');
    check(await page.locator('#messages tbody tr').count() === 7, 'Stream shows seven message numbers');
    check((await page.textContent('#messages')).includes('1077 GPS MSM7'), 'the table names the messages');
    check(await page.locator('#satellites tbody tr').count() === 4, 'Stream shows four systems');
    const bars = await page.getAttribute('#plot path.bars', 'd');
    check(bars && bars.split('M').length > 500, 'the plot draws the last ten minutes');
    await shoot('stream-desktop');

    // Settings: the form of settings.js, no password in it.
    await page.click('a[data-page=settings]');
    await page.waitForSelector('#settings input');
    const passwords = await page.$$eval('#settings input[type=password]',
      (fields) => fields.map((f) => f.value));
    check(passwords.length > 0 && passwords.every((v) => v === ''), 'Settings shows no password');
    const values = await page.$$eval('#settings input', (fields) => fields.map((f) => f.value));
    check(values.includes('caster.example.org'), 'Settings shows the station\'s settings');
    check(!(await page.content()).includes('secret'), 'no password is in the page');
    await shoot('settings-desktop');
    await page.setViewportSize(kPhone);
    await shoot('settings-phone');
    await page.setViewportSize(kDesktop);
    await page.click('a[data-page=stream]');
    await page.waitForSelector('#messages tbody tr');

    // A phone: one column.
    await page.setViewportSize(kPhone);
    check(await columns(page) === 1, 'Stream on a phone is one column');
    const wide = await page.evaluate(() => document.documentElement.scrollWidth);
    check(wide <= kPhone.width, 'nothing is wider than the phone');
    await shoot('stream-phone');
    await page.click('a[data-page=status]');
    await page.waitForSelector('.output');
    check(await columns(page) === 1, 'Status on a phone is one column');
    await shoot('status-phone');
    await page.setViewportSize(kDesktop);
    await page.evaluate(() => new Promise((r) => requestAnimationFrame(r)));
    check(await columns(page) > 1, 'Status on a desktop has more than one column');

    // Log out: back to the log-in page, and the console's data is refused.
    await Promise.all([page.waitForURL(base + '/login'), page.click('#logout')]);
    const status = await page.evaluate(async () => (await fetch('/api/status')).status);
    check(status === 401, 'after log-out the status is refused');
    await page.goto(base + '/');
    check(new URL(page.url()).pathname === '/login', 'after log-out the console is the log-in page');
    await page.setViewportSize(kPhone);
    await shoot('login-phone');
    check(errors.length === 0, 'no script errors' + (errors.length ? ': ' + errors.join('; ') : ''));
  } finally {
    await browser.close();
  }
}

const program = option('--server');
const out = option('--out');
if (!program) {
  console.error('usage: node console.test.mjs --server <stelvane-console-preview> [--out <folder>]');
  process.exit(2);
}
if (out) mkdirSync(out, {recursive: true});
const server = new Program('the preview server', program, ['--seconds', '170']);
await finish(async () => {
  const port = (await server.waitFor(/port (\d+)/, 10000))[1];
  await run('http://127.0.0.1:' + port, out);
}, async (code) => {
  await server.stop();
  if (code === 1) console.error(server.output);
}, 170000);
