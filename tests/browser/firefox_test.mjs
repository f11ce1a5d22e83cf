// firefox_test.mjs - idcard.js in Debian's Firefox ESR, headless, on an
// HTTPS page of a site on the internet (app.test, made public by Firefox's
// address-space pref): without a policy the page waits for a click and the
// browser's prompt (which nobody answers here, so it runs out), and once
// the user allowed it (WebDriver BiDi stands in) it reads; with the
// LocalNetworkAccess.SkipDomains policy (the policies.json idcard browsers
// writes) the click goes through with no
// prompt, and the page reads the card and receives its event, with its own
// photo, from a service that allows it; a service that does not allow it
// and none are told apart. Firefox runs from a folder of the test's own
// (its policies.json there), driven by WebDriver BiDi (firefox.mjs). The
// service runs under Wine with the simulated reader.
import assert from 'node:assert/strict';
import path from 'node:path';
import { after, before, test } from 'node:test';

import { freePortRange, openEvents, printToken, request, sampleCard, startService, stopService, workDir } from '../serve/harness.mjs';
import { SITE, browserPolicies, findProgram, makeCertificate, serveSite, within } from './browsers.mjs';
import { Firefox } from './firefox.mjs';

const installed = findProgram(['firefox-esr', 'firefox'], 'firefox-esr');

let token, allowed, refusing, stoppedPort, site, listener, reference;
const running = [];

before(async () => {
  token = printToken();
  site = await serveSite({ tls: makeCertificate(workDir()) });
  allowed = await startService({ name: 'firefox-allowed', cardText: sampleCard('resident.ini'), origins: [site.origin] });
  refusing = await startService({ name: 'firefox-refusing', cardText: sampleCard('resident.ini'), origins: ['https://other.example'] });
  stoppedPort = await freePortRange(1);  // nothing listens there
  listener = await openEvents(allowed.port, { token });
  assert.equal((await listener.next()).type, 'subscribed');
  assert.equal((await listener.next()).type, 'card');
  reference = (await request(allowed.port, { method: 'POST', path: '/v1/read', token })).json;
  assert.equal(reference.card.name, '林晓燕');
});

after(async () => {
  for (const firefox of running) await firefox.close();
  listener?.close();
  for (const svc of [allowed, refusing]) if (svc) assert.equal(await stopService(svc, token), 0);
  site?.server.close();
});

async function launch(name, policies) {
  const firefox = await Firefox.launch({
    installed, dir: path.join(workDir(), name), policies,
    prefs: {
      'network.lna.address_space.public.override': `127.0.0.1:${site.port}`,
      // An unanswered prompt gives up after 3 s rather than 5 minutes.
      'network.lna.prompt.timeout': 3000,
    },
  });
  running.push(firefox);
  return firefox;
}

// The cell page against the service on `port`: the state at load, after a
// click on Connect and after a click on Read, and the watch's events.
async function runCell(firefox, port) {
  const tab = await firefox.newTab();
  try {
    await firefox.navigate(tab, `${site.origin}/cell.html?port=${port}&ports=1&promptTimeout=8000&bridgeTimeout=4000`);
    const loaded = await firefox.waitFor(tab, 'window.cell && window.cell.loaded');
    await firefox.click(tab, '#connect');
    const connected = await firefox.waitFor(tab, 'window.cell.connected', 30000);
    await firefox.evaluate(tab, 'window.startWatch()');
    await firefox.click(tab, '#read');
    const read = await firefox.waitFor(tab, 'window.cell.read', 20000);
    const event = connected.name === 'ready'
      ? await firefox.waitFor(tab, "window.cell.events.find((e) => e.type === 'card')", 20000)
      : await new Promise((resolve) => setTimeout(resolve, 1000)).then(() =>
        firefox.evaluate(tab, "window.cell.events.find((e) => e.type === 'card') || null"));
    return { loaded: loaded.name, connected: connected.name, via: connected.via, read, event };
  } finally {
    await firefox.closeTab(tab);
  }
}

test('HTTPS public without a policy: the prompt nobody answers gives no card; allowed, the card', async () => {
  const firefox = await launch('firefox-plain', null);
  const cell = await within(60000, 'not asked', runCell(firefox, allowed.port));
  assert.deepEqual([cell.loaded, cell.connected, cell.via], ['permission_needed', 'permission_needed', 'direct']);
  assert.equal(cell.read.card, undefined);
  assert.equal(cell.read.error, 'permission_needed');
  assert.equal(cell.event, null);
  assert.doesNotMatch(allowed.log, new RegExp(`origin=${site.origin.replaceAll('.', '\\.')}`));

  // The user's "Allow", as WebDriver BiDi gives it: the page reads at once.
  await firefox.send('permissions.setPermission', { descriptor: { name: 'loopback-network' }, state: 'granted', origin: site.origin });
  const granted = await within(60000, 'granted', runCell(firefox, allowed.port));
  assert.deepEqual([granted.loaded, granted.connected, granted.via], ['ready', 'ready', 'direct']);
  assert.equal(granted.read.card.id_number, reference.card.id_number);
  assert.equal(granted.read.photo, reference.photo);
  assert.equal(granted.event.photo, reference.photo);
});

test('HTTPS public with LocalNetworkAccess.SkipDomains: each service state, and the card where allowed', async () => {
  // policies.json as idcard browsers writes it for the site.
  const { firefox: policiesJson } = browserPolicies([site.origin], path.join(workDir(), 'policies'));
  const { policies } = JSON.parse(policiesJson);
  assert.deepEqual(policies.LocalNetworkAccess.SkipDomains, [SITE]);
  const firefox = await launch('firefox-skip', policies);
  const cases = [
    ['allowed', allowed.port, 'ready'],
    ['not allowed', refusing.port, 'not_allowed'],
    ['stopped', stoppedPort, 'not_running'],
  ];
  for (const [service, port, state] of cases) {
    const cell = await within(60000, service, runCell(firefox, port));
    // Firefox answers "prompt" even where the policy lets the page through:
    // the first call waits for a click.
    assert.deepEqual([cell.loaded, cell.connected, cell.via], ['permission_needed', state, 'direct'], service);
    if (state === 'ready') {
      assert.equal(cell.read.card.id_number, reference.card.id_number);
      assert.equal(cell.read.photo, reference.photo);
      assert.equal(cell.event.card.id_number, reference.card.id_number);
      assert.equal(cell.event.photo, reference.photo);
    } else {
      assert.deepEqual([cell.read.card, cell.read.error, cell.event], [undefined, state, null], service);
    }
  }
});
