// serve_api_test.mjs - "idcard serve" end to end: the service under Wine with
// the simulated reader, called from this native process over 127.0.0.1.
// Covers the API (status, read per sample card, the photo, error codes,
// busy, events for cards placed, taken away and placed again) and the
// security rules (Host, Origin, token, limits, malformed requests, many
// connections), each time checking that the service still answers.
import assert from 'node:assert/strict';
import net from 'node:net';
import { after, before, describe, test } from 'node:test';

import {
  EMPTY_READER, NO_READER, eventually, openEvents, photoFromDataUrl, printToken, rawExchange, request,
  sampleCard, sleep, startService, stopService,
} from './harness.mjs';

const ALLOWED = 'http://127.0.0.1:1';
const FOREIGN = 'http://evil.example';
let token;
let svc;

const status = (extra = {}) => request(svc.port, { token, ...extra });
const read = (extra = {}) => request(svc.port, { method: 'POST', path: '/v1/read', token, ...extra });
async function stillServing() {
  const answer = await status();
  assert.equal(answer.status, 200, 'the service stopped answering');
}
const readUntil = (code) =>
  eventually(async () => {
    const answer = await read();
    return (code === 'ok' ? answer.status === 200 : answer.json?.error?.code === code) && answer;
  }, `a read answering ${code}`);

before(async () => {
  token = printToken();
  svc = await startService({ name: 'api', cardText: sampleCard('resident.ini'), origins: [ALLOWED] });
});

after(async () => {
  if (svc) assert.equal(await stopService(svc, token), 0);
  if (process.env.SERVE_TEST_LOG) console.log(svc.log);
  // Requests are logged, card values never.
  assert.doesNotMatch(svc.log, /林晓燕|330106198806140026|HOLLOWAY/);
  assert.doesNotMatch(svc.log, new RegExp(token));
});

describe('API', () => {
  test('status names the service and library, a found reader and nothing running', async () => {
    const answer = await status();
    assert.equal(answer.status, 200);
    assert.match(answer.headers['content-type'], /^application\/json/);
    assert.equal(answer.json.service.name, 'idcard serve');
    assert.match(answer.json.library.version, /^\d+\.\d+\.\d+\.\d+$/);
    assert.deepEqual(answer.json.reader, { found: true, connection: 'usb', port: null, present: true });
    assert.equal(answer.json.watching, false);
    // Under Wine the host's /proc names each connection's owner: the
    // peer-user check is on, and the service said so at start.
    assert.equal(answer.json.peer_user_check, true);
    assert.match(svc.log, /peer-user check on/);
  });

  test('a read gives the whole card and its photo as a 102x126 PNG, for each sample card', async () => {
    const cases = [
      ['resident.ini', { kind: 'resident', name: '林晓燕', sex: '女', birth_date: '1988-06-14', id_number: '330106198806140026' }],
      ['foreign.ini', { kind: 'foreign', chinese_name: '霍洛维', nationality: 'CAN', card_number: 'CAN110083052801', valid_to: '2029-04-16' }],
    ];
    for (const [file, expected] of cases) {
      svc.place(sampleCard(file));
      const answer = await eventually(async () => {
        const a = await read();
        return a.status === 200 && a.json.card.kind === expected.kind && a;
      }, `the card of ${file}`);
      for (const [key, value] of Object.entries(expected)) assert.equal(answer.json.card[key], value, `${file}: ${key}`);
      const png = photoFromDataUrl(answer.json.photo);
      assert.deepEqual([png.width, png.height, png.colourType], [102, 126, 2], file);
      assert.equal(png.pixels.length, 126 * (1 + 102 * 3), file);
    }
    svc.place(sampleCard('resident.ini'));
    await readUntil('ok');
  });

  test('errors carry a stable code and status: no card, no reader', async () => {
    svc.place(EMPTY_READER);
    const none = await readUntil('no_card');
    assert.equal(none.status, 404);
    svc.place(sampleCard('resident.ini'));
    await readUntil('ok');

    const bare = await startService({ name: 'noreader', cardText: NO_READER });
    try {
      const s = await request(bare.port, { token });
      assert.equal(s.json.reader.found, false);
      const r = await request(bare.port, { method: 'POST', path: '/v1/read', token });
      assert.equal(r.status, 503);
      assert.equal(r.json.error.code, 'no_reader');
      const events = await openEvents(bare.port, { token });
      assert.equal(events.status, 101);
      assert.equal((await events.next()).error.code, 'no_reader');
    } finally {
      assert.equal(await stopService(bare, token), 0);
    }
  });

  test('reads at the same time: each is served or told busy, never both on the reader', async () => {
    const answers = await Promise.all(Array.from({ length: 12 }, () => read()));
    for (const answer of answers) {
      if (answer.status === 200) assert.equal(answer.json.card.kind, 'resident');
      else assert.deepEqual([answer.status, answer.json.error.code], [409, 'busy']);
    }
    assert.ok(answers.some((a) => a.status === 200));
    console.log(`concurrent reads: ${answers.filter((a) => a.status === 409).length} of 12 answered busy`);
  });

  test('unknown paths and wrong methods', async () => {
    assert.equal((await request(svc.port, { path: '/v1/nothing', token })).json.error.code, 'not_found');
    const wrong = await request(svc.port, { method: 'GET', path: '/v1/read', token });
    assert.deepEqual([wrong.status, wrong.json.error.code], [405, 'method_not_allowed']);
  });
});

describe('events', () => {
  test('a reader moved from USB to HID while watching: reader_lost, reader_found, its card; status follows', async () => {
    svc.place(sampleCard('resident.ini'));
    const events = await openEvents(svc.port, { token });
    assert.equal((await events.next()).type, 'subscribed');
    assert.equal((await events.next()).type, 'card');

    svc.place(sampleCard('resident.ini').replace(/^connection = usb/m, 'connection = hid'));
    const lost = await events.next();
    assert.deepEqual(lost, { type: 'reader_lost', reader: { connection: 'usb', port: null, present: false } });
    assert.deepEqual((await status()).json.reader, { found: true, connection: 'usb', port: null, present: false });
    assert.equal((await events.next()).type, 'removed');
    const found = await events.next();
    assert.deepEqual(found, { type: 'reader_found', reader: { connection: 'hid', port: null, present: true } });
    const again = await events.next();
    assert.deepEqual([again.type, again.card.name], ['card', '林晓燕']);
    assert.deepEqual((await status()).json.reader, { found: true, connection: 'hid', port: null, present: true });
    events.close();
    await eventually(async () => (await status()).json.watching === false, 'the watch to stop');

    // Back on USB: the reads find it there again.
    svc.place(sampleCard('resident.ini'));
    await eventually(async () => (await read()).status === 200 && (await status()).json.reader.connection === 'usb',
      'a read over USB again');
  });

  test('a card placed, taken away and placed again; the watch runs while someone listens', async () => {
    svc.place(sampleCard('resident.ini'));
    const events = await openEvents(svc.port, { token });
    assert.equal(events.status, 101);
    assert.equal((await events.next()).type, 'subscribed');
    const first = await events.next();
    assert.equal(first.type, 'card');
    assert.equal(first.card.name, '林晓燕');
    assert.equal(photoFromDataUrl(first.photo).width, 102);
    assert.equal((await status()).json.watching, true);

    // A read while the watch runs answers the card the watch holds.
    const held = await read();
    assert.equal(held.status, 200);
    assert.equal(held.json.card.id_number, '330106198806140026');

    svc.place(EMPTY_READER);
    assert.equal((await events.next()).type, 'removed');
    svc.place(sampleCard('foreign.ini'));
    const second = await events.next();
    assert.deepEqual([second.type, second.card.kind, second.card.chinese_name], ['card', 'foreign', '霍洛维']);
    // Its log line counts the one subscriber in the singular.
    await eventually(() => /card event to 1 subscriber, /.test(svc.log), 'the log line of a card event to one subscriber');
    assert.doesNotMatch(svc.log, /card event to 1 subscribers/);

    // A second listener shares the watch; it ends when the last one leaves.
    const other = await openEvents(svc.port, { origin: ALLOWED });
    assert.equal(other.status, 101);
    assert.equal((await other.next()).type, 'subscribed');
    events.close();
    await sleep(300);
    assert.equal((await status()).json.watching, true);
    other.close();
    await eventually(async () => (await status()).json.watching === false, 'the watch to stop');
    svc.place(sampleCard('resident.ini'));
  });
});

describe('the card the watch holds', () => {
  test('a subscriber joining while a card lies on the reader gets it at once', async () => {
    svc.place(sampleCard('resident.ini'));
    const first = await openEvents(svc.port, { token });
    assert.equal((await first.next()).type, 'subscribed');
    assert.equal((await first.next()).card.name, '林晓燕');
    const second = await openEvents(svc.port, { origin: ALLOWED });
    assert.equal((await second.next()).type, 'subscribed');
    const current = await second.next(1000);
    assert.deepEqual([current.type, current.card.name], ['card', '林晓燕']);
    assert.equal(photoFromDataUrl(current.photo).width, 102);
    first.close();
    second.close();
    await eventually(async () => (await status()).json.watching === false, 'the watch to stop');
  });

  // Fields and photo of one card, whatever changes meanwhile: every read and
  // event while cards come and go pairs a card with its own photo.
  test("cards changing with a subscriber open: never one card's fields with another's photo", async () => {
    const samples = ['resident.ini', 'foreign.ini', 'permit.ini', 'foreign2023.ini'];
    const photoOf = {};  // card kind -> its photo, read with the card alone on the reader
    for (const file of samples) {
      svc.place(sampleCard(file));
      const kind = file.replace('.ini', '');
      const answer = await eventually(async () => {
        const a = await read();
        return a.status === 200 && a.json.card.kind === kind && a;
      }, `the card of ${file}`);
      photoOf[kind] = answer.json.photo;
    }
    assert.equal(new Set(Object.values(photoOf)).size, samples.length, 'the sample cards have photos of their own');

    const events = await openEvents(svc.port, { token });
    assert.equal((await events.next()).type, 'subscribed');
    let changing = true;
    const changer = (async () => {
      for (let i = 0; changing; ++i) {
        svc.place(i % 5 === 4 ? EMPTY_READER : sampleCard(samples[i % samples.length]));
        await sleep(150 + (i % 3) * 120);
      }
    })();
    let checked = 0;
    const until = Date.now() + 8000;
    while (Date.now() < until) {
      const answers = await Promise.all([read(), read(), read()]);
      for (const a of answers)
        if (a.status === 200) {
          assert.equal(a.json.photo, photoOf[a.json.card.kind], `a read of a ${a.json.card.kind} card`);
          ++checked;
        }
      await sleep(20);
    }
    changing = false;
    await changer;
    let cards = 0;
    for (const m of events.messages.splice(0))
      if (m.type === 'card') {
        assert.equal(m.photo, photoOf[m.card.kind], `an event of a ${m.card.kind} card`);
        ++cards;
      }
    events.close();
    console.log(`mixed-face race: ${checked} reads and ${cards} card events, each card with its own photo`);
    assert.ok(checked > 20 && cards > 5, `too few answers to tell: ${checked} reads, ${cards} events`);
    svc.place(sampleCard('resident.ini'));
    await eventually(async () => (await status()).json.watching === false, 'the watch to stop');
  });

  test('100 subscribers: each told and given the card, and status still answers', async () => {
    svc.place(sampleCard('resident.ini'));
    const all = await Promise.all(Array.from({ length: 100 }, (_, i) => openEvents(svc.port, i % 2 ? { token } : { origin: ALLOWED })));
    for (const events of all) assert.equal(events.status, 101);
    for (const events of all) {
      assert.equal((await events.next()).type, 'subscribed');
      assert.equal((await events.next()).card.name, '林晓燕');
    }
    const answer = await status();
    assert.equal(answer.status, 200);
    assert.equal(answer.json.subscribers, 100);
    // Requests are not locked out by the subscribers.
    const reads = await Promise.all(Array.from({ length: 20 }, () => read()));
    for (const r of reads) assert.equal(r.status, 200);
    for (const events of all) events.close();
    await eventually(async () => (await status()).json.watching === false, 'the watch to stop');
  });
});

describe('security', () => {
  test('Host must be loopback with the service port', async () => {
    for (const host of ['evil.example', `evil.example:${svc.port}`, `127.0.0.1:${svc.port + 1}`, `192.168.1.2:${svc.port}`, '127.0.0.1']) {
      const answer = await status({ host });
      assert.deepEqual([answer.status, answer.json.error.code], [421, 'wrong_host'], host);
    }
    for (const host of [`localhost:${svc.port}`, `LOCALHOST:${svc.port}`, `[::1]:${svc.port}`])
      assert.equal((await status({ host })).status, 200, host);
  });

  test('Origin: an allowed one gets CORS for itself and the card; a refused one reads its refusal, nothing more', async () => {
    const allowed = await request(svc.port, { origin: ALLOWED });
    assert.equal(allowed.status, 200);
    assert.equal(allowed.headers['access-control-allow-origin'], ALLOWED);
    assert.match(allowed.headers.vary, /Origin/);

    for (const origin of [FOREIGN, 'null', 'app://desk', 'file://', `http://127.0.0.1:${svc.port}`]) {
      for (const [method, path] of [['GET', '/v1/status'], ['POST', '/v1/read'], ['GET', '/v1/nothing']]) {
        const answer = await request(svc.port, { method, path, origin, token });
        assert.deepEqual([answer.status, answer.json.error.code], [403, 'forbidden_origin'], `${origin} ${path}`);
        // Readable by that page, so it can say it is not allowed; the
        // body is the error object alone.
        assert.equal(answer.headers['access-control-allow-origin'], origin, origin);
        assert.deepEqual(Object.keys(answer.json), ['error']);
        assert.doesNotMatch(answer.text, /林晓燕|resident|usb|version/);
      }
    }
    // A value that is no origin is never repeated in a header.
    for (const origin of ['*', 'http://a.b/x', 'http://127.0.0.1:1.evil.example', 'x'.repeat(300)]) {
      const answer = await request(svc.port, { origin });
      assert.equal(answer.status, 403, origin);
      assert.equal(answer.headers['access-control-allow-origin'], undefined, origin);
    }
  });

  test('preflight: an allowed origin with Private Network Access; a refused one passes it, to read its refusal', async () => {
    const headers = {
      'Access-Control-Request-Method': 'POST',
      'Access-Control-Request-Headers': 'content-type',
      'Access-Control-Request-Private-Network': 'true',
    };
    const ok = await request(svc.port, { method: 'OPTIONS', path: '/v1/read', origin: ALLOWED, headers });
    assert.equal(ok.status, 204);
    assert.equal(ok.headers['access-control-allow-origin'], ALLOWED);
    assert.equal(ok.headers['access-control-allow-private-network'], 'true');
    assert.match(ok.headers['access-control-allow-methods'], /POST/);
    const foreign = await request(svc.port, { method: 'OPTIONS', path: '/v1/read', origin: FOREIGN, headers });
    assert.equal(foreign.status, 204);
    assert.equal(foreign.headers['access-control-allow-origin'], FOREIGN);
    assert.equal(foreign.text, '');
    // The request that follows is the refusal.
    const refused = await request(svc.port, { method: 'POST', path: '/v1/read', origin: FOREIGN, headers: { 'Content-Type': 'application/json' } });
    assert.deepEqual([refused.status, refused.json.error.code], [403, 'forbidden_origin']);
    // No such endpoint: no preflight passes.
    const nowhere = await request(svc.port, { method: 'OPTIONS', path: '/v1/nothing', origin: FOREIGN, headers });
    assert.equal(nowhere.status, 403);
  });

  test('health: without a token, from any origin, the service and whether a reader is there, nothing about cards', async () => {
    svc.place(sampleCard('resident.ini'));
    await readUntil('ok');
    for (const origin of [undefined, ALLOWED, FOREIGN, 'null']) {
      const answer = await request(svc.port, { path: '/v1/health', origin });
      assert.equal(answer.status, 200, origin);
      assert.deepEqual(Object.keys(answer.json), ['service', 'version', 'reader'], origin);
      assert.equal(answer.json.service, 'idcard serve');
      assert.equal(answer.json.reader, true);
      assert.equal(answer.json.version, (await status()).json.service.version);
      assert.equal(answer.headers['access-control-allow-origin'], origin, origin);
      assert.doesNotMatch(answer.text, /林晓燕|resident|330106/);
    }
    const preflight = await request(svc.port, { method: 'OPTIONS', path: '/v1/health', origin: FOREIGN, headers: { 'Access-Control-Request-Method': 'GET' } });
    assert.deepEqual([preflight.status, preflight.headers['access-control-allow-origin']], [204, FOREIGN]);
    // The Host rule holds for it too (a rebound name learns nothing).
    assert.equal((await request(svc.port, { path: '/v1/health', host: `evil.example:${svc.port}` })).status, 421);
    assert.equal((await request(svc.port, { method: 'POST', path: '/v1/health' })).status, 405);

    // A reader that does not answer: reader false.
    svc.place(NO_READER);
    await eventually(async () => (await read()).status === 503 || (await read()).json?.error?.code === 'no_card', 'the reader gone');
    const gone = await eventually(async () => {
      const answer = await request(svc.port, { path: '/v1/health' });
      return answer.json.reader === false && answer;
    }, 'health to say no reader');
    assert.equal(gone.status, 200);
    svc.place(sampleCard('resident.ini'));
    await readUntil('ok');
    assert.equal((await request(svc.port, { path: '/v1/health' })).json.reader, true);
  });

  test('callers without Origin need the token', async () => {
    const cases = [
      [undefined, 'token_required'],
      ['0'.repeat(64), 'bad_token'],
      [token.slice(0, 63), 'bad_token'],
      [token + '0', 'bad_token'],
    ];
    for (const [given, code] of cases)
      for (const [method, path] of [['GET', '/v1/status'], ['POST', '/v1/read']]) {
        const answer = await request(svc.port, { method, path, token: given });
        assert.deepEqual([answer.status, answer.json.error.code], [401, code], `${path} ${given}`);
      }
    const basic = await request(svc.port, { headers: { Authorization: `Basic ${token}` } });
    assert.equal(basic.status, 401);
    // No token in the query string either.
    assert.equal((await request(svc.port, { path: `/v1/status?token=${token}` })).status, 401);
  });

  test('WebSocket: foreign origin and missing token are refused in the handshake', async () => {
    const foreign = await openEvents(svc.port, { origin: FOREIGN });
    assert.equal(foreign.refused, true);
    assert.equal(foreign.status, 403);
    const anonymous = await openEvents(svc.port, {});
    assert.equal(anonymous.status, 401);
    const plain = await request(svc.port, { path: '/v1/events', token });
    assert.equal(plain.status, 426);
    assert.equal((await status()).json.watching, false);
  });

  test('oversized and malformed requests get 4xx, then the service goes on', async () => {
    const big = await request(svc.port, { token, headers: { 'X-Filler': 'a'.repeat(20000) } });
    assert.equal(big.status, 431);
    const many = {};
    for (let i = 0; i < 60; ++i) many[`X-Field-${i}`] = 'x';
    assert.equal((await request(svc.port, { token, headers: many })).status, 431);
    const body = await request(svc.port, { method: 'POST', path: '/v1/read', token, body: 'b'.repeat(10000) });
    assert.equal(body.status, 413);
    await stillServing();

    for (const bytes of [
      'GARBAGE\r\n\r\n',
      'GET /v1/status HTTP/9.9\r\nHost: x\r\n\r\n',
      'GET /v1/status HTTP/1.1\r\nHost: x\r\nContent-Length: -5\r\n\r\n',
      'GET /v1/status HTTP/1.1\r\nHost\r\n\r\n',
      `POST /v1/read HTTP/1.1\r\nHost: 127.0.0.1:${svc.port}\r\nAuthorization: Bearer ${token}\r\nTransfer-Encoding: chunked\r\n\r\nZZ\r\n`,
      '\x00\x01\x02\x03\r\n\r\n',
    ]) {
      const answer = await rawExchange(svc.port, bytes);
      assert.match(answer, /^HTTP\/1\.1 400 /, JSON.stringify(bytes));
      await stillServing();
    }
  });

  test('200 connections at once: each served or told 503, and the service still answers', async () => {
    const one = () =>
      new Promise((resolve) => {
        const socket = net.connect(svc.port, '127.0.0.1');
        let text = '';
        socket.on('connect', () =>
          socket.write(`GET /v1/status HTTP/1.1\r\nHost: 127.0.0.1:${svc.port}\r\nAuthorization: Bearer ${token}\r\nConnection: close\r\n\r\n`));
        socket.on('data', (d) => (text += d));
        socket.on('close', () => resolve(text.slice(0, 12)));
        socket.on('error', () => {});
      });
    const answers = await Promise.all(Array.from({ length: 200 }, one));
    const tally = {};
    for (const a of answers) tally[a] = (tally[a] ?? 0) + 1;
    for (const line of Object.keys(tally)) assert.match(line, /^HTTP\/1\.1 (200|503)$/, JSON.stringify(tally));
    assert.ok(tally['HTTP/1.1 200'] > 0);
    console.log('200 connections:', JSON.stringify(tally));

  });

  // A program that opens connections and sends nothing (reconnecting when
  // one is closed) must not keep a client that sends its request out.
  test('half-open connections: a client is still served within 1 s, and they are closed within 2 s', async () => {
    for (const [count, reconnect] of [[120, true], [300, false]]) {
      let holding = true;
      let closedByService = 0;
      const sockets = new Set();
      const hold = () => {
        const s = net.connect(svc.port, '127.0.0.1');
        sockets.add(s);
        s.resume();  // a 503 is read, so that its close is seen
        s.on('error', () => {});
        s.on('close', () => {
          sockets.delete(s);
          if (!holding) return;
          ++closedByService;
          if (reconnect) hold();
        });
      };
      for (let i = 0; i < count; ++i) hold();
      await sleep(700);  // older than the grace a waiting connection gets
      const began = Date.now();
      const answer = await status();
      const took = Date.now() - began;
      assert.equal(answer.status, 200, `${count} half-open`);
      assert.ok(took < 1000, `${count} half-open: served after ${took} ms`);
      await sleep(2500);
      assert.ok(closedByService >= count, `${count} half-open: only ${closedByService} closed by the service`);
      holding = false;
      for (const s of sockets) s.destroy();
      console.log(`${count} half-open connections: a client served in ${took} ms; ${closedByService} closed by the service`);
    }
    // Headers begun but never finished are cut off as well.
    const slow = net.connect(svc.port, '127.0.0.1', () => slow.write('GET /v1/status HTTP/1.1\r\nHost: 127.0.0.1\r\n'));
    slow.on('error', () => {});
    const began = Date.now();
    await new Promise((resolve) => slow.on('close', resolve));
    assert.ok(Date.now() - began < 3500, 'a request whose headers never end is closed');
    await stillServing();
  });
});

describe('HTTP by the book', () => {
  const head = (lines) => `${lines.join('\r\n')}\r\n\r\n`;
  test('a header that may come once comes twice, or a transfer coding other than chunked: 400', async () => {
    const host = `Host: 127.0.0.1:${svc.port}`;
    const auth = `Authorization: Bearer ${token}`;
    const smuggled = `GET /v1/status HTTP/1.1\r\n${host}\r\n${auth}\r\n\r\n`;
    const cases = [
      ['two Host', head(['GET /v1/status HTTP/1.1', host, host, auth])],
      ['two Origin', head(['GET /v1/status HTTP/1.1', host, `Origin: ${ALLOWED}`, `Origin: ${FOREIGN}`])],
      ['two Origin, both allowed', head(['GET /v1/status HTTP/1.1', host, `Origin: ${ALLOWED}`, `Origin: ${ALLOWED}`])],
      ['two Authorization', head(['GET /v1/status HTTP/1.1', host, auth, 'Authorization: Bearer 00'])],
      ['chunked, identity', head(['POST /v1/read HTTP/1.1', host, auth, 'Transfer-Encoding: chunked, identity']) + smuggled],
      ['identity', head(['POST /v1/read HTTP/1.1', host, auth, 'Transfer-Encoding: identity']) + smuggled],
      ['gzip, chunked', head(['POST /v1/read HTTP/1.1', host, auth, 'Transfer-Encoding: gzip, chunked']) + '0\r\n\r\n'],
      ['chunked twice', head(['POST /v1/read HTTP/1.1', host, auth, 'Transfer-Encoding: chunked', 'Transfer-Encoding: chunked']) + '0\r\n\r\n'],
      ['chunked and Content-Length', head(['POST /v1/read HTTP/1.1', host, auth, 'Transfer-Encoding: chunked', 'Content-Length: 5']) + '0\r\n\r\n'],
    ];
    for (const [name, bytes] of cases) {
      const answer = await rawExchange(svc.port, bytes);
      assert.match(answer, /^HTTP\/1\.1 400 /, name);
      assert.equal(answer.split('HTTP/1.1 ').length, 2, `${name}: one answer only, nothing read as a second request`);
      assert.match(answer, /"bad_request"/, name);
    }
    // chunked alone is read as chunked.
    const chunked = await rawExchange(svc.port, head(['POST /v1/read HTTP/1.1', host, auth, 'Transfer-Encoding: chunked', 'Connection: close']) + '0\r\n\r\n');
    assert.match(chunked, /^HTTP\/1\.1 200 /);
    await stillServing();
  });

  test('origins compare without regard to the case of scheme and host, and are answered as configured', async () => {
    for (const origin of ['HTTP://127.0.0.1:1', 'http://127.0.0.1:1', 'Http://127.0.0.1:1']) {
      const answer = await request(svc.port, { origin });
      assert.equal(answer.status, 200, origin);
      assert.equal(answer.headers['access-control-allow-origin'], ALLOWED, origin);
    }
  });
});

describe('stop', () => {
  test('the stop endpoint needs the token even from an allowed origin, then the service exits 0', async () => {
    assert.equal((await request(svc.port, { method: 'POST', path: '/v1/stop', origin: ALLOWED })).status, 401);
    assert.equal((await request(svc.port, { method: 'POST', path: '/v1/stop' })).status, 401);
    await stillServing();
    const events = await openEvents(svc.port, { token });
    assert.equal((await events.next()).type, 'subscribed');
    const answer = await request(svc.port, { method: 'POST', path: '/v1/stop', token });
    assert.equal(answer.status, 200);
    assert.equal(await svc.exited, 0);
    // Subscribers are told the service goes away.
    await eventually(() => events.closed, 'the subscriber to be closed');
    assert.equal(events.closeCode, 1001);
  });

  test('Ctrl+C (SIGINT, which Wine turns into CTRL_C_EVENT) stops the watch and exits 0', async () => {
    const other = await startService({ name: 'ctrlc', cardText: sampleCard('resident.ini') });
    const events = await openEvents(other.port, { token });
    assert.equal((await events.next()).type, 'subscribed');
    assert.equal((await request(other.port, { token })).json.watching, true);
    other.child.kill('SIGINT');
    assert.equal(await other.exited, 0);
    assert.match(other.log, /stopped/);
  });
});
