// serve_failures_test.mjs - "idcard serve" when things around it go wrong:
// its port taken on either loopback address, and a reader call that never
// returns (the simulated reader's "hang" key) or returns late ("hang_ms"):
// status still answers, a read waiting for the reader is answered
// "reader_not_answering" in its bound and later ones at once, a new
// subscriber is told it is subscribed, and the service ends on request
// within its bound; and the end of the service under load, with a subscriber
// that stopped reading, connections that send nothing or half a request,
// and a read in flight.
import assert from 'node:assert/strict';
import net from 'node:net';
import { after, before, describe, test } from 'node:test';

import { eventually, openEvents, printToken, request, runServe, sampleCard, sleep, startService, stopService } from './harness.mjs';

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

  // The call's answer and how long it took; it fails after 20 s without one.
  async function timed(call) {
    const began = Date.now();
    let timer;
    const giveUp = new Promise((_, reject) => (timer = setTimeout(() => reject(new Error('no answer in 20 s')), 20000)));
    try {
      const answer = await Promise.race([call(), giveUp]);
      return { answer, ms: Date.now() - began };
    } finally {
      clearTimeout(timer);
    }
  }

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
        // The read waiting for the reader is answered in its bound; one
        // meanwhile is told busy, later ones reader_not_answering at once.
        const waited = timed(() => request(svc.port, { method: 'POST', path: '/v1/read', token }));
        await sleep(500);
        const busy = await request(svc.port, { method: 'POST', path: '/v1/read', token });
        assert.deepEqual([busy.status, busy.json.error.code], [409, 'busy']);
        const first = await waited;
        assert.deepEqual([first.answer.status, first.answer.json.error.code], [503, 'reader_not_answering']);
        assert.ok(first.ms >= 9000 && first.ms < 13000, `the waiting read was answered after ${first.ms} ms`);
        assert.match(svc.log, /serve: the card reader has not answered for 10 s; reads answer reader_not_answering until it does/);
        const laterMs = [];
        for (let i = 0; i < 3; ++i) {
          const later = await timed(() => request(svc.port, { method: 'POST', path: '/v1/read', token }));
          assert.deepEqual([later.answer.status, later.answer.json.error.code], [503, 'reader_not_answering']);
          assert.ok(later.ms < 1000, `a later read took ${later.ms} ms`);
          laterMs.push(later.ms);
        }
        const s = await request(svc.port, { token });
        assert.deepEqual([s.json.reading, s.json.reader_answering], [true, false]);
        // A subscriber is told it is subscribed, and how the reader is.
        const events = await timed(() => openEvents(svc.port, { token }).then(async (e) => [e, await e.next(1000)]));
        const [subscriber, subscribed] = events.answer;
        assert.equal(subscribed.type, 'subscribed');
        assert.deepEqual([subscribed.reader.found, subscribed.reader_answering], [true, false]);
        assert.ok(events.ms < 1000, `subscribed after ${events.ms} ms`);
        subscriber.close();
        console.log(`hung read: answered after ${first.ms} ms; later reads in ${laterMs.join(', ')} ms; subscribed after ${events.ms} ms`);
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

  // The call returns after 12 s: the read waiting for it was answered at
  // 10 s, the log says when the reader answers again, and reads work again.
  test('a reader that answers again after 12 s', async () => {
    const svc = await startService({ name: 'late', cardText: sampleCard('resident.ini') });
    running.push(svc);
    svc.place(HUNG.replace('hang = USB_ReadCard\n', 'hang = USB_ReadCard\nhang_ms = 12000\n'));
    await sleep(400);
    const first = await timed(() => request(svc.port, { method: 'POST', path: '/v1/read', token }));
    assert.deepEqual([first.answer.status, first.answer.json.error.code], [503, 'reader_not_answering']);
    svc.place(sampleCard('resident.ini'));  // applied at the reader's next call
    await eventually(() => /serve: the card reader answered again/.test(svc.log), 'the line of the reader answering again', 100);
    const again = await eventually(async () => {
      const answer = await request(svc.port, { method: 'POST', path: '/v1/read', token });
      return answer.status === 200 && answer;
    }, 'a read answered again');
    assert.equal(again.json.card.name, '林晓燕');
    assert.equal((await request(svc.port, { token })).json.reader_answering, true);
    assert.equal(await stopService(svc, token), 0);
  });
});

describe('a stop under load', () => {
  // A subscriber that stopped reading while card messages were sent to it:
  // its socket is backed up, and it never answers the close frame.
  async function stalledSubscriber(svc) {
    const events = await openEvents(svc.port, { token });
    assert.equal((await events.next()).type, 'subscribed');
    events.socket.pause();
    return events;
  }

  const cases = [
    { name: 'stopped through /v1/stop', stop: 'endpoint', hung: false },
    { name: 'stopped with Ctrl+C, the watch hung in a reader call', stop: 'ctrl-c', hung: true },
  ];
  for (const c of cases)
    test(c.name, async () => {
      const svc = await startService({ name: `load-${c.stop}`, cardText: sampleCard('resident.ini') });
      running.push(svc);
      const listener = await openEvents(svc.port, { token });
      assert.equal((await listener.next()).type, 'subscribed');
      const stalled = await stalledSubscriber(svc);
      // Card messages (some 50 KB each) until the stalled socket is full.
      for (let i = 0; i < 8; ++i) {
        svc.place(sampleCard(i % 2 ? 'resident.ini' : 'foreign.ini'));
        await eventually(() => listener.messages.some((m) => m.type === 'card'), 'a card message', 50);
        listener.messages.splice(0);
        svc.place('[reader]\nconnection = usb\n');
        await eventually(() => listener.messages.some((m) => m.type === 'removed'), 'a removed message', 50);
        listener.messages.splice(0);
      }
      listener.close();
      // Connections that send nothing, and one that sends half a request.
      const idle = Array.from({ length: 50 }, () => net.connect(svc.port, '127.0.0.1').on('error', () => {}));
      const half = net.connect(svc.port, '127.0.0.1', () => half.write('POST /v1/read HTTP/1.1\r\nHost: 127.0.0.1\r\n')).on('error', () => {});
      if (c.hung) {
        svc.place(sampleCard('resident.ini').replace('[reader]\n', '[reader]\nhang = USB_ReadCard\n'));
        await sleep(1500);  // a pass or two of the watch: the next USB_ReadCard hangs
      }
      const began = Date.now();
      if (c.stop === 'endpoint') assert.equal((await request(svc.port, { method: 'POST', path: '/v1/stop', token })).status, 200);
      else svc.child.kill('SIGINT');
      const kill = setTimeout(() => svc.child.kill('SIGKILL'), 20000);
      const code = await svc.exited;
      clearTimeout(kill);
      const took = Date.now() - began;
      for (const s of [...idle, half, stalled.socket]) s.destroy();
      assert.equal(code, 0, `the service ended with ${code} after ${took} ms: ${svc.log.slice(-400)}`);
      assert.ok(took < 6000, `the service took ${took} ms to end`);
      console.log(`stop under load, ${c.name}: ended ${took} ms after the stop`);
    });
});
