// serve_other_user_test.mjs - "idcard serve" under Wine refuses programs of
// another user: a client run as user nobody (setpriv) gets 403 other_user
// for whatever it sends, with the token or an allowed Origin, at once even
// when it sends nothing; the same requests from this user are served;
// /v1/status says the check is on. Runs as root (setpriv needs it); skipped
// (exit 77) where a client cannot be run as another user.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { after, before, test } from 'node:test';

import { printToken, request, sampleCard, startService, stopService } from './harness.mjs';

const NOBODY = 65534;
const here = path.dirname(fileURLToPath(import.meta.url));
const client = path.join(here, 'other_user_client.mjs');
const asNobody = ['setpriv', `--reuid=${NOBODY}`, `--regid=${NOBODY}`, '--clear-groups', process.execPath];

const probe = spawnSync(asNobody[0], [...asNobody.slice(1), '-e', 'process.stdout.write(String(process.getuid()))'], { encoding: 'utf8' });
if (probe.status !== 0 || probe.stdout !== String(NOBODY)) {
  console.log(`SKIPPED: cannot run a client as user ${NOBODY} here (setpriv: ${probe.stderr || probe.error}); run the suite as root`);
  process.exit(77);
}

const ALLOWED = 'http://127.0.0.1:1';
let token, svc;

before(async () => {
  token = printToken();
  svc = await startService({ name: 'other-user', cardText: sampleCard('resident.ini'), origins: [ALLOWED] });
});

after(async () => {
  if (svc) assert.equal(await stopService(svc, token), 0);
  assert.doesNotMatch(svc.log, /林晓燕|330106198806140026/);
});

function runClient(prefix, ...args) {
  const run = spawnSync(prefix[0], [...prefix.slice(1), client, String(svc.port), token, ALLOWED, ...args], { encoding: 'utf8', timeout: 120000 });
  assert.equal(run.status, 0, run.stderr);
  return JSON.parse(run.stdout);
}

test('a program of another user is refused whatever it sends; this user is served', async () => {
  const status = await request(svc.port, { token });
  assert.equal(status.json.peer_user_check, true);
  assert.match(svc.log, /peer-user check on/);

  const other = runClient(asNobody);
  assert.equal(other.uid, NOBODY);
  for (const [name, { answer, ms }] of Object.entries(other.results)) {
    assert.match(answer, /^HTTP\/1\.1 403 /, `${name}: ${answer}`);
    assert.match(answer, /"other_user"/, name);
    assert.doesNotMatch(answer, /林晓燕|"card"/, name);
    // Refused at once, not after the service's wait for a whole request.
    assert.ok(ms < 1500, `${name}: answered after ${ms} ms`);
  }
  assert.equal((await request(svc.port, { token })).status, 200, 'the stop of another user was refused');

  const own = runClient([process.execPath], '--no-stop');
  const expected = {
    'status with the token': 200,
    'read with the token': 200,
    'read from an allowed origin': 200,
    'preflight from an allowed origin': 204,
    'events from an allowed origin': 101,
    'headers too large': 431,
    'junk': 400,
  };
  for (const [name, code] of Object.entries(expected))
    assert.match(own.results[name].answer, new RegExp(`^HTTP/1\\.1 ${code} `), `this user, ${name}`);
  assert.match(svc.log, /403 origin=.* \(other_user\)/);
  console.log(`another user: ${Object.keys(other.results).length} kinds of request, each 403 other_user within ${Math.max(...Object.values(other.results).map((r) => r.ms))} ms`);
});
