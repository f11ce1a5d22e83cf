// serve_stops.mjs - stops of "idcard serve" under load, counted and timed,
// never judged by a test. Each round starts the service under Wine with the
// simulated reader, loads it (clients reading in a loop, subscribers, one
// subscriber that stopped reading while card messages were sent to it,
// connections that send nothing or half a request; every tenth round a
// reader call that never returns), stops it through /v1/stop or Ctrl+C in
// turn, and times its exit. A service still alive 15 s after its stop
// counts as left alive and is killed.
//
//   node bench/serve_stops.mjs [build/mingw] [--rounds N]     (default 200)
import http from 'node:http';
import net from 'node:net';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');
const args = process.argv.slice(2);
const option = (name, fallback) => {
  const at = args.indexOf(name);
  return at >= 0 ? args[at + 1] : fallback;
};
const rounds = Number(option('--rounds', 200));
const build = path.resolve(args.find((a, i) => !a.startsWith('--') && args[i - 1] !== '--rounds') ?? path.join(root, 'build/mingw'));
process.env.WINE_RUN ??= path.join(build, 'tests/wine_run.sh');
process.env.IDCARD_EXE ??= path.join(build, 'bin/idcard.exe');
process.env.SAMPLE_CARDS ??= path.join(root, 'sim/cards');
process.env.WORK_DIR ??= path.join(build, 'bench/serve_stops');
const { EMPTY_READER, openEvents, printToken, request, sampleCard, sleep, startService } = await import('../tests/serve/harness.mjs');

const token = printToken();
const HUNG = sampleCard('resident.ini').replace('[reader]\n', '[reader]\nhang = USB_ReadCard\n');

// Reads in a loop on `count` kept connections until `until()` says stop.
function readers(port, count, until) {
  const agent = new http.Agent({ keepAlive: true, maxSockets: count });
  const one = async () => {
    while (!until()) {
      await new Promise((resolve) => {
        const req = http.request({ host: '127.0.0.1', port, method: 'POST', path: '/v1/read', agent,
          headers: { Host: `127.0.0.1:${port}`, Authorization: `Bearer ${token}` } }, (res) => {
          res.resume();
          res.on('end', resolve);
        });
        req.on('error', resolve);
        req.setTimeout(3000, () => req.destroy());
        req.end();
      });
    }
  };
  return Promise.all(Array.from({ length: count }, one)).finally(() => agent.destroy());
}

const times = [];
let leftAlive = 0;
let badExit = 0;
const began = Date.now();
for (let round = 1; round <= rounds; ++round) {
  const hung = round % 10 === 0;
  const svc = await startService({ name: 'stops', cardText: sampleCard('resident.ini') });
  const sockets = [];
  let stopping = false;
  const reading = readers(svc.port, 4, () => stopping);
  const listener = await openEvents(svc.port, { token });
  const stalled = await openEvents(svc.port, { token });
  stalled.socket?.pause();
  for (let i = 0; i < 3; ++i) {
    svc.place(i % 2 ? EMPTY_READER : sampleCard(i % 4 ? 'foreign.ini' : 'resident.ini'));
    await sleep(700);
  }
  for (let i = 0; i < 30; ++i) sockets.push(net.connect(svc.port, '127.0.0.1').on('error', () => {}));
  const half = net.connect(svc.port, '127.0.0.1', () => half.write('GET /v1/status HTTP/1.1\r\nHost: 127.0.0.1\r\n'));
  sockets.push(half.on('error', () => {}));
  if (hung) {
    svc.place(HUNG);
    await sleep(1500);
  }
  const how = round % 2 ? 'endpoint' : 'ctrl-c';
  const stopAt = Date.now();
  if (how === 'endpoint') request(svc.port, { method: 'POST', path: '/v1/stop', token }).catch(() => {});
  else svc.child.kill('SIGINT');
  let timer;
  const code = await Promise.race([svc.exited, new Promise((resolve) => (timer = setTimeout(() => resolve('alive'), 15000)))]);
  clearTimeout(timer);
  const took = Date.now() - stopAt;
  stopping = true;
  if (code === 'alive') {
    ++leftAlive;
    svc.child.kill('SIGKILL');
    await svc.exited;
    console.log(`round ${round} (${how}${hung ? ', hung reader' : ''}): still alive 15 s after the stop; killed`);
  } else {
    if (code !== 0) ++badExit;
    times.push({ took, hung, how });
  }
  for (const s of [...sockets, listener.socket, stalled.socket]) s?.destroy();
  await reading;
  if (round % 20 === 0) console.log(`${round} stops so far, ${leftAlive} left alive`);
}

const sorted = (list) => [...list].sort((a, b) => a - b);
const summary = (list) => {
  const s = sorted(list);
  if (!s.length) return 'none';
  return `median ${s[Math.floor(s.length / 2)]} ms, max ${s[s.length - 1]} ms`;
};
console.log(`\n${rounds} stops under load in ${Math.round((Date.now() - began) / 1000)} s: ${leftAlive} left alive, ${badExit} with an exit code other than 0`);
console.log(`  reader answering: ${times.filter((t) => !t.hung).length} stops, ${summary(times.filter((t) => !t.hung).map((t) => t.took))}`);
console.log(`  reader call hung: ${times.filter((t) => t.hung).length} stops, ${summary(times.filter((t) => t.hung).map((t) => t.took))}`);
console.log(`  through /v1/stop: ${summary(times.filter((t) => t.how === 'endpoint').map((t) => t.took))}; Ctrl+C: ${summary(times.filter((t) => t.how === 'ctrl-c').map((t) => t.took))}`);
