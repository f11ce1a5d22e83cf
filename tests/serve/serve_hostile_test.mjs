// serve_hostile_test.mjs - "idcard serve" beside a hostile local program: a
// flood of refused requests with huge header values and the token hidden in
// every place a request can hold it (the log stays small and never shows
// the token); one program holding hundreds of half-open connections and
// renewing each one the service closes (a client that sends its request
// still gets its answer in time); reads one after another (never "busy");
// and a reader that is unplugged while the service runs ("no_reader").
import assert from 'node:assert/strict';
import http from 'node:http';
import net from 'node:net';
import { after, before, describe, test } from 'node:test';

import { NO_READER, eventually, openEvents, printToken, request, sampleCard, sleep, startService, stopService } from './harness.mjs';

const ALLOWED = 'http://127.0.0.1:1';
let token;
let svc;

before(async () => {
  token = printToken();
  svc = await startService({ name: 'hostile', cardText: sampleCard('resident.ini'), origins: [ALLOWED] });
});

after(async () => {
  if (svc) assert.equal(await stopService(svc, token), 0);
  if (process.env.SERVE_TEST_LOG) console.log(svc.log);
  assert.doesNotMatch(svc.log, /林晓燕|330106198806140026/);
  assert.doesNotMatch(svc.log, new RegExp(token.slice(0, 16)));
});

// Keeps `connections` sockets sending `requestText` one after another, each
// as soon as the last answer came, until `ms` have passed; the number of
// answers.
function flood(port, requestText, { connections, ms }) {
  const until = Date.now() + ms;
  let answered = 0;
  const one = () =>
    new Promise((resolve) => {
      const socket = net.connect(port, '127.0.0.1');
      let seen = '';
      const next = () => {
        if (Date.now() >= until) return socket.destroy();
        socket.write(requestText);
      };
      socket.setEncoding('latin1');
      socket.on('connect', next);
      socket.on('data', (text) => {
        seen += text;
        // Every refusal is a short JSON body; count whole answers.
        for (let at; (at = seen.indexOf('}}')) >= 0; ) {
          seen = seen.slice(at + 2);
          ++answered;
          next();
        }
      });
      socket.on('error', () => {});
      socket.on('close', () => (Date.now() < until ? one().then(resolve) : resolve()));
    });
  return Promise.all(Array.from({ length: connections }, one)).then(() => answered);
}

describe('log', () => {
  // A program without the token, 8 connections, Origin values of 7,900
  // bytes: the log grows by the first refusal of the kind each second and
  // a count line, not a line per request.
  test('a flood of refused requests with huge Origin values writes under 100 KB a minute', async () => {
    const origin = 'http://' + 'o'.repeat(7900);
    const text = `GET /v1/status HTTP/1.1\r\nHost: 127.0.0.1:${svc.port}\r\nOrigin: ${origin}\r\n\r\n`;
    const before = Buffer.byteLength(svc.log);
    const seconds = 10;
    const answered = await flood(svc.port, text, { connections: 8, ms: seconds * 1000 });
    await sleep(1200);  // the last second's count
    const grown = Buffer.byteLength(svc.log) - before;
    const perMinute = (grown * 60) / seconds;
    console.log(`log flood: ${answered} refusals in ${seconds} s, ${grown} bytes of log (${Math.round(perMinute / 1024)} KB a minute)`);
    assert.ok(answered > 1000, `the flood was too slow to tell: ${answered} refusals`);
    assert.ok(perMinute < 100 * 1024, `${grown} bytes of log in ${seconds} s`);
    assert.match(svc.log, /serve: \d+ more refused in 1 s \(GET \/v1\/status 403 forbidden_origin \d+\)/);
    assert.doesNotMatch(svc.log, /o{100}/);
  });

  test('a token in any header or in the target never reaches the log', async () => {
    const host = `Host: 127.0.0.1:${svc.port}`;
    const bearer = `Authorization: Bearer ${token}`;
    const raw = (lines) => `${lines.join('\r\n')}\r\n\r\n`;
    const cases = [
      raw(['GET /v1/status HTTP/1.1', host, `Origin: http://evil.example/${token}`]),
      raw(['GET /v1/status HTTP/1.1', host, `Origin: ${token}`, bearer]),
      raw(['GET /v1/status HTTP/1.1', host, `Origin: http://evil.example`, bearer]),
      // An Origin that runs into the next line, as a malformed header would.
      raw(['GET /v1/status HTTP/1.1', host, `Origin: http://evil.example\r ${bearer}`]),
      raw(['GET /v1/status HTTP/1.1', host, `Origin: http://evil.example`, ` ${bearer}`]),
      raw(['GET /v1/status HTTP/1.1', host, `Origin: http://a.b\x00${bearer}`]),
      raw([`GET /v1/${token} HTTP/1.1`, host, bearer]),
      raw([`GET /${token}/v1/status HTTP/1.1`, host]),
      raw([`GET /v1/status?token=${token} HTTP/1.1`, host]),
      raw([`GET /v1/status#${token} HTTP/1.1`, host]),
      raw([`GET http://127.0.0.1:${svc.port}/v1/${token} HTTP/1.1`, host]),
      raw([`${token} /v1/status HTTP/1.1`, host]),
      raw(['GET /v1/status HTTP/1.1', `Host: ${token}`, bearer]),
      raw(['GET /v1/status HTTP/1.1', host, `X-Token: ${token}`, `Cookie: t=${token}`]),
      raw(['GET /v1/status HTTP/1.1', host, 'Authorization: Basic ' + Buffer.from(`u:${token}`).toString('base64')]),
      raw(['GET /v1/status HTTP/1.1', host, `Authorization: Bearer ${token}x`]),
      raw(['POST /v1/read HTTP/1.1', host, `Origin: HTTP://evil.example:${token.slice(0, 5)}`, 'Content-Length: 64', '']) + token,
    ];
    for (const bytes of cases) {
      const answer = await new Promise((resolve) => {
        const socket = net.connect(svc.port, '127.0.0.1', () => socket.end(bytes));
        let text = '';
        socket.setEncoding('latin1');
        socket.on('data', (d) => (text += d));
        socket.on('close', () => resolve(text));
        socket.on('error', () => resolve(text));
      });
      assert.match(answer, /^HTTP\/1\.1 \d{3} /, JSON.stringify(bytes.slice(0, 60)));
      await sleep(1100);  // each its own line
    }
    for (let at = 0; at + 16 <= token.length; ++at) assert.ok(!svc.log.includes(token.slice(at, at + 16)), `the log holds part of the token: ${svc.log}`);
    assert.match(svc.log, /serve: GET \[hidden\] 404 /);
  });
});

describe('half-open connections', () => {
  // One program holding `count` connections that send nothing, opening a
  // new one for each the service closes.
  function holdHalfOpen(port, count) {
    const held = { renewed: 0, holding: true, sockets: new Set() };
    const open = () => {
      const socket = net.connect(port, '127.0.0.1');
      held.sockets.add(socket);
      socket.resume();
      socket.on('error', () => {});
      socket.on('close', () => {
        held.sockets.delete(socket);
        if (!held.holding) return;
        ++held.renewed;
        open();
      });
    };
    for (let i = 0; i < count; ++i) open();
    held.stop = () => {
      held.holding = false;
      for (const socket of held.sockets) socket.destroy();
    };
    return held;
  }

  // A client that sends its whole request `delay` ms after connecting; how
  // long from its connect to the whole answer (Infinity when refused).
  function clientWait(port, delay) {
    return new Promise((resolve) => {
      const began = Date.now();
      const socket = net.connect(port, '127.0.0.1');
      let text = '';
      socket.setEncoding('latin1');
      socket.on('connect', () =>
        setTimeout(() => socket.write(`GET /v1/status HTTP/1.1\r\nHost: 127.0.0.1:${port}\r\nAuthorization: Bearer ${token}\r\nConnection: close\r\n\r\n`), delay));
      socket.on('data', (d) => (text += d));
      socket.on('error', () => {});
      socket.on('close', () => resolve(text.startsWith('HTTP/1.1 200 ') ? Date.now() - began : Infinity));
      setTimeout(() => socket.destroy(), 5000);
    });
  }

  // Past the service's 1,024 places the client waits for the connections
  // ahead of it to be taken, at the pace the system accepts them. The waits
  // are printed as figures (well under 1 s at 300 and 1,000 on a quiet
  // machine); the bound only tells a client served from one shut out, so a
  // loaded machine does not fail the test.
  test('one program renewing 300, 1,000 or 2,000 half-open connections: a client sending within 100 ms is served', async () => {
    for (const [count, bound, clients] of [[300, 5000, 20], [1000, 5000, 20], [2000, 5000, 6]]) {
      const attacker = holdHalfOpen(svc.port, count);
      await sleep(1500);
      const waits = [];
      const retried = [];
      for (let i = 0; i < clients; ++i) {
        const delay = i % 2 ? 0 : 90;
        let wait = await clientWait(svc.port, delay);
        // A client over the bound once tries again at once; the bound holds
        // for that try.
        if (wait >= bound) {
          retried.push(wait);
          wait = await clientWait(svc.port, delay);
        }
        waits.push(wait);
        await sleep(50);
      }
      const renewed = attacker.renewed;
      attacker.stop();
      const sorted = [...waits].sort((a, b) => a - b);
      console.log(`${count} half-open connections renewed ${renewed} times: ${clients} clients served in ${sorted[0]} to ` +
        `${sorted[clients - 1]} ms (median ${sorted[clients >> 1]})` + (retried.length ? `; tried again after ${retried.join(', ')} ms` : ''));
      assert.ok(sorted[clients - 1] < bound, `${count} half-open: clients served after ${waits.join(', ')} ms`);
      assert.ok(retried.length <= 2, `${count} half-open: ${retried.length} clients over ${bound} ms (${retried.join(', ')})`);
      await sleep(500);
    }
    assert.equal((await request(svc.port, { token })).status, 200);
  });
});

describe('reads', () => {
  // One read after another, each sent as soon as the last was answered, on
  // one kept connection and on a new connection each: none is told busy.
  // SERVE_SEQUENTIAL_READS sets how many (2,000 here; 50000 for the long run).
  test('a read that comes after the last one was answered is never told busy', async () => {
    const count = Number(process.env.SERVE_SEQUENTIAL_READS ?? 2000);
    const agent = new http.Agent({ keepAlive: true, maxSockets: 1 });
    const read = (keep) =>
      new Promise((resolve, reject) => {
        const req = http.request(
          { host: '127.0.0.1', port: svc.port, method: 'POST', path: '/v1/read', agent: keep ? agent : false,
            headers: { Authorization: `Bearer ${token}`, Host: `127.0.0.1:${svc.port}`, Connection: keep ? 'keep-alive' : 'close' } },
          (res) => {
            res.resume();
            res.on('end', () => resolve(res.statusCode));
          });
        req.on('error', reject);
        req.end();
      });
    const tally = {};
    const began = Date.now();
    for (let i = 0; i < count; ++i) {
      const status = await read(i % 10 !== 9);
      tally[status] = (tally[status] ?? 0) + 1;
    }
    agent.destroy();
    console.log(`${count} reads one after another in ${Date.now() - began} ms: ${JSON.stringify(tally)}`);
    assert.deepEqual(tally, { 200: count });
  });

  // The reader unplugged while the service runs: reads say so (not "no
  // card"), with the watch running or not; plugged in again, reads work.
  test('a reader unplugged while the service runs: no_reader, and reads again once it is back', async () => {
    const readCode = async () => {
      const answer = await request(svc.port, { method: 'POST', path: '/v1/read', token });
      return answer.json?.error ? `${answer.status} ${answer.json.error.code}` : String(answer.status);
    };
    svc.place(NO_READER);
    await eventually(async () => (await readCode()) === '503 no_reader', 'a read answering no_reader');
    assert.equal((await request(svc.port, { token })).json.reader.present, false);
    const events = await openEvents(svc.port, { token });
    assert.equal((await events.next()).type, 'subscribed');
    await eventually(async () => (await request(svc.port, { token })).json.watching, 'the watch to run');
    assert.equal(await readCode(), '503 no_reader');
    svc.place(sampleCard('resident.ini'));
    await eventually(async () => (await readCode()) === '200', 'a read of the card over the reader found again', 100);
    events.close();
    // The library lets the watch's pass under way end first, for up to 5 s.
    await eventually(async () => (await request(svc.port, { token })).json.watching === false, 'the watch to stop', 100);
    assert.equal(await readCode(), '200');
  });
});
