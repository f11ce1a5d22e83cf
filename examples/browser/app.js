// app.js - the example page's script: plain fetch and WebSocket against
// "idcard serve". The service's address is http://127.0.0.1:17600 unless the
// page is opened with ?service=http://127.0.0.1:<port>.
'use strict';

const service = new URLSearchParams(location.search).get('service') || 'http://127.0.0.1:17600';

const labels = {
  kind: 'Kind', name: 'Name', sex: 'Sex', nation: 'Nation', birth_date: 'Birth date', address: 'Address',
  id_number: 'ID number', issuing_authority: 'Issuing authority', valid_from: 'Valid from', valid_to: 'Valid to',
  english_name: 'English name', english_name_part1: 'English name (part 1)', english_name_part2: 'English name (part 2)',
  chinese_name: 'Chinese name', nationality: 'Nationality', card_number: 'Card number',
  issuing_authority_code: 'Authority code', card_version: 'Card version', card_type: 'Card type',
  pass_number: 'Pass number', issue_count: 'Issue count', renewal_count: 'Renewal count',
  previous_card_link: 'Previous card', sex_code: 'Sex code', nation_code: 'Nation code',
};

const $ = (id) => document.getElementById(id);

function showMessage(text, isError) {
  $('message').textContent = text;
  $('message').className = isError ? 'error' : '';
}

// Shows a card object and its photo (a PNG data URL, or null).
function showCard(card, photo) {
  const list = $('card');
  list.replaceChildren();
  for (const [key, value] of Object.entries(card)) {
    const term = document.createElement('dt');
    term.textContent = labels[key] || key;
    const detail = document.createElement('dd');
    detail.textContent = value;  // text, never HTML: card values are data
    detail.dataset.key = key;
    list.append(term, detail);
  }
  if (photo) $('photo').src = photo;
  else $('photo').removeAttribute('src');
}

function clearCard() {
  $('card').replaceChildren();
  $('photo').removeAttribute('src');
}

async function call(method, path) {
  const response = await fetch(service + path, { method });
  const body = await response.json();
  if (!response.ok) throw new Error(body.error ? `${body.error.code}: ${body.error.message}` : response.statusText);
  return body;
}

// The reader's connection and whether it answers: {connection, port,
// present} from /v1/status or a reader_lost / reader_found message. The
// service finds a reader that was unplugged or moved again by itself.
function showReader(reader) {
  const place = reader.connection ? reader.connection + (reader.port ? ` ${reader.port}` : '') : 'none';
  $('reader-state').textContent = reader.present ? `on ${place}` : `not answering (last on ${place})`;
}

async function showStatus() {
  try {
    const status = await call('GET', '/v1/status');
    $('service-state').textContent =
      `${status.service.name} ${status.service.version}, ` + (status.reader.found ? 'reader found' : 'no reader');
    showReader(status.reader);
  } catch (error) {
    $('service-state').textContent = 'not reachable';
    showMessage(`The service did not answer (${error.message}). Is idcard serve running, and is this page's origin allowed?`, true);
  }
}

async function readNow() {
  try {
    const answer = await call('POST', '/v1/read');
    showCard(answer.card, answer.photo);
    showMessage('Card read.');
  } catch (error) {
    showMessage(error.message, true);
  }
}

// The event stream: one message per card placed, "removed" when it is taken
// away, "reader_lost" / "reader_found" as the reader goes and comes back.
// Reconnects after a few seconds if the service goes away.
function listen() {
  const socket = new WebSocket(service.replace(/^http/, 'ws') + '/v1/events');
  socket.onmessage = (event) => {
    const message = JSON.parse(event.data);
    if (message.type === 'subscribed') $('events-state').textContent = 'listening';
    else if (message.type === 'card') {
      showCard(message.card, message.photo);
      showMessage('Card placed.');
    } else if (message.type === 'removed') {
      clearCard();
      showMessage('Card taken away.');
    } else if (message.type === 'reader_lost' || message.type === 'reader_found') {
      showReader(message.reader);
      showMessage(message.type === 'reader_lost' ? 'The reader does not answer; looking for it…' : 'Reader found again.');
    } else if (message.error) showMessage(`${message.error.code}: ${message.error.message}`, true);
  };
  socket.onclose = () => {
    $('events-state').textContent = 'closed';
    setTimeout(listen, 3000);
  };
}

$('read-button').addEventListener('click', readNow);
showStatus();
listen();
