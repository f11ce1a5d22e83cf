// other_user_client.mjs - the requests serve_other_user_test.mjs makes as
// another user (it runs this under setpriv): every way of asking the service
// for a card, with the token, with an allowed Origin, as a WebSocket, half a
// request, junk. Prints one JSON object: each request's name and the
// beginning of what the service answered. With "--no-stop" the stop request
// and the requests that only wait for the service's timeout are left out
// (for a run as the service's own user).
//   node other_user_client.mjs <port> <token> <allowed origin> [--no-stop]
import net from 'node:net';

const [port, token, origin] = [Number(process.argv[2]), process.argv[3], process.argv[4]];
const host = `Host: 127.0.0.1:${port}`;
const head = (lines) => `${lines.join('\r\n')}\r\n\r\n`;
const requests = {
  'status with the token': head(['GET /v1/status HTTP/1.1', host, `Authorization: Bearer ${token}`]),
  'read with the token': head(['POST /v1/read HTTP/1.1', host, `Authorization: Bearer ${token}`, 'Content-Length: 0']),
  'read from an allowed origin': head(['POST /v1/read HTTP/1.1', host, `Origin: ${origin}`, 'Content-Length: 0']),
  'preflight from an allowed origin': head(['OPTIONS /v1/read HTTP/1.1', host, `Origin: ${origin}`, 'Access-Control-Request-Method: POST']),
  'events from an allowed origin': head(['GET /v1/events HTTP/1.1', host, `Origin: ${origin}`, 'Connection: Upgrade', 'Upgrade: websocket',
    'Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==', 'Sec-WebSocket-Version: 13']),
  'stop with the token': head(['POST /v1/stop HTTP/1.1', host, `Authorization: Bearer ${token}`, 'Content-Length: 0']),
  'headers too large': head(['GET /v1/status HTTP/1.1', host, `X-Filler: ${'a'.repeat(20000)}`]),
  'junk': 'GARBAGE\r\n\r\n',
  'half a request': 'GET /v1/status HTTP/1.1\r\n',
  'nothing at all': '',
};

// What the service answers, up to the end of its status line and headers
// (a WebSocket's 101 stays open after them), or until it closes.
function exchange(bytes) {
  return new Promise((resolve) => {
    const began = Date.now();
    const socket = net.connect(port, '127.0.0.1', () => bytes && socket.write(bytes));
    let text = '';
    let done = false;
    const finish = () => {
      if (done) return;
      done = true;
      socket.destroy();
      resolve({ answer: text.slice(0, 400), ms: Date.now() - began });
    };
    socket.setEncoding('latin1');
    socket.on('data', (d) => {
      text += d;
      if (text.includes('\r\n\r\n')) finish();
    });
    socket.on('error', () => {});
    socket.on('close', finish);
    setTimeout(finish, 8000);
  });
}

// The service's own user: no stop, and nothing that only waits for its timeout.
if (process.argv.includes('--no-stop'))
  for (const name of ['stop with the token', 'half a request', 'nothing at all']) delete requests[name];
const results = {};
for (const [name, bytes] of Object.entries(requests)) results[name] = await exchange(bytes);
console.log(JSON.stringify({ uid: process.getuid(), results }));
