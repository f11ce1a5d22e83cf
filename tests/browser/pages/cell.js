// cell.js - drives idcard.js for the browser tests: the state after the
// first check, after a click on Connect and after a click on Read; the
// card of a read and of the first card event, each with its photo. The
// page's query gives idcard.js's options (port, ports, timeouts).
import { IdCardService } from './idcard.js';

const params = new URLSearchParams(location.search);
const options = {};
for (const name of ['port', 'ports', 'timeout', 'promptTimeout', 'bridgeTimeout'])
  if (params.has(name)) options[name] = Number(params.get(name));

const brief = (state) => ({ name: state.name, via: state.via, port: state.port });
const service = new IdCardService(options);
const cell = { loaded: null, connected: null, read: null, events: [], states: [] };
window.cell = cell;
window.service = service;
service.addEventListener('state', () => {
  cell.states.push(brief(service.state));
  document.getElementById('state').textContent = service.state.name;
});
service.checking.then((state) => (cell.loaded = brief(state)));
document.getElementById('connect').addEventListener('click', async () => {
  cell.connected = brief(await service.connect());
});
document.getElementById('read').addEventListener('click', async () => {
  try {
    const { card, photo } = await service.read();
    cell.read = { card, photo };
  } catch (error) {
    cell.read = { error: error.state, code: error.code };
  }
});
// Starts the watch: its messages land in cell.events.
window.startWatch = () => {
  cell.watch = service.watch(
    ({ card, photo }) => cell.events.push({ type: 'card', card, photo }),
    () => cell.events.push({ type: 'removed' }),
    (reader) => cell.events.push({ type: 'reader', reader }),
  );
};
