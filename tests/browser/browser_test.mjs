// browser_test.mjs - the example page in Debian's headless Chromium
// (playwright-core, which tools/setup.sh installs into NODE_DIR): served
// from an allowed origin it shows the card and its photo once a card is
// placed; the same page from another origin shows nothing; the guide's
// JavaScript shows the holder of every kind of card. Screenshots go to
// WORK_DIR. The service runs under Wine with the simulated reader. Without
// playwright-core or Chromium the test reports itself skipped (exit 77).
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import { createRequire } from 'node:module';
import path from 'node:path';
import { after, before, test } from 'node:test';

import { servePage } from '../../examples/browser/serve_page.mjs';
import { EMPTY_READER, eventually, printToken, request, sampleCard, startService, stopService, workDir } from '../serve/harness.mjs';

// ctest's SKIP_RETURN_CODE for this test.
function skip(why) {
  console.log(`SKIPPED: ${why}`);
  process.exit(77);
}

// playwright-core as tests/browser/package-lock.json pins it, installed by
// tools/setup.sh ("npm ci" in NODE_DIR); nothing is fetched here.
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

let token, svc, browser, allowedSite, otherSite;
const origin = (site) => `http://127.0.0.1:${site.address().port}`;
const pageUrl = (site) => `${origin(site)}/index.html?service=http://127.0.0.1:${svc.port}`;

before(async () => {
  token = printToken();
  allowedSite = await servePage(0);
  otherSite = await servePage(0);
  svc = await startService({ name: 'browser', cardText: EMPTY_READER, origins: [origin(allowedSite)] });
  browser = await chromium.launch({ executablePath: chromiumPath, headless: true });
});

after(async () => {
  await browser?.close();
  if (svc) assert.equal(await stopService(svc, token), 0);
  allowedSite?.close();
  otherSite?.close();
});

test('the page from an allowed origin shows the card and photo placed; from another origin nothing', async () => {
  const allowed = await browser.newPage();
  const other = await browser.newPage();
  await allowed.goto(pageUrl(allowedSite));
  await other.goto(pageUrl(otherSite));
  await allowed.locator('#events-state', { hasText: 'listening' }).waitFor({ timeout: 20000 });
  await allowed.locator('#service-state', { hasText: 'reader found' }).waitFor();
  await allowed.locator('#reader-state', { hasText: 'on usb' }).waitFor();
  await other.locator('#service-state', { hasText: 'not reachable' }).waitFor({ timeout: 20000 });

  svc.place(sampleCard('resident.ini'));
  await allowed.locator('dd[data-key="name"]', { hasText: '林晓燕' }).waitFor({ timeout: 20000 });
  await allowed.waitForFunction(() => document.getElementById('photo').naturalWidth > 0);
  const size = await allowed.evaluate(() => [document.getElementById('photo').naturalWidth, document.getElementById('photo').naturalHeight]);
  assert.deepEqual(size, [102, 126]);
  assert.equal(await allowed.locator('dd[data-key="id_number"]').textContent(), '330106198806140026');

  // "Read now" through fetch gives the same card.
  await allowed.click('#read-button');
  await allowed.waitForFunction(() => document.getElementById('message').textContent !== 'Card placed.');
  assert.equal(await allowed.locator('#message').textContent(), 'Card read.', svc.log);

  await allowed.screenshot({ path: path.join(workDir(), 'allowed_origin.png') });
  await other.screenshot({ path: path.join(workDir(), 'other_origin.png') });
  assert.equal(await other.locator('#card dd').count(), 0);
  assert.equal(await other.evaluate(() => document.getElementById('photo').hasAttribute('src')), false);
  assert.notEqual(await other.locator('#events-state').textContent(), 'listening');
  assert.match(svc.log, /GET \/v1\/events 403 origin=http:\/\/127\.0\.0\.1:\d+/);

  // Taken away: the allowed page clears the card.
  svc.place(EMPTY_READER);
  await allowed.locator('#message', { hasText: 'Card taken away.' }).waitFor({ timeout: 20000 });
  assert.equal(await allowed.locator('#card dd').count(), 0);

  // The reader moved to HID: shown as not answering, then found there.
  svc.place(EMPTY_READER.replace('usb', 'hid'));
  await allowed.locator('#reader-state', { hasText: 'not answering (last on usb)' }).waitFor({ timeout: 20000 });
  await allowed.locator('#reader-state', { hasText: 'on hid' }).waitFor({ timeout: 20000 });
  assert.equal(await allowed.locator('#message').textContent(), 'Reader found again.');
});

// What a page that may not use the reader learns, in a real browser: that
// it is refused (a readable 403 forbidden_origin, also for its preflighted
// requests) and the health answer; for a page from a file (Origin null)
// the same.
test('a page whose origin is not allowed reads its refusal and the health answer, nothing else', async () => {
  const service = `http://127.0.0.1:${svc.port}`;
  const probe = async (service) => {
    const seen = {};
    for (const [name, path, init] of [
      ['status', '/v1/status', {}],
      ['read', '/v1/read', { method: 'POST' }],
      ['preflighted', '/v1/read', { method: 'POST', headers: { 'Content-Type': 'application/json' }, body: '{}' }],
      ['health', '/v1/health', {}],
    ]) {
      try {
        const response = await fetch(service + path, init);
        seen[name] = { status: response.status, body: await response.json() };
      } catch (error) {
        seen[name] = { failed: String(error) };
      }
    }
    return seen;
  };
  const filePage = path.join(workDir(), 'file_page.html');
  fs.writeFileSync(filePage, '<!doctype html><title>from a file</title>');
  for (const [where, url] of [['another origin', pageUrl(otherSite)], ['a file', `file://${filePage}`]]) {
    const page = await browser.newPage();
    await page.goto(url);
    const seen = await page.evaluate(probe, service);
    for (const name of ['status', 'read', 'preflighted'])
      assert.deepEqual([seen[name].status, seen[name].body?.error?.code], [403, 'forbidden_origin'], `${where}: ${name} ${JSON.stringify(seen[name])}`);
    assert.equal(seen.health.status, 200, `${where}: ${JSON.stringify(seen.health)}`);
    assert.deepEqual(Object.keys(seen.health.body), ['service', 'version', 'reader'], where);
    await page.close();
  }
  assert.match(svc.log, /POST \/v1\/read 403 origin=null/);
});

// The guide's JavaScript, as written but for the service's port, in a page
// of the allowed origin: it shows the holder's name of every kind of card.
test("the guide's JavaScript shows the holder of every kind", async () => {
  const guide = fs.readFileSync(new URL('../../docs/integration.md', import.meta.url), 'utf8');
  const snippet = /```js\n([\s\S]*?)```/.exec(guide.slice(guide.indexOf('### JavaScript in a browser')));
  assert.ok(snippet, "no js block in the guide's browser section");
  const code = snippet[1].replaceAll('127.0.0.1:17600', `127.0.0.1:${svc.port}`);
  assert.notEqual(code, snippet[1], 'the snippet names the service at 127.0.0.1:17600');

  const page = await browser.newPage();
  // The example page gives the allowed origin; the snippet's own elements
  // go beside it.
  await page.goto(pageUrl(allowedSite));
  await page.evaluate(async (source) => {
    const nameField = document.createElement('span');
    nameField.id = 'guide-holder';
    const photo = document.createElement('img');
    photo.id = 'guide-photo';
    document.body.append(nameField, photo);
    await new Function('nameField', 'photo', `return (async () => { ${source} })();`)(nameField, photo);
  }, code);

  for (const [card, holder] of [['foreign.ini', '霍洛维'], ['resident.ini', '林晓燕'], ['permit.ini', '陈䶮'],
                                ['foreign2023.ini', null]]) {
    svc.place(sampleCard(card));
    const expected = holder ?? (await eventually(async () => {
      const read = await request(svc.port, { method: 'POST', path: '/v1/read', token });
      const c = read.json?.card;
      return c?.kind === 'foreign2023' && (c.name || c.chinese_name || c.english_name);
    }, 'the 2023 foreign card on the reader'));
    await page.locator('#guide-holder', { hasText: expected }).waitFor({ timeout: 20000 });
    await page.waitForFunction(() => document.getElementById('guide-photo').naturalWidth > 0);
    svc.place(EMPTY_READER);
    await page.waitForFunction(() => document.getElementById('guide-holder').textContent === '', null, { timeout: 20000 });
  }
});
