// bridge_test.mjs - the service's bridge window in Debian's headless
// Chromium, opened by idcard.js from plain-HTTP pages on the internet
// (app.test made public by Chromium's address-space override), which cannot
// reach the service themselves: an allowed page reads cards and receives
// events through it, each card with its own photo; a page not on the
// allowed list, a window that is not the bridge's opener, a page the opener
// went on to, and an iframe get nothing; the bridge closes when its opener
// goes. The service runs under Wine with the simulated reader; screenshots
// of the bridge window go to WORK_DIR.
import assert from 'node:assert/strict';
import path from 'node:path';
import { after, before, test } from 'node:test';

import {
  EMPTY_READER, eventually, printToken, request, sampleCard, sleep, startService, stopService, workDir,
} from '../serve/harness.mjs';
import { chromiumArgs, findProgram, loadPlaywright, serveSite } from './browsers.mjs';

const { chromium } = loadPlaywright();
const chromiumPath = findProgram(['chromium', 'chromium-browser'], 'chromium');

let token, svc, browser, allowedSite, refusedSite, otherSite, loopbackSite;
const cellUrl = (site) => `${site.origin}/cell.html?port=${svc.port}&ports=1&bridgeTimeout=4000`;

// The card the service reads now, through the token: the reference for
// what the pages get.
async function cardOnReader(kind) {
  return eventually(async () => {
    const answer = await request(svc.port, { method: 'POST', path: '/v1/read', token });
    return answer.json?.card?.kind === kind && answer.json;
  }, `a ${kind} card on the reader`);
}

// Opens the cell page of `site` and clicks Connect: the bridge window
// opens; resolves with both pages once idcard.js has a state.
async function openThroughBridge(context, site) {
  const page = await context.newPage();
  await page.goto(cellUrl(site));
  await page.waitForFunction(() => window.cell && window.cell.loaded);
  const [bridge] = await Promise.all([context.waitForEvent('page'), page.click('#connect')]);
  await page.waitForFunction(() => window.cell.connected, null, { timeout: 20000 });
  return { page, bridge, state: await page.evaluate(() => window.cell.connected) };
}

before(async () => {
  token = printToken();
  allowedSite = await serveSite();
  refusedSite = await serveSite();
  otherSite = await serveSite();
  loopbackSite = await serveSite({ host: '127.0.0.1' });
  svc = await startService({
    name: 'bridge', cardText: sampleCard('resident.ini'), origins: [allowedSite.origin, loopbackSite.origin],
  });
  browser = await chromium.launch({
    executablePath: chromiumPath, headless: true,
    args: chromiumArgs({ publicPorts: [allowedSite.port, refusedSite.port, otherSite.port] }),
  });
});

after(async () => {
  await browser?.close();
  if (svc) assert.equal(await stopService(svc, token), 0);
  for (const site of [allowedSite, refusedSite, otherSite, loopbackSite]) site?.server.close();
});

test('an allowed plain-HTTP public page reads cards and receives events through the bridge', async () => {
  const context = await browser.newContext();
  try {
    const resident = await cardOnReader('resident');
    const { page, bridge, state } = await openThroughBridge(context, allowedSite);
    assert.deepEqual(state, { name: 'ready', via: 'bridge', port: svc.port });
    // The window says whom it serves and how the reader is.
    assert.equal(await bridge.locator('#site').textContent(), allowedSite.origin);
    await bridge.locator('#reader', { hasText: '已连接' }).waitFor();

    await page.click('#read');
    await page.waitForFunction(() => window.cell.read);
    const read = await page.evaluate(() => window.cell.read);
    assert.equal(read.card.id_number, resident.card.id_number);
    assert.equal(read.photo, resident.photo);

    await page.evaluate(() => window.startWatch());
    await page.waitForFunction(() => window.cell.events.some((e) => e.type === 'card'), null, { timeout: 20000 });
    svc.place(EMPTY_READER);
    await page.waitForFunction(() => window.cell.events.some((e) => e.type === 'removed'), null, { timeout: 20000 });
    svc.place(sampleCard('foreign.ini'));
    const foreign = await cardOnReader('foreign');
    const event = await page.waitForFunction(
      () => window.cell.events.find((e) => e.type === 'card' && e.card.kind === 'foreign'), null, { timeout: 20000 });
    const placed = await event.jsonValue();
    assert.equal(placed.card.card_number, foreign.card.card_number);
    assert.equal(placed.photo, foreign.photo);
    assert.notEqual(placed.photo, resident.photo);
    await bridge.screenshot({ path: path.join(workDir(), 'bridge_window.png') });
    assert.match(svc.log, new RegExp(`GET /v1/events 101 origin=${allowedSite.origin.replaceAll('.', '\\.')} \\(bridge\\)`));

    // The opener goes: so does the bridge.
    await page.close();
    await bridge.waitForEvent('close', { timeout: 5000 });
  } finally {
    svc.place(sampleCard('resident.ini'));
    await context.close();
  }
});

test('a page not on the allowed list is told so and gets nothing else', async () => {
  const context = await browser.newContext();
  try {
    const { page, bridge, state } = await openThroughBridge(context, refusedSite);
    assert.deepEqual(state, { name: 'not_allowed', via: 'bridge', port: svc.port });
    await bridge.locator('#site', { hasText: 'not on the service\'s allowed list' }).waitFor();
    await bridge.screenshot({ path: path.join(workDir(), 'bridge_refused.png') });
    // Asking the window by hand gets nothing either: neither a read nor events.
    const got = await page.evaluate(async (port) => {
      const win = window.open('', 'idcard-bridge');
      const seen = [];
      addEventListener('message', (e) => seen.push(e.data));
      for (const type of ['hello', 'read', 'watch', 'status'])
        win.postMessage({ idcard: 'page', type, id: 99 }, `http://127.0.0.1:${port}`);
      await new Promise((resolve) => setTimeout(resolve, 2000));
      return seen;
    }, svc.port);
    assert.deepEqual(got, []);
    const refused = refusedSite.origin.replaceAll('.', '\\.');
    assert.match(svc.log, new RegExp(`GET /v1/status 403 origin=${refused} \\(bridge\\)`));
    assert.doesNotMatch(svc.log, new RegExp(`(POST /v1/read|GET /v1/events) \\d+ origin=${refused}`));
  } finally {
    await context.close();
  }
});

test('a window that is not the opener, and a page the opener went on to, get nothing', async () => {
  const context = await browser.newContext();
  try {
    const { page, bridge, state } = await openThroughBridge(context, allowedSite);
    assert.equal(state.name, 'ready');
    // Another window of the same site, which reaches the bridge through
    // the opener's own reference to it: the bridge does nothing it asks.
    const [other] = await Promise.all([
      context.waitForEvent('page'),
      page.evaluate((url) => (window.other = window.open(url, 'other')), `${allowedSite.origin}/listen.html`),
    ]);
    await other.waitForLoadState();
    const bridgeCalls = () => svc.log.split('\n').filter((l) => /(POST \/v1\/read|GET \/v1\/events) .*\(bridge\)/.test(l)).length;
    const callsBefore = bridgeCalls();
    await other.evaluate((port) => {
      const bridge = window.opener.service.link.win;
      for (const type of ['hello', 'read', 'watch', 'status', 'bye'])
        bridge.postMessage({ idcard: 'page', type, id: 7 }, `http://127.0.0.1:${port}`);
    }, svc.port);
    await sleep(1500);
    assert.equal(bridge.isClosed(), false, "the other window's goodbye closed the bridge");
    assert.equal(bridgeCalls(), callsBefore, "the bridge called the service for the other window");

    // The opener, watching through the bridge, stops talking to it without
    // saying goodbye and goes on to another site: the bridge's events go
    // nowhere, since it answers its opener's origin alone.
    await page.evaluate(() => window.startWatch());
    await page.waitForFunction(() => window.cell.events.some((e) => e.type === 'card'), null, { timeout: 20000 });
    await page.evaluate(() => window.service.link.detach());
    await page.goto(`${otherSite.origin}/listen.html`);
    svc.place(EMPTY_READER);
    await sleep(1500);
    svc.place(sampleCard('foreign.ini'));
    await cardOnReader('foreign');
    await sleep(2000);
    assert.deepEqual(await other.evaluate(() => window.got), []);
    assert.deepEqual(await page.evaluate(() => window.got), []);
    assert.equal(bridge.isClosed(), false);
    // Its opener closed without a goodbye: the bridge sees it and goes.
    await page.close();
    await bridge.waitForEvent('close', { timeout: 5000 });
  } finally {
    svc.place(sampleCard('resident.ini'));
    await context.close();
  }
});

test('the bridge in an iframe gets nothing, even on a page allowed and never gated', async () => {
  const context = await browser.newContext();
  try {
    const page = await context.newPage();
    await page.goto(`${loopbackSite.origin}/listen.html`);
    const seen = await page.evaluate(async (port) => {
      const frame = document.createElement('iframe');
      frame.src = `http://127.0.0.1:${port}/bridge`;
      document.body.append(frame);
      await new Promise((resolve) => setTimeout(resolve, 1500));
      frame.contentWindow.postMessage({ idcard: 'page', type: 'hello' }, `http://127.0.0.1:${port}`);
      await new Promise((resolve) => setTimeout(resolve, 1500));
      return window.got;
    }, svc.port);
    assert.deepEqual(seen, []);
    const frame = page.frames().find((f) => f !== page.mainFrame());
    assert.ok(frame, 'no iframe');
    // Chromium shows its error page in the frame: the bridge never ran there.
    assert.doesNotMatch(frame.url(), /\/bridge$/);
  } finally {
    await context.close();
  }
});
