// serve_busy_table_test.mjs - "idcard serve" on a machine whose connection
// table is long: 15,000 connections in TIME_WAIT (made here, closed by their
// server first, so that they hold no client port) are in the table the
// peer-user check reads. The service starts and answers its first request
// in a few seconds at most (it took 27 s when its start-up check asked
// Wine for the whole table with process ids), and a request costs the check
// one read of the table. The times are printed.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import net from 'node:net';
import { test } from 'node:test';

import { printToken, request, sampleCard, startService, stopService } from './harness.mjs';

const ROWS = 15000;

function timeWaitRows() {
  let count = 0;
  for (const table of ['/proc/net/tcp', '/proc/net/tcp6']) {
    if (!fs.existsSync(table)) continue;
    for (const line of fs.readFileSync(table, 'utf8').split('\n').slice(1))
      if (line.trim().split(/\s+/)[3] === '06') ++count;
  }
  return count;
}

// `count` connections to servers that close each at once: their server
// ends stay in TIME_WAIT for a minute. Eight servers, so that a client port
// the system hands out again (it may reuse one whose row is in TIME_WAIT on
// loopback) still makes a row of its own, mostly.
async function makeTimeWait(count) {
  const servers = await Promise.all(Array.from({ length: 8 }, async () => {
    const server = net.createServer((socket) => socket.end());
    await new Promise((resolve) => server.listen(0, '127.0.0.2', resolve));
    return server;
  }));
  let made = 0;
  const one = (port) =>
    new Promise((resolve) => {
      const socket = net.connect(port, '127.0.0.2');
      socket.on('end', () => socket.end());
      socket.on('close', resolve);
      socket.on('error', resolve);
    });
  const worker = async () => {
    while (made < count) await one(servers[made++ % servers.length].address().port);
  };
  await Promise.all(Array.from({ length: 200 }, worker));
  await Promise.all(servers.map((server) => new Promise((resolve) => server.close(resolve))));
}

test('with 15,000 TIME_WAIT rows the service starts and answers in seconds', async () => {
  const token = printToken();
  const made = Date.now();
  await makeTimeWait(ROWS);
  for (let more = 0; more < 5 && timeWaitRows() < ROWS; ++more) await makeTimeWait(ROWS - timeWaitRows() + 500);
  const rows = timeWaitRows();
  console.log(`${rows} TIME_WAIT rows in the table (made in ${Date.now() - made} ms)`);
  assert.ok(rows >= ROWS, `only ${rows} TIME_WAIT rows`);

  const began = Date.now();
  const svc = await startService({ name: 'busy-table', cardText: sampleCard('resident.ini') });
  const listening = Date.now() - began;
  const first = await request(svc.port, { token });
  const answered = Date.now() - began;
  assert.equal(first.status, 200);
  assert.equal(first.json.peer_user_check, true);
  const times = [];
  for (let i = 0; i < 20; ++i) {
    const at = Date.now();
    assert.equal((await request(svc.port, { token })).status, 200);
    times.push(Date.now() - at);
  }
  times.sort((a, b) => a - b);
  console.log(`with ${rows} TIME_WAIT rows: listening after ${listening} ms, first answer after ${answered} ms; ` +
    `a request ${times[0]} to ${times[19]} ms (median ${times[10]})`);
  assert.equal(await stopService(svc, token), 0);
  assert.ok(answered < 5000, `the first answer came ${answered} ms after the start`);
});
