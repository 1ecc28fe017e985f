// The live view of the simulated board: follows the simulator's event stream
// and shows the panels, LEDs, pins, buttons, encoders, the console and the
// kernel log; sends the page's input (keys, presses, turns) back.
(function () {
  "use strict";

  const token = new URLSearchParams(location.search).get("t") || "";
  const $ = (id) => document.getElementById(id);

  // What the page shows, for people's tools and for tests.
  const view = {
    panels: {},     // id -> {canvas, width, height, shown, frames, draws, delays}
    parts: {},      // name -> last state text
    status: null,   // the status LED: 1 lit, 0 dark
    history: [],    // [time ms, name, state] for every LED change shown
    term: null,
    connected: false,
  };
  window.tazmelView = view;

  // The board's pins by number, named as the board's silkscreen does.
  const pinNames = [];
  for (let i = 0; i < 30; i++) {
    pinNames.push(i <= 22 ? "GP" + i : { 23: "P_23", 24: "P_24", 25: "LED", 26: "GP26_A0", 27: "GP27_A1",
      28: "GP28_A2", 29: "P_29" }[i]);
  }

  function post(path, body) {
    return fetch(path, { method: "POST", headers: { "X-Tazmel-Token": token }, body: body || "" });
  }

  function bytesOf(b64) {
    const s = atob(b64);
    const out = new Uint8Array(s.length);
    for (let i = 0; i < s.length; i++) out[i] = s.charCodeAt(i);
    return out;
  }

  function element(tag, cls, text) {
    const e = document.createElement(tag);
    if (cls) e.className = cls;
    if (text !== undefined) e.textContent = text;
    return e;
  }

  // ---- the console ----

  let termReadOnly = true;
  const term = new Terminal({ cols: 80, rows: 24, scrollback: 5000, cursorBlink: true,
    fontFamily: "monospace", fontSize: 14, disableStdin: true });
  term.open($("terminal"));
  view.term = term;
  // Keys go out in order, one request at a time, gathered while one is on its way.
  let pendingKeys = "";
  let sendingKeys = false;
  async function flushKeys() {
    if (sendingKeys || !pendingKeys) return;
    sendingKeys = true;
    const data = pendingKeys;
    pendingKeys = "";
    try {
      await post("/console", data);
    } catch (e) {
      // The board is restarting: these keys are lost, as on a real port.
    }
    sendingKeys = false;
    flushKeys();
  }
  term.onData((data) => {
    if (termReadOnly) return;
    pendingKeys += data;
    flushKeys();
  });
  // The terminal's whole text, for tests and tools.
  view.screen = function () {
    const b = term.buffer.active;
    const lines = [];
    for (let i = 0; i < b.length; i++) lines.push(b.getLine(i).translateToString(true));
    return lines.join("\n");
  };

  // ---- the kernel log ----

  const logDecoder = new TextDecoder();
  let logText = "";
  let logShown = false;
  // The pane is drawn only while it is open.
  function logRender() {
    const pre = $("log-text");
    const atEnd = !logShown || pre.scrollTop + pre.clientHeight >= pre.scrollHeight - 4;
    pre.textContent = logText;
    if (atEnd) pre.scrollTop = pre.scrollHeight;
    logShown = true;
  }
  function logAppend(bytes) {
    logText += logDecoder.decode(bytes, { stream: true });
    if (logText.length > 200000) logText = logText.slice(logText.indexOf("\n", logText.length - 150000) + 1);
    if ($("log").open) logRender();
  }
  $("log").addEventListener("toggle", () => { if ($("log").open) logRender(); else logShown = false; });
  view.logText = () => logText;

  // ---- panels ----

  function scaleOf(w, h) {
    const side = Math.max(w, h);
    return side <= 160 ? 3 : side <= 256 ? 2 : 1;
  }

  function addPanel(p) {
    const fig = element("figure");
    const canvas = element("canvas", "glass");
    canvas.width = p.width;
    canvas.height = p.height;
    const s = scaleOf(p.width, p.height);
    canvas.style.width = p.width * s + "px";
    canvas.style.height = p.height * s + "px";
    canvas.dataset.panel = p.name;
    fig.appendChild(canvas);
    fig.appendChild(element("figcaption", "", p.name + " (" + p.type + ", " + p.width + "\u00d7" + p.height +
      (s > 1 ? ", shown " + s + "\u00d7" : "") + ")"));
    $("panel-list").appendChild(fig);
    view.panels[p.id] = { canvas, ctx: canvas.getContext("2d"), width: p.width, height: p.height, name: p.name,
      wanted: 0, shown: 0, busy: false, frames: 0, draws: [], delays: [], areas: [] };
  }

  // Fetches the newest frame, or what changed since the one shown; frames
  // that came while one was on its way are skipped, so a slow page shows
  // fewer frames, never old ones.
  async function frame(ev) {
    const p = view.panels[ev.id];
    if (!p) return;
    p.wanted = Math.max(p.wanted, ev.seq);
    if (p.busy) return;
    p.busy = true;
    try {
      while (p.shown < p.wanted) {
        const r = await fetch("/panel?id=" + ev.id + "&since=" + p.shown + "&t=" + encodeURIComponent(token),
          { cache: "no-store" });
        if (!r.ok) break;
        const seq = Number(r.headers.get("X-Seq"));
        const shownAt = Number(r.headers.get("X-Shown"));
        const [x, y, w, h] = r.headers.get("X-Rect").split(" ").map(Number);
        const rgba = new Uint8ClampedArray(await r.arrayBuffer());
        if (rgba.length !== w * h * 4) break;
        if (w > 0 && h > 0) p.ctx.putImageData(new ImageData(rgba, w, h), x, y);
        const now = performance.timeOrigin + performance.now();
        p.shown = seq;
        p.frames++;
        p.draws.push(now);
        p.delays.push(now - shownAt);
        p.areas.push(w * h);
        if (p.draws.length > 600) p.draws.shift();
        if (p.delays.length > 600) p.delays.shift();
        if (p.areas.length > 600) p.areas.shift();
      }
    } catch (e) {
      // The connection went with a reset of the board; the next frame comes.
    }
    p.busy = false;
  }

  // Frames drawn per second over the last `ms`, the delays from the
  // panel's frame to the page's drawing of it, and the share of the glass
  // that the frames redrew on average.
  view.measure = function (id, ms) {
    const p = view.panels[id];
    const now = performance.timeOrigin + performance.now();
    const span = ms || 2000;
    const recent = p.draws.filter((t) => t > now - span).length;
    const delays = p.delays.slice(-Math.max(1, recent)).sort((a, b) => a - b);
    const at = (q) => delays.length ? delays[Math.min(delays.length - 1, Math.floor(q * delays.length))] : null;
    const areas = p.areas.slice(-Math.max(1, recent));
    const area = areas.reduce((a, b) => a + b, 0) / Math.max(1, areas.length) / (p.width * p.height);
    return { fps: recent * 1000 / span, frames: p.frames, delay_median: at(0.5), delay_p90: at(0.9), area };
  };

  // ---- LEDs, buttons, encoders ----

  function addLed(name, pins) {
    const box = element("div", "led");
    box.dataset.led = name;
    box.appendChild(element("div", "lamp"));
    box.appendChild(element("div", "label", name + (pins ? " (" + pins + ")" : "")));
    $("led-list").appendChild(box);
    return box;
  }

  function addButton(part) {
    const b = element("button", "press", part.name);
    b.type = "button";
    b.dataset.button = part.name;
    b.title = part.name + (part.pins ? " on " + part.pins : "") + ": held while pressed";
    let held = false;
    const press = (down) => {
      if (down === held) return;
      held = down;
      b.classList.toggle("down", down);
      post("/part?name=" + encodeURIComponent(part.name) + "&do=" + (down ? "press" : "release"));
    };
    b.addEventListener("pointerdown", (e) => { b.setPointerCapture(e.pointerId); press(true); });
    b.addEventListener("pointerup", () => press(false));
    b.addEventListener("pointercancel", () => press(false));
    b.addEventListener("lostpointercapture", () => press(false));
    b.addEventListener("keydown", (e) => { if (e.key === " " || e.key === "Enter") { e.preventDefault(); press(true); } });
    b.addEventListener("keyup", (e) => { if (e.key === " " || e.key === "Enter") press(false); });
    b.addEventListener("blur", () => press(false));
    $("button-list").appendChild(b);
    $("buttons").hidden = false;
  }

  // A knob: dragged round (20 detents a turn), turned by the wheel or the arrow keys.
  function addEncoder(part) {
    const box = element("div", "knob-box");
    const knob = element("div", "knob");
    knob.tabIndex = 0;
    knob.setAttribute("role", "slider");
    knob.dataset.encoder = part.name;
    const mark = element("div", "mark");
    knob.appendChild(mark);
    const count = element("div", "count", "0");
    count.dataset.count = part.name;
    box.appendChild(knob);
    box.appendChild(count);
    box.appendChild(element("div", "label", part.name + (part.pins ? " (" + part.pins + ")" : "")));
    $("encoder-list").appendChild(box);
    $("encoders").hidden = false;

    const stepDeg = 18;
    let angle = 0;       // where the mark is drawn
    let owed = 0;        // detents not yet sent
    let sending = false;
    async function send() {
      if (sending || owed === 0) return;
      sending = true;
      const n = Math.max(-100, Math.min(100, owed));
      owed -= n;
      try {
        await post("/part?name=" + encodeURIComponent(part.name) + "&do=turn&n=" + n);
      } catch (e) {
        // lost with a reset of the board
      }
      sending = false;
      send();
    }
    function turn(detents) {
      angle += detents * stepDeg;
      mark.style.transform = "rotate(" + angle + "deg)";
      owed += detents;
      send();
    }
    let dragAngle = null;
    let dragRest = 0;
    const angleAt = (e) => {
      const r = knob.getBoundingClientRect();
      return Math.atan2(e.clientY - (r.top + r.height / 2), e.clientX - (r.left + r.width / 2)) * 180 / Math.PI;
    };
    knob.addEventListener("pointerdown", (e) => {
      knob.setPointerCapture(e.pointerId);
      knob.focus();
      dragAngle = angleAt(e);
      dragRest = 0;
    });
    knob.addEventListener("pointermove", (e) => {
      if (dragAngle === null) return;
      const a = angleAt(e);
      let delta = a - dragAngle;
      if (delta > 180) delta -= 360;
      if (delta < -180) delta += 360;
      dragAngle = a;
      dragRest += delta;  // clockwise on the screen is positive
      const detents = Math.trunc(dragRest / stepDeg);
      if (detents !== 0) {
        dragRest -= detents * stepDeg;
        turn(detents);
      }
    });
    const end = () => { dragAngle = null; };
    knob.addEventListener("pointerup", end);
    knob.addEventListener("pointercancel", end);
    knob.addEventListener("wheel", (e) => { e.preventDefault(); turn(e.deltaY < 0 ? 1 : -1); }, { passive: false });
    knob.addEventListener("keydown", (e) => {
      if (e.key === "ArrowRight" || e.key === "ArrowUp") { e.preventDefault(); turn(1); }
      if (e.key === "ArrowLeft" || e.key === "ArrowDown") { e.preventDefault(); turn(-1); }
    });
  }

  // ---- pins ----

  const pinCells = [];
  function addPins() {
    for (let i = 0; i < 30; i++) {
      const cell = element("div", "pin");
      cell.dataset.pin = pinNames[i];
      cell.appendChild(element("span", "dot"));
      cell.appendChild(element("span", "name", pinNames[i]));
      cell.appendChild(element("span", "dir", ""));
      $("pin-list").appendChild(cell);
      pinCells.push(cell);
    }
  }
  addPins();

  // ---- the stream ----

  let layout = null;
  let statusLed = null;
  const partKinds = {};

  function setup(hello) {
    const text = JSON.stringify({ panels: hello.panels, parts: hello.parts });
    if (text === layout) {
      // A reconnect to the same board, perhaps after its reset: frames count
      // afresh, the next one comes whole.
      for (const id in view.panels) view.panels[id].shown = view.panels[id].wanted = 0;
      return;
    }
    layout = text;
    $("panel-list").textContent = "";
    $("led-list").textContent = "";
    $("button-list").textContent = "";
    $("encoder-list").textContent = "";
    view.panels = {};
    for (const p of hello.panels) addPanel(p);
    $("panels").hidden = hello.panels.length === 0;
    statusLed = addLed("status", "LED");
    for (const part of hello.parts) {
      partKinds[part.name] = part.type;
      if (part.type === "led") addLed(part.name, part.pins);
      if (part.type === "button") addButton(part);
      if (part.type === "encoder") addEncoder(part);
    }
    termReadOnly = hello.console !== "page";
    term.options.disableStdin = termReadOnly;
    $("console-kind").textContent = termReadOnly ? "(read-only copy of the console)" : "(USB console: type here)";
  }

  function note(name, state) {
    if (view.parts[name] === state) return;
    view.parts[name] = state;
    view.history.push([Date.now(), name, state]);
    if (view.history.length > 1000) view.history.shift();
  }

  let lastBoard = null;
  function board(b) {
    for (let i = 0; i < 30; i++) {
      if (lastBoard && lastBoard.levels[i] === b.levels[i] && lastBoard.dirs[i] === b.dirs[i] &&
          lastBoard.pulls[i] === b.pulls[i]) continue;
      const cell = pinCells[i];
      const high = b.levels[i] === "1";
      const dir = b.dirs[i];
      cell.classList.toggle("high", high);
      cell.classList.toggle("out", dir !== "i");
      cell.dataset.level = b.levels[i];
      cell.dataset.dir = dir === "i" ? "in" : dir === "o" ? "out" : "open-drain";
      cell.querySelector(".dir").textContent = (dir === "i" ? "in" : dir === "o" ? "out" : "od") +
        (b.pulls[i] === "u" ? " \u2191" : b.pulls[i] === "d" ? " \u2193" : "");
    }
    lastBoard = b;
    view.status = b.status;
    note("status", b.status ? "on" : "off");
    if (statusLed) statusLed.classList.toggle("on", b.status === 1);
    for (const name in b.parts) {
      const state = b.parts[name];
      const kind = partKinds[name];
      if (kind === "led") {
        note(name, state);
        const el = document.querySelector('[data-led="' + CSS.escape(name) + '"]');
        if (el) el.classList.toggle("on", state === "on");
      } else if (kind === "button") {
        view.parts[name] = state;
        const el = document.querySelector('[data-button="' + CSS.escape(name) + '"]');
        if (el) el.dataset.state = state;
      } else if (kind === "encoder") {
        view.parts[name] = state;
        const el = document.querySelector('[data-count="' + CSS.escape(name) + '"]');
        if (el) el.textContent = state;
      }
    }
  }

  function connect() {
    const es = new EventSource("/events?t=" + encodeURIComponent(token));
    const link = $("link");
    es.onopen = () => { view.connected = true; link.textContent = "live"; link.classList.remove("down"); };
    es.onerror = () => {
      view.connected = false;
      link.textContent = "reconnecting";
      link.classList.add("down");
      // A stream the server turned away (all its places taken) is not tried
      // again by the browser: try it again a little later.
      if (es.readyState === EventSource.CLOSED) setTimeout(connect, 1000);
    };
    es.addEventListener("hello", (e) => setup(JSON.parse(e.data)));
    es.addEventListener("board", (e) => board(JSON.parse(e.data)));
    es.addEventListener("frame", (e) => frame(JSON.parse(e.data)));
    es.addEventListener("console", (e) => term.write(bytesOf(e.data)));
    es.addEventListener("log", (e) => logAppend(bytesOf(e.data)));
  }
  connect();
})();
