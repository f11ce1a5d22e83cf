// serve_bench.mjs - the figures of "idcard serve", printed, never judged by a
// test. Under Wine with the simulated reader, from the build folder:
//
//   node bench/serve_bench.mjs [build/mingw] [--quick]
//
//   1. POST /v1/read against a direct ReadIdCard + GetIdCardData(28) in a C
//      host (serve_read_host.exe), same card, interleaved;
//   2. a card placed to its WebSocket message, for 1 and 100 subscribers:
//      the service's own time from the library's callback to every
//      subscriber's connection (its log line), and when the message arrives;
//   3. GET /v1/status requests per second under 50 clients, and the
//      service's CPU meanwhile;
//   4. idle CPU with one subscriber and no card.
//
// CPU is the service process's own (its Linux process under Wine: user and
// system time from /proc), the wineserver's not included.
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import readline from 'node:readline';
import { fileURLToPath } from 'node:url';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');
const args = process.argv.slice(2);
const quick = args.includes('--quick');
const build = path.resolve(args.find((a) => !a.startsWith('--')) ?? path.join(root, 'build/mingw'));
process.env.WINE_RUN ??= path.join(build, 'tests/wine_run.sh');
process.env.IDCARD_EXE ??= path.join(build, 'bin/idcard.exe');
process.env.SAMPLE_CARDS ??= path.join(root, 'sim/cards');
process.env.WORK_DIR ??= path.join(build, 'bench/serve_bench');
const { EMPTY_READER, openEvents, printToken, sampleCard, sleep, startService, stopService, workDir } = await import(
  '../tests/serve/harness.mjs');

const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted.length ? sorted[Math.floor(sorted.length / 2)] : NaN;
};
const mean = (values) => values.reduce((a, b) => a + b, 0) / values.length;
const fixed = (value, digits = 2) => (Number.isFinite(value) ? value.toFixed(digits) : '-');

// CPU seconds (user + system) of a Linux process so far.
function cpuSeconds(pid) {
  const stat = fs.readFileSync(`/proc/${pid}/stat`, 'utf8');
  const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
  return (Number(fields[11]) + Number(fields[12])) / 100;  // utime, stime in clock ticks (USER_HZ 100)
}

const token = printToken();
const keepAlive = new http.Agent({ keepAlive: true, maxSockets: 64 });
function call(port, method, target) {
  return new Promise((resolve, reject) => {
    const req = http.request({ host: '127.0.0.1', port, method, path: target, agent: keepAlive,
      headers: { Host: `127.0.0.1:${port}`, Authorization: `Bearer ${token}` } }, (res) => {
      let size = 0;
      res.on('data', (chunk) => (size += chunk.length));
      res.on('end', () => resolve({ status: res.statusCode, size }));
    });
    req.on('error', reject);
    req.end();
  });
}

const svc = await startService({ name: 'bench', cardText: sampleCard('resident.ini') });
const logLines = () => svc.log.split('\n');
console.log(`idcard serve bench (${quick ? 'quick' : 'full'} run), service on port ${svc.port}, ${os.cpus().length} cores`);

// 1. Reads.
{
  const card = path.join(workDir(), 'host.ini');
  fs.writeFileSync(card, sampleCard('resident.ini'));
  const host = spawn(process.env.WINE_RUN, [path.join(build, 'bin/serve_read_host.exe')], {
    cwd: path.join(build, 'bin'), env: { ...process.env, RECOGN_SIM_CARD: 'Z:' + card.replaceAll('/', '\\') },
    stdio: ['pipe', 'pipe', 'inherit'] });
  const lines = readline.createInterface({ input: host.stdout });
  const nextLine = () => new Promise((resolve) => lines.once('line', resolve));
  if ((await nextLine()) !== 'ready') throw new Error('serve_read_host did not start');
  const direct = [], fetches = [], served = [];
  const rounds = quick ? 20 : 100;
  for (let i = -5; i < rounds; ++i) {  // five rounds to warm up
    host.stdin.write('read\n');
    const [result, bytes, us, fetchUs] = (await nextLine()).split(' ').map(Number);
    if (result !== 0 || bytes <= 1) throw new Error('the direct read failed');
    const began = process.hrtime.bigint();
    const answer = await call(svc.port, 'POST', '/v1/read');
    const ms = Number(process.hrtime.bigint() - began) / 1e6;
    if (answer.status !== 200) throw new Error(`POST /v1/read answered ${answer.status}`);
    if (i >= 0) {
      direct.push(us / 1000);
      fetches.push(fetchUs / 1000);
      served.push(ms);
    }
  }
  host.stdin.end();
  console.log(`\n1. A read, ${rounds} of each, interleaved (same card):`);
  console.log(`   direct ReadIdCard + GetIdCardData(28) in a C host: median ${fixed(median(direct))} ms, mean ${fixed(mean(direct))} ms` +
    ` (of which GetIdCardData(28): median ${fixed(median(fetches), 3)} ms)`);
  console.log(`   POST /v1/read (keep-alive, to the last byte):      median ${fixed(median(served))} ms, mean ${fixed(mean(served))} ms`);
  console.log(`   ratio of medians ${fixed(median(served) / median(direct))} (goal <= 1.2)`);
  // What HTTP itself costs here: the same answer without a reader call (the
  // card the watch keeps), and the smallest answer.
  const events = await openEvents(svc.port, { token });
  await events.next();
  await events.next();
  const held = [], small = [];
  for (let i = 0; i < rounds; ++i) {
    let began = process.hrtime.bigint();
    if ((await call(svc.port, 'POST', '/v1/read')).status !== 200) throw new Error('no held card');
    held.push(Number(process.hrtime.bigint() - began) / 1e6);
    began = process.hrtime.bigint();
    await call(svc.port, 'GET', '/v1/status');
    small.push(Number(process.hrtime.bigint() - began) / 1e6);
  }
  events.close();
  console.log(`   for comparison: POST /v1/read during the watch (the kept card, no reader call) median ${fixed(median(held))} ms;` +
    ` GET /v1/status median ${fixed(median(small))} ms`);
  await sleep(1000);
}

// 2. Card events.
async function eventRounds(subscribers, rounds) {
  const clients = await Promise.all(Array.from({ length: subscribers }, () => openEvents(svc.port, { token })));
  for (const c of clients) if ((await c.next()).type !== 'subscribed') throw new Error('not subscribed');
  const inService = [], fetch = [], spread = [];
  for (let i = 0; i < rounds; ++i) {
    svc.place(EMPTY_READER);
    for (const c of clients) c.messages.length = 0;
    await sleep(900);
    for (const c of clients) c.messages.length = 0;
    const before = logLines().length;
    svc.place(sampleCard('resident.ini'));
    const arrivals = await Promise.all(clients.map(async (c) => {
      for (;;) {
        const m = await c.next(10000);
        if (m.type === 'card') return Number(process.hrtime.bigint()) / 1e6;
      }
    }));
    spread.push(Math.max(...arrivals) - Math.min(...arrivals));
    await sleep(50);
    const line = logLines().slice(before - 1).find((l) => l.includes('card event to'));
    const match = line && / ([\d.]+) ms after the library's callback \(its fetch ([\d.]+) ms\)/.exec(line);
    if (match) {
      inService.push(Number(match[1]));
      fetch.push(Number(match[2]));
    }
  }
  for (const c of clients) c.close();
  return { inService, fetch, spread };
}
{
  const rounds = quick ? 4 : 12;
  console.log(`\n2. A card placed to its WebSocket message, ${rounds} cards each:`);
  for (const subscribers of [1, 100]) {
    const { inService, fetch, spread } = await eventRounds(subscribers, rounds);
    const own = inService.map((ms, i) => ms - fetch[i]);
    console.log(`   ${String(subscribers).padStart(3)} subscriber(s): library callback to every connection median ${fixed(median(inService), 3)} ms` +
      ` (max ${fixed(Math.max(...inService), 3)}), of which GetIdCardData(28) ${fixed(median(fetch), 3)} ms and the service` +
      ` ${fixed(median(own), 3)} ms${subscribers > 1 ? `; first to last arrival ${fixed(median(spread))} ms` : ''}`);
  }
  console.log('   (goal <= 1 ms for one subscriber)');
  svc.place(sampleCard('resident.ini'));
  await sleep(1000);
}

// 3. Status under load.
{
  const seconds = quick ? 2 : 5;
  let count = 0, failed = 0;
  const cpuBefore = cpuSeconds(svc.child.pid);
  const until = Date.now() + seconds * 1000;
  const began = Date.now();
  await Promise.all(Array.from({ length: 50 }, async () => {
    while (Date.now() < until) {
      const answer = await call(svc.port, 'GET', '/v1/status');
      if (answer.status === 200) ++count;
      else ++failed;
    }
  }));
  const elapsed = (Date.now() - began) / 1000;
  const cpu = cpuSeconds(svc.child.pid) - cpuBefore;
  console.log(`\n3. GET /v1/status from 50 clients (keep-alive) for ${seconds} s:`);
  console.log(`   ${fixed(count / elapsed, 0)} requests per second (${failed} not 200); the service used ${fixed((cpu / elapsed) * 100, 1)} % of one core`);
}

// 4. Idle.
{
  const seconds = quick ? 10 : 30;
  svc.place(EMPTY_READER);
  const events = await openEvents(svc.port, { token });
  await events.next();
  await sleep(2000);
  const cpuBefore = cpuSeconds(svc.child.pid);
  const began = Date.now();
  await sleep(seconds * 1000);
  const cpu = cpuSeconds(svc.child.pid) - cpuBefore;
  const elapsed = (Date.now() - began) / 1000;
  events.close();
  console.log(`\n4. Idle, one subscriber, no card, ${seconds} s: ${fixed((cpu / elapsed) * 100, 3)} % of one core (goal <= 0.1 %;` +
    ` /proc counts in 10 ms ticks: ${fixed(cpu * 100, 0)} ticks)`);
}

keepAlive.destroy();
await stopService(svc, token);
