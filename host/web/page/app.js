// The page of the web display: polls the screen's state and draws the mail client and every
// open dialog from it; what a person does is sent back as input, which the mail client carries
// out through its own input paths. Every text is set as text, never as markup.
"use strict";

const POLL_MS = 300;
const COMBO_HEIGHT = 22;  // pixels: a closed combo box, as the dialog font measures
let lastState = "";
let focusKey = null;  // the control that has the page's keyboard focus, kept across redraws

function scale() {
  return parseFloat(getComputedStyle(document.documentElement).getPropertyValue("--scale")) || 1.5;
}

function el(tag, className, text) {
  const node = document.createElement(tag);
  if (className) node.className = className;
  if (text !== undefined) node.textContent = text;
  return node;
}

// A control's text with its mnemonic ("&Next" shows N underlined, "&&" a single "&").
function labelled(node, text) {
  let rest = String(text || "");
  while (rest.length) {
    const at = rest.indexOf("&");
    if (at < 0 || at === rest.length - 1) { node.append(rest.replace(/&$/, "")); break; }
    node.append(rest.slice(0, at));
    const next = rest[at + 1];
    if (next === "&") node.append("&");
    else node.append(el("span", "mnemonic", next));
    rest = rest.slice(at + 2);
  }
  return node;
}

function say(text) { document.getElementById("message").textContent = text || ""; }

// Inputs go one after the other, in the order the person made them.
let sending = Promise.resolve();
function send(input) {
  sending = sending.then(() => post(input));
  return sending;
}

async function post(input) {
  try {
    const response = await fetch("input", {
      method: "POST",
      headers: { "Content-Type": "application/json" },
      body: JSON.stringify(input),
    });
    const answer = response.headers.get("Content-Type") === "application/json" ? await response.json() : null;
    say(answer && !answer.ok ? answer.failure : response.ok ? "" : "The mail client did not take the input.");
  } catch (e) {
    say("The mail client cannot be reached.");
  }
  setTimeout(poll, 40);
}

// ---- the mail client ------------------------------------------------------------------

function drawButtons(container, window, bars, ribbon) {
  for (const control of ribbon) {
    const b = el("button", "ribbon-button", control.label || control.id);
    b.dataset.ribbon = control.id;
    b.onclick = () => send({ action: "ribbon", window, control: control.id });
    container.ribbon.append(b);
  }
  for (const bar of bars) {
    if (!bar.buttons.length) continue;
    container.bars.append(el("span", "bar-name", bar.name));
    for (const button of bar.buttons) {
      const b = el("button", "bar-button", button.caption);
      b.disabled = !button.enabled || !bar.enabled;
      b.onclick = () => send({ action: "barButton", window, bar: bar.name, button: button.index });
      container.bars.append(b);
    }
  }
}

function itemColumns(items) {
  if (items.some(i => i.kind === "TaskItem"))
    return [["Subject", "subject"], ["Status", "status"], ["% Complete", "percent"], ["Due", "due"], ["Attachments", "attachments"]];
  if (items.some(i => i.kind === "MailItem"))
    return [["From", "from"], ["Subject", "subject"], ["Received", "received"], ["Attachments", "attachments"]];
  return [["Name", "subject"]];
}

function drawItems(table, items) {
  table.replaceChildren();
  const columns = itemColumns(items);
  const head = el("tr");
  for (const [title] of columns) head.append(el("th", "", title));
  table.append(head);
  for (const item of items) {
    const row = el("tr", item.selected ? "selected" : "");
    row.dataset.item = item.id;
    for (const [, key] of columns) row.append(el("td", "", key === "attachments" ? (item[key] ? String(item[key]) : "") : item[key] ?? ""));
    row.onclick = () => send({ action: "selectItem", item: item.id });
    row.ondblclick = () => send({ action: "openItem", item: item.id });
    table.append(row);
  }
}

function drawInspector(window) {
  const box = el("section", "inspector");
  box.dataset.window = window.index;
  const title = el("div", "inspector-title");
  title.append(el("span", "", window.item.subject || "(no subject)"));
  const close = el("button", "close", "×");
  close.title = "Close";
  close.onclick = () => send({ action: "closeItem", window: window.index });
  title.append(close);
  box.append(title);
  const parts = { ribbon: el("div", "ribbon"), bars: el("div", "bars") };
  drawButtons(parts, window.index, window.bars, window.ribbon);
  box.append(parts.ribbon, parts.bars);
  const fields = el("dl");
  const add = (name, value) => { if (value) fields.append(el("dt", "", name), el("dd", "", value)); };
  add("From", window.item.from);
  add("To", window.to);
  add("Cc", window.cc);
  add("Subject", window.item.subject);
  add("Status", window.item.status);
  add("% Complete", window.item.percent);
  add("Due", window.item.due);
  add("Attachments", window.attachmentNames.join("; "));
  box.append(fields, el("pre", "", window.body));
  return box;
}

function drawClient(client, blocked) {
  document.getElementById("client").classList.toggle("blocked", blocked);
  const folders = document.getElementById("folders");
  folders.replaceChildren();
  const explorer = client.explorer;
  for (const folder of client.folders) {
    const li = el("li", explorer && folder.name === explorer.folder ? "current" : "");
    li.dataset.folder = folder.name;
    li.append(folder.name, " ", el("span", "count", "(" + folder.count + ")"));
    li.onclick = () => send({ action: "folder", folder: folder.name });
    folders.append(li);
  }
  const parts = { ribbon: document.getElementById("ribbon"), bars: document.getElementById("bars") };
  parts.ribbon.replaceChildren();
  parts.bars.replaceChildren();
  document.getElementById("folder-title").textContent = explorer ? "— " + explorer.folder : "";
  drawItems(document.getElementById("items"), explorer ? explorer.items : []);
  if (explorer) drawButtons(parts, "explorer", explorer.bars, explorer.ribbon);
  for (const entry of explorer ? explorer.tools : []) {
    const b = el("button", "bar-button tools-button", entry.caption);
    b.dataset.action = entry.action;
    b.onclick = () => send({ action: entry.action });
    parts.bars.append(b);
  }
  document.getElementById("inspectors").replaceChildren(...client.inspectors.map(drawInspector));
}

// ---- dialogs ----------------------------------------------------------------------------

const NAMED_KEYS = {
  Enter: "Return", Escape: "Escape", Tab: "Tab", Backspace: "Backspace", " ": "Space", ArrowLeft: "Left",
  ArrowRight: "Right", ArrowUp: "Up", ArrowDown: "Down", Home: "Home", End: "End", Delete: "Delete",
  PageUp: "PageUp", PageDown: "PageDown",
};

// Keys typed where a control has the focus go to the dialog as a person's keys.
function takeKeys(node, dialog, control) {
  node.tabIndex = 0;
  node.onkeydown = (e) => {
    if (e.ctrlKey || e.metaKey || e.altKey) return;
    if (e.key.length === 1 && e.key !== " ") {
      send({ action: "type", dialog, control, text: e.key });
    } else if (NAMED_KEYS[e.key]) {
      send(e.key === " " ? { action: "type", dialog, control, text: " " } : { action: "key", dialog, key: NAMED_KEYS[e.key] });
    } else {
      return;
    }
    e.preventDefault();
  };
}

function drawListView(node, c, dialog) {
  const table = el("table");
  const widths = c.columns.map(col => col.width * scale());
  const groupCols = el("colgroup");
  for (const w of widths) { const col = el("col"); col.style.width = w + "px"; groupCols.append(col); }
  table.append(groupCols);
  // Laid out at the list's own sizes, so that a cell's editor lies over its cell.
  table.style.width = widths.reduce((sum, w) => sum + w, 0) + "px";
  const rowHeight = c.rowHeight * scale() + "px";
  if (c.header && c.columns.length) {
    const head = el("tr");
    head.style.height = c.headerHeight * scale() + "px";
    for (const col of c.columns) head.append(el("th", "", col.text));
    table.append(head);
  }
  c.rows.forEach((cells, row) => {
    const tr = el("tr", row === c.selection ? "selected" : "");
    tr.style.height = rowHeight;
    tr.dataset.row = row;
    cells.forEach((text, column) => {
      const td = el("td");
      const check = c.checks[row];
      if (column === 0 && check) td.append(el("span", "box", check === 2 ? "✓" : ""), " ");
      td.append(text);
      td.dataset.column = column;
      td.onclick = () => send({ action: "clickCell", dialog, control: c.id, row, column });
      tr.append(td);
    });
    table.append(tr);
  });
  node.append(table);
}

function drawDate(node, c, dialog) {
  const input = el("input");
  input.type = "text";
  input.value = c.date;
  input.placeholder = "YYYY-MM-DD";
  input.disabled = !c.enabled;
  input.dataset.key = dialog + ":" + c.handle + ":input";
  const commit = () => { if (input.value !== c.date) send({ action: "setDate", dialog, control: c.id, date: input.value }); };
  input.onkeydown = (e) => { if (e.key === "Enter") { e.preventDefault(); commit(); } };
  input.onchange = commit;
  input.onfocus = () => send({ action: "click", dialog, control: c.id });  // the picker takes the focus
  node.append(input);
}

function drawControl(c, dialog) {
  const kind = c.kind;
  const tag = kind === "button" ? "button" : kind === "combo" ? "select" : "div";
  const node = el(tag, "control " + kind);
  node.dataset.control = c.id;
  node.dataset.key = dialog + ":" + c.handle;
  if (!c.enabled) node.classList.add("disabled");
  if (c.focused) node.classList.add("focused");
  const s = scale();
  // A combo box's rectangle holds its dropped list too; closed it is one line high.
  const height = kind === "combo" ? Math.min(c.h, COMBO_HEIGHT) : c.h;
  Object.assign(node.style, { left: c.x * s + "px", top: c.y * s + "px", width: c.w * s + "px", height: height * s + "px" });
  const click = () => send({ action: "click", dialog, control: c.id });
  switch (kind) {
  case "button":
    labelled(node, c.text);
    node.disabled = !c.enabled;
    if (c.default) node.classList.add("default");
    node.onclick = click;
    break;
  case "check":
  case "radio":
    node.append(el("span", "box", c.checked === 1 ? (kind === "check" ? "✓" : "●") : c.checked === 2 ? "■" : ""));
    labelled(node.appendChild(el("span")), c.text);
    node.onclick = click;
    break;
  case "group":
    labelled(node.appendChild(el("span", "legend")), c.text);
    break;
  case "label":
    labelled(node, c.text);
    node.classList.add(c.align);
    break;
  case "icon":
    node.textContent = "i";
    break;
  case "bitmap":
    node.textContent = "image";
    break;
  case "edit":
    node.textContent = c.text;
    for (const flag of ["multiline", "readonly"]) if (c[flag]) node.classList.add(flag);
    node.classList.add(c.align);
    node.setAttribute("role", "textbox");
    node.onclick = click;
    takeKeys(node, dialog, c.id);
    break;
  case "listbox":
    c.items.forEach((text, row) => {
      const r = el("div", "row" + (row === c.selection ? " selected" : ""), text);
      r.dataset.row = row;
      r.onclick = () => send({ action: "selectRow", dialog, control: c.id, row });
      node.append(r);
    });
    break;
  case "combo":
    if (c.selection < 0) node.append(el("option", "", ""));
    for (const text of c.items) node.append(el("option", "", text));
    node.selectedIndex = c.selection < 0 ? 0 : c.selection;
    node.disabled = !c.enabled;
    node.onchange = () => send({ action: "selectItem", dialog, control: c.id, text: node.value });
    break;
  case "listview":
    drawListView(node, c, dialog);
    break;
  case "date":
    drawDate(node, c, dialog);
    break;
  case "progress": {
    const span = c.high - c.low;
    const fill = el("div", "fill");
    fill.style.width = (span > 0 ? Math.max(0, Math.min(100, (c.position - c.low) * 100 / span)) : 0) + "%";
    node.append(fill);
    node.dataset.position = c.position;
    break;
  }
  case "status":
    c.parts.forEach((text, i) => {
      const part = el("div", "part", text);
      const left = i ? c.edges[i - 1] : 0;
      const right = c.edges[i] < 0 ? c.w : c.edges[i];
      part.style.width = Math.max(0, right - left) * s + "px";
      node.append(part);
    });
    break;
  default:
    node.textContent = c.text;
  }
  return node;
}

// Controls and dialogs that did not change keep their nodes, so a click that has begun on
// one is not lost to a redraw when something else in the dialog moves (a progress bar).
let controlNodes = new Map();  // "dialog:control" -> {text, node}
let dialogNodes = new Map();   // dialog handle -> its section and parts
let lastClient = "";

// Moving a node out and back would cancel a click on it half-way, so only a changed list is put in.
function replaceIfChanged(container, nodes) {
  if (nodes.length !== container.children.length || nodes.some((n, i) => container.children[i] !== n))
    container.replaceChildren(...nodes);
}

function controlNode(c, dialog, fresh) {
  const key = dialog + ":" + c.handle;
  const text = JSON.stringify(c) + "@" + scale();
  const known = controlNodes.get(key);
  const entry = known && known.text === text ? known : { text, node: drawControl(c, dialog) };
  fresh.set(key, entry);
  return entry.node;
}

function dialogNode(d, freshControls) {
  let known = dialogNodes.get(d.handle);
  if (!known) {
    const node = el("section", "dialog");
    node.dataset.dialog = d.handle;
    node.setAttribute("role", "dialog");
    const title = el("div", "dialog-title");
    const caption = el("span", "caption");
    const page = el("span", "page-caption");
    const close = el("button", "close", "×");
    close.title = "Close";
    close.onclick = () => send({ action: "close", dialog: d.handle });
    title.append(caption, page, close);
    const body = el("div", "dialog-body");
    node.append(title, body);
    known = { node, caption, page, body };
  }
  known.page.textContent = d.wizard && d.wizard.pageCaption ? d.wizard.pageCaption : "";
  const s = scale();
  known.node.className = "dialog" + (d.enabled ? "" : " disabled");
  known.node.dataset.template = d.templateId;
  known.caption.textContent = d.caption;
  known.body.style.width = d.w * s + "px";
  known.body.style.height = d.h * s + "px";
  replaceIfChanged(known.body, d.controls.map(c => controlNode(c, d.handle, freshControls)));
  return known;
}

function draw(state) {
  const active = document.activeElement;
  if (active && active.dataset && active.dataset.key) focusKey = active.dataset.key;
  // What a person is still typing into a field of the page's own survives a redraw of it.
  const typed = active && active.tagName === "INPUT"
    ? { key: active.dataset.key, value: active.value, start: active.selectionStart, end: active.selectionEnd } : null;
  const blocked = state.dialogs.length > 0;
  const client = JSON.stringify(state.client) + blocked;
  if (client !== lastClient) {
    lastClient = client;
    drawClient(state.client, blocked);
  }
  document.getElementById("backdrop").hidden = !blocked;
  const freshControls = new Map();
  const freshDialogs = new Map();
  const sections = state.dialogs.map(d => {
    const known = dialogNode(d, freshControls);
    freshDialogs.set(d.handle, known);
    return known.node;
  });
  replaceIfChanged(document.getElementById("dialogs"), sections);
  controlNodes = freshControls;
  dialogNodes = freshDialogs;
  // The keyboard follows the dialog's own focus (Tab, a default button), where the page can
  // hold it; otherwise it stays where the person put it.
  const innermost = sections.length ? sections[sections.length - 1] : null;
  const platformFocus = innermost && innermost.querySelector(".control.focused");
  const typingHere = document.activeElement && document.activeElement.tagName === "INPUT";
  if (platformFocus && platformFocus.tabIndex >= 0 && !platformFocus.disabled && !typingHere)
    focusKey = platformFocus.dataset.key;
  if (focusKey && document.activeElement !== document.querySelector('[data-key="' + CSS.escape(focusKey) + '"]')) {
    const again = document.querySelector('[data-key="' + CSS.escape(focusKey) + '"]');
    if (again && again.tabIndex >= 0) {
      again.focus();
      if (typed && again.tagName === "INPUT" && typed.key === focusKey) {
        again.value = typed.value;
        again.setSelectionRange(typed.start, typed.end);
      }
    }
  }
}

async function poll() {
  try {
    const response = await fetch("state");
    if (!response.ok) return;
    const text = await response.text();
    if (text !== lastState) {
      lastState = text;
      draw(JSON.parse(text));
    }
  } catch (e) {
    say("The mail client cannot be reached.");
  }
}

poll();
setInterval(poll, POLL_MS);
