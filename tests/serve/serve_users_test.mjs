// serve_users_test.mjs - "idcard serve" for several users of one machine, and
// its settings file. Two Windows users are two Wine prefixes of the test's
// own (each its own %LOCALAPPDATA%: token, port file, settings.ini), their
// services on one loopback. Each takes the first port of its range that no
// other user's service or other program holds, and says which in its log,
// /v1/status and its port file; a second service of one user does not
// start. settings.ini gives the first port and the allowed origins, and a
// change of the origins applies without a restart. The range starts at a
// free port found at random, never 17600, since other suites run beside this
// one.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';

import {
  EMPTY_READER, eventually, freePortRange, holdPort, otherUser, printToken, request, runIdcard, serveToEnd, startService,
  stopService, workDir,
} from './harness.mjs';
import net from 'node:net';

const EXIT_PORT_IN_USE = 10;
let base;     // the first port of the range under test
let alice, bob;
const tokens = {};
const running = [];

function writeSettings(user, text) {
  fs.mkdirSync(user.dataDir, { recursive: true });
  const file = path.join(user.dataDir, 'settings.ini');
  fs.writeFileSync(file + '.next', text);
  fs.renameSync(file + '.next', file);
}
const portFile = (user) => path.join(user.dataDir, 'idcard-serve.port');
const readPortFile = (user) => (fs.existsSync(portFile(user)) ? fs.readFileSync(portFile(user), 'utf8') : null);

// The service's log lines come after the line that says where it listens.
const logShows = (service, pattern) => eventually(() => pattern.test(service.log), `the log line ${pattern}`);

async function start(user, name, extra = {}) {
  const service = await startService({ name, cardText: EMPTY_READER, port: null, user, ...extra });
  running.push([service, user]);
  return service;
}
async function stop(service, user) {
  const code = await stopService(service, tokens[user.prefix]);
  running.splice(running.findIndex(([s]) => s === service), 1);
  return code;
}

before(async () => {
  alice = otherUser(path.join(workDir(), 'alice'));
  bob = otherUser(path.join(workDir(), 'bob'));
  for (const user of [alice, bob]) {
    fs.rmSync(portFile(user), { force: true });
    tokens[user.prefix] = printToken(user);
  }
  base = await freePortRange(10);
});

after(async () => {
  for (const [service, user] of running.splice(0)) await stopService(service, tokens[user.prefix]);
  alice?.stop();
  bob?.stop();
});

describe('several users on one machine', () => {
  test("each user's service takes the first free port of the range, and says which", async () => {
    for (const user of [alice, bob]) writeSettings(user, `[serve]\r\nport=${base}\r\n`);
    const first = await start(alice, 'alice1');
    assert.equal(first.port, base);
    assert.equal(readPortFile(alice), `${base}\n`);
    assert.equal((await request(first.port, { token: tokens[alice.prefix] })).json.service.port, base);

    const second = await start(bob, 'bob1');
    assert.equal(second.port, base + 1, second.log);
    await logShows(second, new RegExp(`port ${base} is held by another user's idcard serve; trying ${base + 1}`));
    assert.equal(readPortFile(bob), `${base + 1}\n`);
    assert.equal(readPortFile(alice), `${base}\n`);
    assert.equal((await request(second.port, { token: tokens[bob.prefix] })).json.service.port, base + 1);
    // Two users, two tokens: neither opens the other's service.
    assert.notEqual(tokens[alice.prefix], tokens[bob.prefix]);
    assert.equal((await request(second.port, { token: tokens[alice.prefix] })).json.error.code, 'bad_token');
    assert.equal((await request(first.port, { token: tokens[bob.prefix] })).json.error.code, 'bad_token');

    // A second service of the same user does not start beside the first.
    const again = await serveToEnd([], { name: 'alice2', user: alice });
    assert.equal(again.status, EXIT_PORT_IN_USE, again.stderr);
    assert.match(again.stderr, new RegExp(`already runs for this user on port ${base} `));
    assert.equal(again.stdout, '');

    // Stopped, each removes its own port file.
    assert.equal(await stop(second, bob), 0);
    assert.equal(readPortFile(bob), null);
    assert.equal(readPortFile(alice), `${base}\n`);
    assert.equal(await stop(first, alice), 0);
    assert.equal(readPortFile(alice), null);
  });

  test('another program on a port is passed over; with every port of the range taken the service does not start', async () => {
    writeSettings(alice, `[serve]\r\nport=${base}\r\n`);
    const web = await holdPort(base, 'HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\n{}');
    const silent = await holdPort(base + 1);
    try {
      const service = await start(alice, 'alice-past-others');
      assert.equal(service.port, base + 2, service.log);
      await logShows(service, new RegExp(`port ${base} is held by another program; trying ${base + 1}`));
      await logShows(service, new RegExp(`port ${base + 1} is held by another program; trying ${base + 2}`));
      assert.equal(await stop(service, alice), 0);
    } finally {
      await web?.close();
      await silent?.close();
    }

    const holders = [];
    for (let port = base; port < base + 10; ++port) holders.push(await holdPort(port));
    try {
      const run = await serveToEnd([], { name: 'alice-all-taken', user: alice });
      assert.equal(run.status, EXIT_PORT_IN_USE, run.stderr);
      assert.match(run.stderr, new RegExp(`ports ${base} to ${base + 9} are all in use`));
      assert.equal(readPortFile(alice), null);
    } finally {
      for (const holder of holders) await holder?.close();
    }
  });

  test('--port is that port only; a port file another service wrote since is left alone', async () => {
    writeSettings(alice, `[serve]\r\nport=${base}\r\n`);
    const holder = await holdPort(base + 3);
    try {
      const run = await serveToEnd(['--port', String(base + 3)], { name: 'alice-explicit', user: alice });
      assert.equal(run.status, EXIT_PORT_IN_USE, run.stderr);
      assert.match(run.stderr, new RegExp(`port ${base + 3} is already in use`));
    } finally {
      await holder.close();
    }
    const service = await start(alice, 'alice-explicit-free', { port: base + 4 });
    assert.equal(service.port, base + 4);
    assert.equal(readPortFile(alice), `${base + 4}\n`);
    fs.writeFileSync(portFile(alice), `${base + 7}\n`);
    assert.equal(await stop(service, alice), 0);
    assert.equal(readPortFile(alice), `${base + 7}\n`);
    fs.rmSync(portFile(alice));
  });
});

describe('settings.ini', () => {
  const one = 'https://one.example';
  const two = 'https://two.example:8443';
  const statusFrom = (service, origin) => request(service.port, { origin });

  test('its allowed origins apply at start and, changed, without a restart; bad entries are named and left out', async () => {
    writeSettings(alice, `; the desk's settings\r\n[other]\r\nport=1\r\n[serve]\r\nport=${base}\r\nallow_origins=${one} null\r\n`);
    const service = await start(alice, 'alice-settings');
    assert.equal(service.port, base);
    assert.equal((await statusFrom(service, one)).status, 200);
    assert.equal((await statusFrom(service, 'null')).status, 200);
    assert.equal((await statusFrom(service, two)).status, 403);
    await logShows(service, /allowed origin null\n.*warning: the allowed origin "null"/);

    // Changed while it runs: the next requests see the new list.
    const began = Date.now();
    writeSettings(alice, `[serve]\r\nport=${base}\r\nallow_origins=${two} * ftp:/x\r\n`);
    await eventually(async () => (await statusFrom(service, two)).status === 200, 'the new origin allowed', 100);
    const took = Date.now() - began;
    assert.equal((await statusFrom(service, one)).status, 403);
    assert.equal((await statusFrom(service, 'null')).status, 403);
    assert.match(service.log, /settings\.ini changed; allowed origins now: 1/);
    assert.match(service.log, /settings\.ini: \[serve\] allow_origins: "\*" is never allowed/);
    assert.match(service.log, /settings\.ini: \[serve\] allow_origins: ftp:\/x is not an origin such as https:/);
    console.log(`settings.ini change applied ${took} ms after the file was written`);

    // A new port is taken at the next start only; a broken value is named.
    writeSettings(alice, `[serve]\r\nport=${base + 5}\r\nallow_origins=${two}\r\nlogon_start=maybe\r\n`);
    await eventually(() => /settings\.ini names port \d+, taken at the next start/.test(service.log), 'the port note');
    assert.match(service.log, /logon_start=maybe is neither 1 nor 0/);
    assert.equal((await statusFrom(service, two)).status, 200);

    // The file removed: no origin from it any more.
    fs.rmSync(path.join(alice.dataDir, 'settings.ini'));
    await eventually(async () => (await statusFrom(service, two)).status === 403, 'the origin gone with the file', 100);
    assert.equal(await stop(service, alice), 0);
  });

  test('--allow-origin and --port win over the file', async () => {
    writeSettings(alice, `[serve]\r\nport=${base}\r\nallow_origins=${one}\r\n`);
    const service = await start(alice, 'alice-command-line', { port: base + 6, origins: [two] });
    assert.equal(service.port, base + 6);
    await logShows(service, /--allow-origin given: allow_origins of settings\.ini is not used/);
    assert.equal((await statusFrom(service, two)).status, 200);
    assert.equal((await statusFrom(service, one)).status, 403);
    writeSettings(alice, `[serve]\r\nport=${base}\r\nallow_origins=${one} https://three.example\r\n`);
    await new Promise((resolve) => setTimeout(resolve, 1500));
    assert.equal((await statusFrom(service, one)).status, 403);
    assert.equal(await stop(service, alice), 0);
  });
});

// "idcard stop" (the installer's) asks this user's service to stop with the
// user's token: only on the port of the user's own port file, never on the
// other ports of the documented range, where another user's service or any
// other program may listen.
describe('idcard stop', () => {
  const DOCUMENTED_RANGE = 17600;

  // Listens on the first free port of the documented range (not one of the
  // test's own: that range is what "idcard stop" must leave alone) and keeps
  // what every connection sends.
  async function listenInTheDocumentedRange() {
    for (let port = DOCUMENTED_RANGE; port < DOCUMENTED_RANGE + 10; ++port) {
      const received = [];
      const server = net.createServer((socket) => {
        const bytes = [];
        received.push(bytes);
        socket.on('data', (chunk) => bytes.push(chunk));
        socket.on('error', () => {});
        setTimeout(() => socket.destroy(), 2000);
      });
      const listening = await new Promise((resolve) => {
        server.once('error', () => resolve(false));
        server.listen(port, '127.0.0.1', () => resolve(true));
      });
      if (listening) {
        return { port, received: () => received.map((bytes) => Buffer.concat(bytes).toString('latin1')),
          close: () => new Promise((resolve) => server.close(resolve)) };
      }
    }
    return null;
  }

  test("the token goes only to the port of the user's port file", async (t) => {
    const other = await listenInTheDocumentedRange();
    if (!other) {
      t.skip('every port of 17600-17609 is taken on this machine');
      return;
    }
    try {
      const token = tokens[alice.prefix];
      // No port file: no service of the user listens, nothing is sent.
      fs.rmSync(portFile(alice), { force: true });
      const idle = await runIdcard(['stop'], alice);
      const sentTo = () => assert.deepEqual(other.received(), [], `port ${other.port} of another program was connected to`);
      assert.equal(other.received().filter((text) => text.includes(token)).length, 0,
        `port ${other.port} of another program was sent the token`);
      sentTo();
      assert.equal(idle.status, 0, idle.stderr);
      assert.match(idle.stderr, /no service of this user is listening \(no port file /);

      // Alice's service running beside Bob's: hers stops, his goes on.
      writeSettings(alice, `[serve]\r\nport=${base}\r\n`);
      writeSettings(bob, `[serve]\r\nport=${base}\r\n`);
      const hers = await start(alice, 'alice-to-stop');
      const his = await start(bob, 'bob-stays');
      assert.equal(readPortFile(alice), `${hers.port}\n`);
      const stopped = await runIdcard(['stop'], alice);
      assert.equal(stopped.status, 0, stopped.stderr);
      assert.match(stopped.stderr, new RegExp(`the service on port ${hers.port} stops`));
      assert.equal(await hers.exited, 0);
      running.splice(running.findIndex(([s]) => s === hers), 1);
      assert.equal(readPortFile(alice), null);
      assert.equal((await request(his.port, { token: tokens[bob.prefix] })).status, 200);

      // Stopped already: again nothing is sent.
      const again = await runIdcard(['stop'], alice);
      assert.match(again.stderr, /no service of this user is listening/);

      sentTo();
      assert.equal(await stop(his, bob), 0);
    } finally {
      await other.close();
    }
  });
});
