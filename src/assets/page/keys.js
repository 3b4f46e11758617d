
/* ===== Keys panel =====
   Lists every key of the song view and its modes, drawn from the action
   table each time it opens, so that it shows exactly the keys that work.
   An action appears when it has a `key` and a `mode`; its `keys` names the
   key as printed (else the key's own name) and `help` says what it does. */
const KEY_MODES = [
  ['song', 'בשיר'],
  ['rows', 'בשורות (גם בתוך שדה)'],
  ['tap', 'בסנכרון בהקשה'],
  ['review', 'בבדיקת השורות'],
  ['redo', 'בתזמון שורה מחדש (R)'],
  ['full', 'בקריוקי במסך מלא'],
  ['wave', 'בגל הקול (הזמן רץ משמאל לימין)'],
  ['cal', 'בכיול ההקשה'],
  ['work', 'בזמן התמלול'],
  ['book', 'בבחירת השירים לשירון'],
];
const KEY_NAMES = { ' ': 'רווח', '+': '+', '-': '−', Escape: 'Esc', ArrowLeft: '←', ArrowRight: '→', ArrowUp: '↑', ArrowDown: '↓' };

function keyName(a) {
  return a.keys || KEY_NAMES[a.key] || a.key;
}

// The keys of the actions that `take`; keys that do the same thing share a line.
function keyRows(take) {
  const byHelp = new Map();
  for (const a of ACTIONS) {
    if (!a.key || !a.mode || !take(a)) continue;
    const names = byHelp.get(a.help) || [];
    names.push(keyName(a));
    byHelp.set(a.help, names);
  }
  return [...byHelp].map(([help, names]) => ({ help, names }));
}

function keyList(rows) {
  const list = el('dl', 'keyList');
  for (const { help, names } of rows) {
    const dt = el('dt');
    names.forEach((n, i) => {
      if (i) dt.append(' / ');
      const k = el('kbd', null, n);
      k.dir = 'ltr';
      dt.append(k);
    });
    list.append(dt, el('dd', null, help || ''));
  }
  return list;
}

// One list per mode; a mode missing from KEY_MODES still shows, at the end.
function drawKeys() {
  const known = KEY_MODES.map(m => m[0]);
  const groups = KEY_MODES.map(([mode, title]) => [title, keyRows(a => a.mode === mode)]);
  groups.push(['עוד', keyRows(a => !known.includes(a.mode))]);
  const parts = [];
  for (const [title, rows] of groups) if (rows.length) parts.push(el('h3', null, title), keyList(rows));
  $('keysList').replaceChildren(...parts);
}

function openKeys() {
  drawKeys();
  rememberFocus('keys');
  S.dlg.keys = true;
  drawDialogs();
  $('keysX').focus();
}

function closeKeys() {
  S.dlg.keys = false;
  drawDialogs();
  restoreFocus('keys');
}
