// two_users_test.mjs - two users' services on one machine, as on a
// terminal server or a shared front-desk PC where loopback is shared by
// every session: two Wine prefixes (two users' own token files and
// settings), two ports next to each other, each service allowing its own
// user's web system. In Debian's headless Chromium each user's page, with
// idcard.js looking at both ports, finds its own user's service and reads
// that user's card; the other service refuses it (under Wine no service can
// tell users apart, so the allowed origins do it here). A service that
// answers "other_user", as one does where the system names a connection's
// owner, is passed over for the next port (a stand-in for it in Node, on
// the port before them).
import assert from 'node:assert/strict';
import http from 'node:http';
import path from 'node:path';
import { after, before, test } from 'node:test';

import { freePortRange, otherUser, printToken, sampleCard, startService, stopService, workDir } from '../serve/harness.mjs';
import { chromiumArgs, findProgram, loadPlaywright, serveSite } from './browsers.mjs';

const { chromium } = loadPlaywright();
const chromiumPath = findProgram(['chromium', 'chromium-browser'], 'chromium');

let firstToken, secondToken, secondUser, first, second, browser, firstSite, secondSite, otherUserStandIn;

before(async () => {
  firstSite = await serveSite({ host: '127.0.0.1' });
  secondSite = await serveSite({ host: '127.0.0.1' });
  secondUser = otherUser(path.join(workDir(), 'second-user-prefix'));
  firstToken = printToken();
  secondToken = printToken(secondUser);
  // Three ports in a row: another user's service that says so (a stand-in
  // in Node), then the first user's, then the second user's.
  const base = await freePortRange(3);
  otherUserStandIn = http.createServer((req, res) => {
    res.writeHead(403, { 'Content-Type': 'application/json', 'Access-Control-Allow-Origin': req.headers.origin ?? '*' });
    res.end(JSON.stringify({ error: { code: 'other_user', message: 'this service answers programs of its own Windows user only' } }));
  });
  await new Promise((resolve) => otherUserStandIn.listen(base, '127.0.0.1', resolve));
  first = await startService({ name: 'first-user', cardText: sampleCard('resident.ini'), origins: [firstSite.origin], port: base + 1 });
  second = await startService({
    name: 'second-user', cardText: sampleCard('foreign.ini'), origins: [secondSite.origin], port: base + 2, user: secondUser,
  });
  browser = await chromium.launch({ executablePath: chromiumPath, headless: true, args: chromiumArgs({}) });
});

after(async () => {
  await browser?.close();
  if (first) assert.equal(await stopService(first, firstToken), 0);
  if (second) assert.equal(await stopService(second, secondToken), 0);
  otherUserStandIn?.close();
  for (const site of [firstSite, secondSite]) site?.server.close();
  // The second prefix's wineserver, which this test started.
  secondUser?.stop();
});

// The example page of `site`, looking at `ports` ports from `port`: its
// state, and the name of the card it shows once one is placed.
async function pageOf(site, port, ports) {
  const page = await browser.newPage();
  await page.goto(`${site.origin}/index.html?port=${port}&ports=${ports}`);
  await page.locator('#state[data-state="ready"]').waitFor({ timeout: 20000 });
  const shown = await page.locator('dd[data-key="kind"]').textContent({ timeout: 20000 });
  const link = await page.locator('#link').textContent();
  await page.close();
  return { shown, link };
}

test("each user's page finds its own user's service", async () => {
  assert.notEqual(firstToken, secondToken, 'the two prefixes share a token file');
  const base = first.port - 1;
  for (const [who, site, service, kind] of [['first', firstSite, first, 'resident'], ['second', secondSite, second, 'foreign']]) {
    // From the first user's port, as a page that knows its range would.
    assert.deepEqual(await pageOf(site, first.port, 2), { shown: kind, link: `idcard serve 127.0.0.1:${service.port}` }, who);
    // From another user's service that says so: passed over.
    assert.deepEqual(await pageOf(site, base, 3), { shown: kind, link: `idcard serve 127.0.0.1:${service.port}` }, who);
  }
  // The first user's service refused the second user's page, and served it nothing.
  const secondOrigin = secondSite.origin.replaceAll('.', '\\.');
  assert.match(first.log, new RegExp(`GET /v1/status 403 origin=${secondOrigin}`));
  assert.doesNotMatch(first.log, new RegExp(`(POST /v1/read|GET /v1/events) \\d+ origin=${secondOrigin}`));
});
