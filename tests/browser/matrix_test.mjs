// matrix_test.mjs - idcard.js in Debian's headless Chromium, on the pages web
// systems really are: served over HTTPS or HTTP from the internet or an
// intranet (app.test made public or intranet by Chromium's address-space
// override), from this machine (loopback) and from a file; with the loopback
// permission granted, denied or not asked (and for HTTPS from the internet,
// granted by the managed policy file that idcard browsers writes); against a service that allows the page's
// origin, one that does not, and none. For each cell: the state idcard.js
// reports when the page loads and after a click on Connect (which may bring
// up the prompt, which headless Chromium refuses at once, or open the bridge
// window), then a read and the watch's first event: where the cell ends
// ready, both give the card on the reader with its own photo; elsewhere
// neither gives any card. No cell may take more than a minute. The table of
// expected results is the one the guide shows; the test checks that the
// guide's table is this one. The service runs under Wine with the simulated
// reader; a report of every cell goes to WORK_DIR/matrix.md.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, test } from 'node:test';

import { freePortRange, openEvents, printToken, request, sampleCard, startService, stopService, workDir } from '../serve/harness.mjs';
import {
  browserPolicies, chromiumArgs, filePage, findProgram, loadPlaywright, makeCertificate, serveSite, setLoopbackPermission, within,
  writeChromiumPolicy,
} from './browsers.mjs';

const { chromium } = loadPlaywright();
const chromiumPath = findProgram(['chromium', 'chromium-browser'], 'chromium');

// The pages, as web systems serve them.
const PAGES = [
  { name: 'HTTPS public', tls: true, space: 'public' },
  { name: 'HTTP public', tls: false, space: 'public' },
  { name: 'HTTP intranet', tls: false, space: 'local' },
  { name: 'HTTPS intranet', tls: true, space: 'local' },
  { name: 'loopback', tls: false, host: '127.0.0.1' },
  { name: 'file://', file: true },
];
const SERVICES = ['allowed', 'not allowed', 'stopped'];

// What idcard.js reports: the state when the page has loaded, then after a
// click on Connect; "(bridge)" where it goes, or would go, through the
// bridge window. A permission Chromium cannot give a page (a plain-HTTP
// one: not a secure context) leaves it as not asked.
const EXPECTED = [
  ['HTTPS public', 'granted', 'ready → ready', 'not_allowed → not_allowed', 'not_running → not_running'],
  ['HTTPS public', 'granted by policy', 'ready → ready', 'not_allowed → not_allowed', 'not_running → not_running'],
  ['HTTPS public', 'denied', 'permission_denied (bridge) → ready (bridge)',
    'permission_denied (bridge) → not_allowed (bridge)', 'permission_denied (bridge) → not_running (bridge)'],
  ['HTTPS public', 'not asked', 'permission_needed → ready (bridge)', 'permission_needed → not_allowed (bridge)',
    'permission_needed → not_running (bridge)'],
  ...['granted', 'denied', 'not asked'].map((permission) => ['HTTP public', permission,
    'permission_needed (bridge) → ready (bridge)', 'permission_needed (bridge) → not_allowed (bridge)',
    'permission_needed (bridge) → not_running (bridge)']),
  ...['granted', 'denied', 'not asked'].map((permission) => ['HTTP intranet', permission, 'ready → ready',
    'not_allowed → not_allowed', 'permission_needed (bridge) → not_running (bridge)']),
  ['HTTPS intranet', 'granted', 'ready → ready', 'not_allowed → not_allowed', 'not_running → not_running'],
  ['HTTPS intranet', 'denied', 'ready → ready', 'not_allowed → not_allowed',
    'permission_denied (bridge) → not_running (bridge)'],
  ['HTTPS intranet', 'not asked', 'permission_needed → ready', 'permission_needed → not_allowed',
    'permission_needed → not_running'],
  ...['granted', 'denied', 'not asked'].flatMap((permission) => [
    ['loopback', permission, 'ready → ready', 'not_allowed → not_allowed', 'not_running → not_running'],
    ['file://', permission, 'ready → ready', 'not_allowed → not_allowed', 'not_running → not_running'],
  ]),
];

const shown = (state) => (state ? `${state.name}${state.via === 'bridge' ? ' (bridge)' : ''}` : 'none');

let token, allowed, refusing, stoppedPort, listener, reference;
let sites = {}, policySite = null;
const browsers = [];
const results = [];

before(async () => {
  token = printToken();
  const tls = makeCertificate(workDir());
  for (const page of PAGES.filter((p) => !p.file)) sites[page.name] = await serveSite({ tls: page.tls ? tls : null, host: page.host });
  policySite = await serveSite({ tls });
  const origins = [...Object.values(sites), policySite].map((s) => s.origin);
  allowed = await startService({ name: 'matrix-allowed', cardText: sampleCard('resident.ini'), origins: [...origins, 'null'] });
  refusing = await startService({ name: 'matrix-refusing', cardText: sampleCard('resident.ini'), origins: ['https://other.example'] });
  stoppedPort = await freePortRange(1);  // nothing listens there
  // One listener of the test's own keeps the watch running, so that every
  // page's watch is given the card on the reader as it subscribes.
  listener = await openEvents(allowed.port, { token });
  assert.equal((await listener.next()).type, 'subscribed');
  assert.equal((await listener.next()).type, 'card');
  reference = (await request(allowed.port, { method: 'POST', path: '/v1/read', token })).json;
  assert.equal(reference.card.name, '林晓燕');
});

after(async () => {
  for (const browser of browsers) await browser.close().catch(() => {});
  listener?.close();
  for (const svc of [allowed, refusing]) if (svc) assert.equal(await stopService(svc, token), 0);
  for (const site of [...Object.values(sites), policySite]) site?.server.close();
  fs.writeFileSync(path.join(workDir(), 'matrix.md'), results.map((r) => `| ${r.join(' | ')} |`).join('\n') + '\n');
});

let fileCell;  // the cell page as a file, made once: cells load it at the same time
function pageUrl(page, site, port) {
  const query = `?port=${port}&ports=1&bridgeTimeout=4000&promptTimeout=8000`;
  fileCell ??= filePage(workDir(), 'cell');
  return page.file ? fileCell + query : `${site.origin}/cell.html${query}`;
}

// One cell: {loaded, connected, read, events, permissionSet}. A step that
// does not end in time fails the cell with the step's name and what the
// page had reported by then.
async function runCell(browser, page, site, permission, service) {
  const port = { allowed: allowed.port, 'not allowed': refusing.port, stopped: stoppedPort }[service];
  const context = await browser.newContext();
  let tab, step = 'open';
  try {
    tab = await context.newPage();
    let permissionSet = null;
    if (permission === 'granted' || permission === 'denied') {
      await tab.goto('about:blank');
      permissionSet = await setLoopbackPermission(browser, context, tab, page.file ? 'file://' : site.origin, permission);
    }
    await tab.goto(pageUrl(page, site, port));
    step = 'load';
    await tab.waitForFunction(() => window.cell && window.cell.loaded, null, { timeout: 20000 });
    step = 'connect';
    await tab.click('#connect');
    await tab.waitForFunction(() => window.cell.connected, null, { timeout: 40000 });
    step = 'read';
    await tab.evaluate(() => window.startWatch());
    await tab.click('#read');
    await tab.waitForFunction(() => window.cell.read, null, { timeout: 20000 });
    step = 'event';
    const ready = await tab.evaluate(() => window.cell.connected.name === 'ready');
    if (ready) await tab.waitForFunction(() => window.cell.events.some((e) => e.type === 'card'), null, { timeout: 20000 });
    else await tab.waitForTimeout(1000);  // time for an event that must not come
    return { ...(await tab.evaluate(() => window.cell)), permissionSet };
  } catch (error) {
    const seen = await tab?.evaluate(() => window.cell && JSON.stringify({ ...window.cell, events: window.cell.events.length }))
      .catch(() => null);
    throw new Error(`${step}: ${error.message.split('\n')[0]}; the page had ${seen}`);
  } finally {
    await context.close();
  }
}

// Runs `cells` a few at a time; each must end within a minute.
async function runAll(browser, cells) {
  const queue = [...cells];
  const runner = async () => {
    for (let cell; (cell = queue.shift());) {
      const { page, site, permission, service } = cell;
      const label = `${page.name} | ${permission} | ${service}`;
      try {
        cell.result = await within(60000, label, runCell(browser, page, site, permission, service));
      } catch (error) {
        cell.error = error.message;
      }
    }
  };
  await Promise.all(Array.from({ length: 4 }, runner));
}

function check(cells) {
  const failures = [];
  for (const cell of cells) {
    const { page, permission, service } = cell;
    const label = `${page.name} | ${permission} | ${service}`;
    const row = EXPECTED.find((r) => r[0] === page.name && r[1] === permission);
    const expected = row[2 + SERVICES.indexOf(service)];
    if (cell.error) {
      failures.push(`${label}: ${cell.error}`);
      continue;
    }
    const { loaded, connected, read, events } = cell.result;
    const seen = `${shown(loaded)} → ${shown(connected)}`;
    cell.seen = seen;
    if (seen !== expected) failures.push(`${label}: ${seen}, expected ${expected}`);
    const cards = events.filter((e) => e.type === 'card');
    if (connected.name === 'ready') {
      // The card on the reader, with its own photo, from the read and the event.
      for (const [what, value] of [['read', read], ['event', cards[0]]]) {
        if (value?.card?.id_number !== reference.card.id_number || value.photo !== reference.photo)
          failures.push(`${label}: the ${what} gave ${JSON.stringify(value?.card ?? value)?.slice(0, 120)}`);
      }
    } else {
      if (read?.card || cards.length) failures.push(`${label}: a card reached a page that may not have one`);
      if (read?.error !== connected.name) failures.push(`${label}: the read failed as ${read?.error}, the state is ${connected.name}`);
    }
  }
  return failures;
}

test('every cell of the matrix reports its state, and reads where it may', async () => {
  const browser = await chromium.launch({
    executablePath: chromiumPath, headless: true,
    args: chromiumArgs({
      publicPorts: PAGES.filter((p) => p.space === 'public').map((p) => sites[p.name].port),
      localPorts: PAGES.filter((p) => p.space === 'local').map((p) => sites[p.name].port),
    }),
  });
  browsers.push(browser);
  const cells = [];
  for (const page of PAGES)
    for (const permission of ['granted', 'denied', 'not asked'])
      for (const service of SERVICES) cells.push({ page, site: sites[page.name], permission, service });
  await runAll(browser, cells);
  const failures = check(cells);
  for (const cell of cells)
    results.push([cell.page.name, cell.permission + (cell.result?.permissionSet === false ? ' (cannot be set)' : ''),
      cell.service, cell.seen ?? cell.error]);
  assert.deepEqual(failures, [], `${failures.length} cells differ:\n${failures.join('\n')}\n${allowed.log.slice(-2000)}`);
  // A permission Chromium cannot give: to pages that are not secure contexts.
  for (const cell of cells.filter((c) => c.permission !== 'not asked'))
    assert.equal(cell.result.permissionSet, !['HTTP public', 'HTTP intranet'].includes(cell.page.name), cell.page.name);
});

test('HTTPS public with the permission granted by a managed policy', async (t) => {
  // The file an administrator puts there, as idcard browsers writes it.
  const { chromium: policyText } = browserPolicies([policySite.origin], path.join(workDir(), 'policies'));
  assert.deepEqual(JSON.parse(policyText).LoopbackNetworkAllowedForUrls, [policySite.origin]);
  const policy = writeChromiumPolicy(policyText);
  if (policy.reason) return t.skip(policy.reason);
  try {
    const browser = await chromium.launch({
      executablePath: chromiumPath, headless: true, args: chromiumArgs({ publicPorts: [policySite.port] }),
    });
    browsers.push(browser);
    const page = PAGES[0];
    const cells = SERVICES.map((service) => ({ page, site: policySite, permission: 'granted by policy', service }));
    await runAll(browser, cells);
    const failures = check(cells);
    for (const cell of cells) results.push([page.name, cell.permission, cell.service, cell.seen ?? cell.error]);
    assert.deepEqual(failures, [], failures.join('\n'));
  } finally {
    policy.remove();
  }
});

test("the guide's table is this matrix", () => {
  const guide = fs.readFileSync(new URL('../../docs/integration.md', import.meta.url), 'utf8');
  const lines = guide.slice(guide.indexOf('## Web systems and browser permissions')).split('\n');
  const header = lines.findIndex((l) => l.startsWith('| page | permission |'));
  assert.ok(header > 0, "no matrix table in the guide's section");
  const rows = [];
  for (let i = header + 2; i < lines.length && lines[i].startsWith('|'); ++i)
    rows.push(lines[i].slice(2, -2).split(' | ').map((c) => c.replaceAll('`', '')));
  assert.deepEqual(rows, EXPECTED);
});
