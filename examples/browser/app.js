// app.js - the example page's script, on idcard.js: the service's state in
// Chinese and English, "Connect reader" where the browser needs a click,
// "Read now", and the card shown as it is placed and cleared as it is taken
// away. The service is looked for on port 17600 and the next nine unless
// the page is opened with ?port=N (and ?ports=K to look at K ports).
import { IdCardService, State, describe } from './idcard.js';

const params = new URLSearchParams(location.search);
const options = {};
for (const name of ['port', 'ports', 'timeout', 'promptTimeout', 'bridgeTimeout'])
  if (params.has(name)) options[name] = Number(params.get(name));

const labels = {
  kind: '证件类别 Kind', name: '姓名 Name', sex: '性别 Sex', nation: '民族 Nation', birth_date: '出生日期 Birth date',
  address: '住址 Address', id_number: '公民身份号码 ID number', issuing_authority: '签发机关 Issuing authority',
  valid_from: '有效期起 Valid from', valid_to: '有效期止 Valid to', english_name: '英文姓名 English name',
  english_name_part1: '英文姓名（一）English name (part 1)', english_name_part2: '英文姓名（二）English name (part 2)',
  chinese_name: '中文姓名 Chinese name', nationality: '国籍 Nationality', card_number: '证件号码 Card number',
  issuing_authority_code: '签发机关代码 Authority code', card_version: '证件版本 Card version',
  card_type: '证件类型 Card type', pass_number: '通行证号码 Pass number', issue_count: '签发次数 Issue count',
  renewal_count: '换证次数 Renewal count', previous_card_link: '旧证关联 Previous card', sex_code: '性别代码 Sex code',
  nation_code: '民族代码 Nation code',
};

const $ = (id) => document.getElementById(id);
const reader = new IdCardService(options);

// States in which a click lets idcard.js go on: the browser's prompt, the
// bridge window, or simply looking again.
const clickHelps = new Set([State.PERMISSION_NEEDED, State.PERMISSION_DENIED, State.NOT_RUNNING, State.NOT_ALLOWED]);

function showState() {
  const state = reader.state;
  const box = $('state');
  box.dataset.state = state.name;
  box.dataset.via = state.via || '';
  const zh = document.createElement('span');
  zh.lang = 'zh-CN';
  zh.textContent = describe(state, 'zh');
  const en = document.createElement('span');
  en.lang = 'en';
  en.textContent = describe(state, 'en');
  box.replaceChildren(zh, en);
  $('link').textContent = state.port
    ? `idcard serve 127.0.0.1:${state.port}${state.via === 'bridge' ? '，经读卡服务窗口 · through the card reader window' : ''}`
    : '';
  $('connect-button').hidden = !clickHelps.has(state.name);
  // No reader: no card either, and nothing "taken away".
  if (state.name === State.NO_READER) {
    clearCard();
    showMessage('', '');
  }
}

function showMessage(zh, en, isError) {
  $('message').textContent = zh && en ? `${zh} ${en}` : '';
  $('message').className = isError ? 'error' : '';
}

// Shows a card and its photo (a PNG data URL, or null): one value.
function showCard({ card, photo }) {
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

async function readNow() {
  try {
    showCard(await reader.read());
    showMessage('已读卡。', 'Card read.');
  } catch (error) {
    if (error.state === State.NO_CARD) clearCard();
    showMessage(describe(error, 'zh'), describe(error, 'en'), true);
  }
}

reader.addEventListener('state', showState);
$('connect-button').addEventListener('click', () => reader.connect());
$('read-button').addEventListener('click', readNow);
reader.watch(
  (value) => {
    showCard(value);
    showMessage('已放卡。', 'Card placed.');
  },
  () => {
    clearCard();
    if (reader.state.name !== State.NO_READER) showMessage('卡已取走。', 'Card taken away.');
  },
  () => {},
);
showState();
