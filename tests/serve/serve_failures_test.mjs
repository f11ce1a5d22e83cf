// serve_failures_test.mjs - "idcard serve" when things around it go wrong:
// its port taken on either loopback address, and a reader call that never
// returns (the simulated reader's "hang" key), with status still answering
// and the service ending on request within its bound.
import assert from 'node:assert/strict';
import net from 'node:net';
import { after, before, describe, test } from 'node:test';

import { openEvents, printToken, request, runServe, sampleCard, sleep, startService, stopService } from './harness.mjs';

let token;
const running = [];

before(() => {
  token = printToken();
});

after(async () => {
  for (const service of running) await stopService(service, token);
});

const EXIT_PORT_IN_USE = 10;

describe('port in use', () => {
  // Whoever holds the port, on whichever loopback address: one line naming
  // the port and what to do, and exit code 10.
  test('another service or another program holds the port on 127.0.0.1 or ::1', async () => {
    const holders = [
      ['an idcard serve on 127.0.0.1', async () => {
        const s = await startService({ name: 'holder4', cardText: sampleCard('resident.ini') });
        running.push(s);
        return { port: s.port, stop: () => stopService(s, token) };
      }],
      ['an idcard serve on ::1', async () => {
        const s = await startService({ name: 'holder6', cardText: sampleCard('resident.ini'), args: ['--address', '::1'] });
        // (The harness talks to 127.0.0.1: this one is stopped with Ctrl+C.)
        return { port: s.port, stop: () => (s.child.kill('SIGINT'), s.exited) };
      }],
      ['another program on 127.0.0.1', async () => {
        const server = net.createServer();
        await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
        return { port: server.address().port, stop: () => new Promise((resolve) => server.close(resolve)) };
      }],
    ];
    for (const [holder, start] of holders) {
      const held = await start();
      for (const address of ['127.0.0.1', '::1']) {
        const run = runServe(['--port', String(held.port), '--address', address]);
        const label = `${holder}, started on ${address}`;
        assert.equal(run.status, EXIT_PORT_IN_USE, `${label}: ${run.stderr}`);
        const lines = run.stderr.trim().split('\n');
        assert.equal(lines.length, 1, `${label}: ${run.stderr}`);
        assert.match(lines[0], new RegExp(`^idcard serve: port ${held.port} is already in use on .*--port`), label);
        assert.equal(run.stdout, '', label);
      }
      await held.stop();
    }
  });
});

describe('a reader call that never returns', () => {
  const HUNG = sampleCard('resident.ini').replace('[reader]\n', '[reader]\nhang = USB_ReadCard\n');

  async function statusTimes(port) {
    const times = [];
    for (let i = 0; i < 5; ++i) {
      const began = Date.now();
      const answer = await request(port, { token });
      assert.equal(answer.status, 200);
      times.push(Date.now() - began);
    }
    return times;
  }

  // The reader hangs in a read the service makes, or in a pass of the watch;
  // the service is ended through its endpoint or with Ctrl+C.
  const cases = [
    { name: 'in a read, stopped through /v1/stop', during: 'read', stop: 'endpoint' },
    { name: 'in the watch, stopped with Ctrl+C', during: 'watch', stop: 'ctrl-c' },
  ];
  for (const c of cases)
    test(c.name, async () => {
      const svc = await startService({ name: `hung-${c.during}`, cardText: sampleCard('resident.ini') });
      running.push(svc);
      assert.equal((await request(svc.port, { method: 'POST', path: '/v1/read', token })).status, 200);
      svc.place(HUNG);
      await sleep(400);  // the reader looks at its card file every 200 ms
      if (c.during === 'read') {
        // This read never gets its answer; the next is told busy at once.
        request(svc.port, { method: 'POST', path: '/v1/read', token }).catch(() => {});
        await sleep(500);
        const busy = await request(svc.port, { method: 'POST', path: '/v1/read', token });
        assert.deepEqual([busy.status, busy.json.error.code], [409, 'busy']);
      } else {
        const events = await openEvents(svc.port, { token });
        assert.equal((await events.next()).type, 'subscribed');
        await sleep(1500);  // a pass or two: the next USB_ReadCard hangs
        // The last subscriber leaving stops the watch, a stop that waits for
        // the hung call; more subscribers come and go meanwhile.
        events.close();
        for (let i = 0; i < 3; ++i) (await openEvents(svc.port, { token })).close();
      }
      const times = await statusTimes(svc.port);
      assert.ok(Math.max(...times) < 100, `status took ${times.join(', ')} ms`);

      const began = Date.now();
      if (c.stop === 'endpoint') assert.equal((await request(svc.port, { method: 'POST', path: '/v1/stop', token })).status, 200);
      else svc.child.kill('SIGINT');
      assert.equal(await svc.exited, 0);
      const took = Date.now() - began;
      assert.ok(took < 6000, `the service took ${took} ms to end`);
      assert.match(svc.log, /stopped/);
      console.log(`hung reader ${c.name}: status in ${times.join(', ')} ms; ended ${took} ms after the stop`);
    });
});
