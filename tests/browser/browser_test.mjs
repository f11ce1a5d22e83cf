// browser_test.mjs - the example page (examples/browser/, on idcard.js) in
// Debian's headless Chromium (playwright-core, which tools/setup.sh installs
// into NODE_DIR): served from an allowed origin it shows the card and its
// photo once a card is placed, "Read now" reads it, a card taken away is
// cleared, a reader gone reads as no reader (never "taken away"); every
// state idcard.js reports shows in Chinese and English, from pages served
// as web systems are (app.test on the internet by Chromium's address-space
// override, over HTTPS and HTTP), with a screenshot of each in WORK_DIR
// (the guide's pictures); a page not allowed reads its refusal; the guide's
// JavaScript shows the holder of every kind of card. The service runs under
// Wine with the simulated reader. Without playwright-core or Chromium the
// test reports itself skipped (exit 77).
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, test } from 'node:test';

import { servePage } from '../../examples/browser/serve_page.mjs';
import {
  EMPTY_READER, NO_READER, eventually, freePortRange, printToken, request, sampleCard, startService, stopService, workDir,
} from '../serve/harness.mjs';
import {
  chromiumArgs, findProgram, loadPlaywright, makeCertificate, serveSite, setLoopbackPermission,
} from './browsers.mjs';

const { chromium } = loadPlaywright();
const chromiumPath = findProgram(['chromium', 'chromium-browser'], 'chromium');

let token, svc, bare, browser, allowedSite, otherSite, httpsPublic, httpPublic, stoppedPort;
const origin = (site) => `http://127.0.0.1:${site.address().port}`;
const pageUrl = (site, port = svc.port) => `${origin(site)}/index.html?port=${port}&ports=1`;

const stateOf = (page) => page.locator('#state').getAttribute('data-state');
async function waitForState(page, name, timeout = 20000) {
  await page.locator(`#state[data-state="${name}"]`).waitFor({ timeout });
}
// The state's words, both languages, as the clerk reads them.
const words = (page) => page.locator('#state').innerText();
const shot = (page, name) => page.locator('body').screenshot({ path: path.join(workDir(), `${name}.png`) });

before(async () => {
  token = printToken();
  allowedSite = await servePage(0);
  otherSite = await servePage(0);
  const tls = makeCertificate(workDir());
  httpsPublic = await serveSite({ tls });
  httpPublic = await serveSite();
  stoppedPort = await freePortRange(1);  // nothing listens there
  svc = await startService({
    name: 'browser', cardText: EMPTY_READER, origins: [origin(allowedSite), httpsPublic.origin, httpPublic.origin],
  });
  browser = await chromium.launch({
    executablePath: chromiumPath, headless: true, args: chromiumArgs({ publicPorts: [httpsPublic.port, httpPublic.port] }),
  });
});

after(async () => {
  await browser?.close();
  for (const service of [svc, bare]) if (service) assert.equal(await stopService(service, token), 0);
  for (const site of [allowedSite, otherSite]) site?.close();
  for (const site of [httpsPublic, httpPublic]) site?.server.close();
});

test('the page from an allowed origin shows the card and photo placed, reads, clears; a reader gone is no reader', async () => {
  const page = await browser.newPage();
  await page.goto(pageUrl(allowedSite));
  await waitForState(page, 'ready');
  assert.match(await words(page), /读卡器已就绪/);
  assert.match(await words(page), /The card reader is ready/);
  assert.equal(await page.locator('#connect-button').isHidden(), true);

  svc.place(sampleCard('resident.ini'));
  await page.locator('dd[data-key="name"]', { hasText: '林晓燕' }).waitFor({ timeout: 20000 });
  await page.waitForFunction(() => document.getElementById('photo').naturalWidth > 0);
  const size = await page.evaluate(() => [document.getElementById('photo').naturalWidth, document.getElementById('photo').naturalHeight]);
  assert.deepEqual(size, [102, 126]);
  assert.equal(await page.locator('dd[data-key="id_number"]').textContent(), '330106198806140026');
  assert.match(await page.locator('#card').innerText(), /姓名 Name/);

  // "Read now" gives the same card, with its own photo.
  const reference = (await request(svc.port, { method: 'POST', path: '/v1/read', token })).json;
  await page.click('#read-button');
  await page.locator('#message', { hasText: 'Card read.' }).waitFor();
  assert.equal(await page.locator('#photo').getAttribute('src'), reference.photo);
  await shot(page, 'state_ready');

  // Taken away: the card is cleared.
  svc.place(EMPTY_READER);
  await page.locator('#message', { hasText: '卡已取走。 Card taken away.' }).waitFor({ timeout: 20000 });
  assert.equal(await page.locator('#card dd').count(), 0);

  // The reader unplugged with a card on it: no reader, the card cleared,
  // and nothing said of a card taken away.
  svc.place(sampleCard('resident.ini'));
  await page.locator('dd[data-key="name"]').waitFor({ timeout: 20000 });
  svc.place(sampleCard('resident.ini').replace('connection = usb', 'connection = none'));
  await waitForState(page, 'no_reader');
  assert.match(await words(page), /没有找到读卡器/);
  assert.match(await words(page), /No card reader found/);
  await page.waitForTimeout(1500);  // a removal after the reader went must not say "taken away"
  assert.equal(await page.locator('#card dd').count(), 0);
  assert.doesNotMatch(await page.locator('#message').textContent(), /taken away/);
  await shot(page, 'state_no_reader');
  // Plugged in again: ready, and the card shows.
  svc.place(sampleCard('resident.ini'));
  await waitForState(page, 'ready');
  await page.locator('dd[data-key="name"]', { hasText: '林晓燕' }).waitFor({ timeout: 20000 });

  // "Read now" with no card: the state in words.
  svc.place(EMPTY_READER);
  await page.locator('#message', { hasText: 'Card taken away.' }).waitFor({ timeout: 20000 });
  await page.click('#read-button');
  await page.locator('#message', { hasText: 'No card on the reader' }).waitFor();
  assert.match(await page.locator('#message').textContent(), /读卡器上没有卡/);
  await shot(page, 'state_no_card');
  await page.close();
});

// Each state a page can be in, as the clerk reads it; a screenshot of each.
test('every state in words, in Chinese and English', async () => {
  const cases = [
    // [screenshot, page url, permission, state, via, words (zh, en)]
    ['state_not_running', pageUrl(allowedSite, stoppedPort), null, 'not_running', 'direct', /读卡服务没有运行/, /is not running or not installed/],
    ['state_not_allowed', pageUrl(otherSite), null, 'not_allowed', 'direct', /不在读卡服务的允许列表中/,
      new RegExp(`This site \\(${origin(otherSite).replaceAll('.', '\\.')}\\) is not on the card reader service's allowed list`)],
    ['state_permission_needed', `${httpsPublic.origin}/index.html?port=${svc.port}&ports=1`, null, 'permission_needed', 'direct',
      /浏览器询问时选择“允许”/, /choose "Allow" when the browser asks about apps on this device/],
    ['state_permission_denied', `${httpsPublic.origin}/index.html?port=${svc.port}&ports=1`, 'denied', 'permission_denied', 'bridge',
      /已拒绝此网站访问本设备上的应用/, /set "Apps on device" to "Allow" in the site settings/],
    ['state_permission_needed_bridge', `${httpPublic.origin}/index.html?port=${svc.port}&ports=1`, null, 'permission_needed',
      'bridge', /会打开读卡服务的小窗口/, /a small card reader window opens/],
  ];
  for (const [name, url, permission, state, via, zh, en] of cases) {
    const context = await browser.newContext();
    const page = await context.newPage();
    if (permission) {
      await page.goto('about:blank');
      assert.ok(await setLoopbackPermission(browser, context, page, new URL(url).origin, permission), name);
    }
    await page.goto(url);
    await waitForState(page, state);
    assert.equal(await page.locator('#state').getAttribute('data-via'), via, name);
    assert.match(await words(page), zh, name);
    assert.match(await words(page), en, name);
    assert.equal(await page.locator('#connect-button').isVisible(), true, name);
    await shot(page, name);
    await context.close();
  }
});

test('"Connect reader" from a plain-HTTP public page opens the bridge, and the card shows', async () => {
  svc.place(sampleCard('resident.ini'));
  const context = await browser.newContext();
  try {
    const page = await context.newPage();
    await page.goto(`${httpPublic.origin}/index.html?port=${svc.port}&ports=1`);
    await waitForState(page, 'permission_needed');
    const [bridge] = await Promise.all([context.waitForEvent('page'), page.click('#connect-button')]);
    await waitForState(page, 'ready');
    assert.equal(await page.locator('#state').getAttribute('data-via'), 'bridge');
    await page.locator('dd[data-key="name"]', { hasText: '林晓燕' }).waitFor({ timeout: 20000 });
    assert.match(await page.locator('#link').textContent(), /through the card reader window/);
    await bridge.locator('#reader', { hasText: '已连接' }).waitFor();
    await shot(page, 'state_ready_bridge');
    await bridge.screenshot({ path: path.join(workDir(), 'bridge_window.png') });
  } finally {
    await context.close();
    svc.place(EMPTY_READER);
  }
});

test('"Read now" from a page whose origin is not allowed says so in words', async () => {
  const page = await browser.newPage();
  await page.goto(pageUrl(otherSite));
  await waitForState(page, 'not_allowed');
  await page.click('#read-button');
  await page.locator('#message', { hasText: 'is not on the card reader service\'s allowed list' }).waitFor();
  assert.doesNotMatch(await page.locator('#message').textContent(), /Failed to fetch/);
  assert.equal(await page.locator('#card dd').count(), 0);
  await page.close();
});

test('a service without a reader: the page says no reader', async () => {
  bare = await startService({ name: 'browser-bare', cardText: NO_READER, origins: [origin(allowedSite)] });
  const page = await browser.newPage();
  await page.goto(pageUrl(allowedSite, bare.port));
  await waitForState(page, 'no_reader');
  await page.click('#read-button');
  await page.locator('#message', { hasText: 'No card reader found' }).waitFor();
  await page.close();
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
  // The log writes the first refusal of a kind in a second and counts the
  // others: the file page's read has its own line or is in the count.
  await eventually(() => /POST \/v1\/read 403 (origin=null|forbidden_origin \d+)/.test(svc.log),
    'the file page\'s refused read in the log');
});

// The guide's JavaScript, as written but for the service's port, in a page
// beside idcard.js: it shows the holder of every kind of card, with photo.
test("the guide's JavaScript shows the holder of every kind", async () => {
  const guide = fs.readFileSync(new URL('../../docs/integration.md', import.meta.url), 'utf8');
  const snippet = /```js\n([\s\S]*?)```/.exec(guide.slice(guide.indexOf('### JavaScript in a browser')));
  assert.ok(snippet, "no js block in the guide's browser section");
  const code = snippet[1]
    .replace(/^import \{(.*)\} from '\.\/idcard\.js';$/m, "const {$1} = await import('./idcard.js');")
    .replace('new IdCardService()', `new IdCardService({ port: ${svc.port}, ports: 1 })`);
  assert.match(code, /await import\('\.\/idcard\.js'\)/, 'the snippet imports idcard.js');
  assert.match(code, new RegExp(`port: ${svc.port}`), 'the snippet makes an IdCardService()');

  const page = await browser.newPage();
  // The example page's origin is allowed; the snippet's elements go beside it.
  await page.goto(pageUrl(allowedSite));
  await page.evaluate(async (source) => {
    const make = (tag, id) => document.body.appendChild(Object.assign(document.createElement(tag), { id }));
    const elements = ['nameField', 'photo', 'status', 'connectButton', 'readButton'].map((name) =>
      make(name === 'photo' ? 'img' : name.endsWith('Button') ? 'button' : 'span', `guide-${name}`));
    await new Function(...['nameField', 'photo', 'status', 'connectButton', 'readButton'],
      `return (async () => { ${source} })();`)(...elements);
  }, code);
  await page.locator('#guide-status', { hasText: '读卡器已就绪' }).waitFor({ timeout: 20000 });

  for (const [card, holder] of [['foreign.ini', '霍洛维'], ['resident.ini', '林晓燕'], ['permit.ini', '陈䶮'],
                                ['foreign2023.ini', null]]) {
    svc.place(sampleCard(card));
    const expected = holder ?? (await eventually(async () => {
      const read = await request(svc.port, { method: 'POST', path: '/v1/read', token });
      const c = read.json?.card;
      return c?.kind === 'foreign2023' && (c.name || c.chinese_name || c.english_name);
    }, 'the 2023 foreign card on the reader'));
    await page.locator('#guide-nameField', { hasText: expected }).waitFor({ timeout: 20000 });
    await page.waitForFunction(() => document.getElementById('guide-photo').naturalWidth > 0);
    await page.click('#guide-readButton');
    await page.waitForFunction((text) => document.getElementById('guide-nameField').textContent === text, expected);
    svc.place(EMPTY_READER);
    await page.waitForFunction(() => document.getElementById('guide-nameField').textContent === '', null, { timeout: 20000 });
  }
});
