// settings_page_test.mjs - the status and settings page of idcard serve in
// Debian's headless Chromium, opened from a key as the tray opens it: an
// origin added on the page is allowed without a restart and refused again
// once removed, the port and the log-on start are written, the log shows no token,
// a reload keeps the session; the key used a second time, a page of
// another origin (a cross-site form and fetch) and a request without the
// session change nothing. A screenshot of the page lands in the test's
// folder.
import assert from 'node:assert/strict';
import { execFileSync, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import { createRequire } from 'node:module';
import path from 'node:path';
import { after, before, test } from 'node:test';

import { servePage } from '../../examples/browser/serve_page.mjs';
import { EMPTY_READER, eventually, printToken, request, startService, stopService, workDir } from '../serve/harness.mjs';
import { userFolder } from '../tray/desk.mjs';

function skip(why) {
  console.log(`SKIPPED: ${why}`);
  process.exit(77);
}

function loadPlaywright() {
  const dir = process.env.NODE_DIR ?? '';
  if (!fs.existsSync(path.join(dir, 'node_modules', 'playwright-core', 'package.json')))
    skip(`playwright-core is not installed in '${dir}' (tools/setup.sh installs it)`);
  return createRequire(path.join(dir, 'package.json'))('playwright-core');
}

function findChromium() {
  for (const name of ['chromium', 'chromium-browser']) {
    try {
      return execFileSync('sh', ['-c', `command -v ${name}`], { encoding: 'utf8' }).trim();
    } catch {}
  }
  return skip('chromium is not installed (tools/setup.sh installs it)');
}

const { chromium } = loadPlaywright();
const chromiumPath = findChromium();
const folder = userFolder();
const settingsFile = path.join(folder, 'settings.ini');
const RUN_KEY = 'HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Run';
const TOKEN_IN_LOG = 'f'.repeat(64);

let token, svc, browser, site, otherSite;
const siteOrigin = (s) => `http://127.0.0.1:${s.address().port}`;

const settingsText = () => (fs.existsSync(settingsFile) ? fs.readFileSync(settingsFile, 'utf8') : '');
const runValue = () => {
  const run = spawnSync(process.env.WINE_RUN, ['reg', 'query', RUN_KEY, '/v', 'recogn'], { encoding: 'utf8' });
  return run.status === 0 ? run.stdout : '';
};
const keyLink = async () => {
  const answer = await request(svc.port, { method: 'POST', path: '/v1/settings/key', token });
  assert.equal(answer.status, 200, answer.text);
  return answer.json.url;
};
// What a page of `origin` may do with the reader: 403 while refused.
const readFrom = async (origin) => (await request(svc.port, { method: 'POST', path: '/v1/read', origin })).status;

before(async () => {
  token = printToken();
  fs.rmSync(settingsFile, { force: true });
  fs.writeFileSync(path.join(folder, 'idcard-serve.log'), `2026-12-31 10:00:00 serve: GET /v1/status 200\r\n2026-12-31 10:00:01 a token ${TOKEN_IN_LOG} here\r\n`);
  site = await servePage(0);
  otherSite = await servePage(0);
  svc = await startService({ name: 'settings', cardText: EMPTY_READER });
  browser = await chromium.launch({ executablePath: chromiumPath, headless: true });
});

after(async () => {
  await browser?.close();
  if (svc) assert.equal(await stopService(svc, token), 0);
  site?.close();
  otherSite?.close();
  fs.rmSync(settingsFile, { force: true });
  fs.rmSync(path.join(folder, 'idcard-serve.log'), { force: true });
  spawnSync(process.env.WINE_RUN, ['reg', 'delete', RUN_KEY, '/v', 'recogn', '/f']);
});

test('the page from the tray: changes are applied at once and written to settings.ini', async () => {
  const origin = siteOrigin(site);
  assert.equal(await readFrom(origin), 403);
  const page = await browser.newPage();
  await page.goto(await keyLink());
  await page.locator('#reader', { hasText: 'Reader ready' }).waitFor({ timeout: 20000 });
  assert.equal(new URL(page.url()).search, '', 'the key is taken out of the address');
  assert.doesNotMatch(await page.locator('#log').textContent(), new RegExp(TOKEN_IN_LOG));
  assert.match(await page.locator('#log').textContent(), /a token \[token\] here/);

  // Add: allowed at once, in the file.
  await page.fill('#origin', origin);
  await page.click('#add button');
  await page.locator('#origins li', { hasText: origin }).waitFor();
  // The service sees the file change (within about a second).
  await eventually(async () => (await readFrom(origin)) === 404, 'allowed: the reader is empty');
  assert.match(settingsText(), new RegExp(`allow_origins=${origin.replaceAll('.', '\\.')}`));
  assert.match(svc.log, /settings\.ini changed; allowed origins now: 1/);

  // "*" refused, with its reason (after the warning that it is no web
  // site's origin, accepted).
  page.once('dialog', (dialog) => dialog.accept());
  await page.fill('#origin', '*');
  await page.click('#add button');
  await page.locator('#add-message', { hasText: 'refused' }).waitFor();

  // The port and the log-on start.
  await page.fill('#port', '17605');
  await page.click('#port-form button');
  await page.locator('#port-now', { hasText: 'Setting: 17605' }).waitFor();
  assert.match(settingsText(), /port=17605/);
  await page.check('#logon');
  await page.locator('#logon:checked').waitFor();
  assert.match(runValue(), /idcard-tray\.exe/);
  assert.match(settingsText(), /logon_start=1/);

  await page.screenshot({ path: path.join(workDir(), 'settings-page.png'), fullPage: true });

  // A reload keeps the session; remove takes the origin away at once.
  await page.reload();
  await page.locator('#origins li', { hasText: origin }).waitFor({ timeout: 20000 });
  await page.locator('#origins li', { hasText: origin }).locator('button').click();
  await page.waitForFunction((o) => !document.getElementById('origins').textContent.includes(o), origin);
  await eventually(async () => (await readFrom(origin)) === 403, 'refused again');
  await page.uncheck('#logon');
  await page.locator('#logon:not(:checked)').waitFor();
  assert.equal(runValue(), '');
  await page.close();
});

test('a used key, another origin, a cross-site form and no session change nothing', async () => {
  const link = await keyLink();
  const first = await browser.newPage();
  await first.goto(link);
  await first.locator('#reader', { hasText: 'Reader ready' }).waitFor({ timeout: 20000 });
  const before = settingsText();

  // The same link again (a second tab, or someone who saw the address).
  const again = await (await browser.newContext()).newPage();
  await again.goto(link);
  await again.locator('#closed', { hasText: 'used' }).waitFor({ timeout: 20000 });
  assert.equal(await again.locator('#page').isHidden(), true);

  // A page of another origin: a form that posts text shaped like JSON,
  // and a fetch with a guessed session.
  const evil = 'https://evil.example';
  const other = await browser.newPage();
  await other.goto(`${siteOrigin(otherSite)}/index.html`);
  const service = `http://127.0.0.1:${svc.port}`;
  const fetched = await other.evaluate(async ({ service, evil }) => {
    try {
      const answer = await fetch(service + '/settings/api/origins/add', {
        method: 'POST',
        headers: { 'Content-Type': 'application/json', 'X-Settings-Session': 'guess' },
        body: JSON.stringify({ origin: evil }),
      });
      return String(answer.status);
    } catch (error) {
      return 'failed: ' + error;
    }
  }, { service, evil });
  assert.match(fetched, /^failed/, 'no CORS answer for another origin');
  await other.evaluate(({ service, evil }) => {
    const form = document.createElement('form');
    form.method = 'POST';
    form.enctype = 'text/plain';
    form.action = service + '/settings/api/origins/add';
    const input = document.createElement('input');
    input.name = `{"origin":"${evil}","x":"`;
    input.value = '"}';
    form.append(input);
    document.body.append(form);
    form.submit();
  }, { service, evil });
  await other.waitForLoadState('load');
  await other.waitForTimeout(500);

  // And straight from a program: no session, a stale one, the key endpoint
  // without the token.
  const call = (headers) =>
    request(svc.port, { method: 'POST', path: '/settings/api/origins/add', origin: service,
                        headers: { 'Content-Type': 'application/json', ...headers }, body: JSON.stringify({ origin: evil }) });
  assert.equal((await call({})).status, 401);
  assert.equal((await call({ 'X-Settings-Session': 'a'.repeat(64) })).status, 401);
  assert.equal((await request(svc.port, { method: 'POST', path: '/v1/settings/key' })).status, 401);

  assert.equal(settingsText(), before);
  assert.equal(await readFrom(evil), 403);
  assert.match(svc.log, /POST \/settings\/api\/origins\/add 403 origin=http:\/\/127\.0\.0\.1:\d+/);
});
