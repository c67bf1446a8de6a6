/*
 * Builds the HTML page on which a browser shows and works the phone: one constant text of styles,
 * elements and script, with the screen's size put in. The script starts in follow(), which opens
 * the event stream. Its "frame" events raise `ready`, and load() fetches until `shown` has caught
 * up, while small updates are drawn straight from the event. Its "devices" events open and close
 * the microphone and camera and choose the volume. Input leaves through the single queue of send()
 * and pump(). While `ended` is set, input is dropped and sound and capture stay stopped, until
 * follow() runs again.
 */
#include "platform/display/DisplayPage.h"

namespace platform {

namespace {

// The page. __W__ and __H__ become the screen's size in points, held upright; each frame says its own size
// and the way the phone is held, and the picture (a canvas as large as the frame's pixels) and the phone
// around it turn with it. The token is read
// from the page's own address and sent back with every request.
constexpr const char* kPage = R"PAGE(<!DOCTYPE html>
<html lang="en">
<head>
<meta charset="utf-8">
<title>Kivo</title>
<style>
  html, body { margin: 0; background: #26282b; color: #d8d8d8; font: 13px sans-serif; }
  body { display: flex; justify-content: center; align-items: flex-start; padding: 24px; gap: 20px; }
  #device { background: #0d0d0d; border-radius: 40px; padding: 64px 18px 18px; display: flex;
            flex-direction: column; align-items: center; box-shadow: 0 0 0 2px #444; }
  #screen { width: __W__px; height: __H__px; display: block; background: #000; touch-action: none;
            user-select: none; -webkit-user-drag: none; cursor: default; }
  #home { width: 50px; height: 50px; margin-top: 14px; border-radius: 50%; border: 2px solid #555;
          background: #161616; cursor: pointer; }
  #home:active { background: #333; }
  /* The phone held in a landscape: the home button on the side it is on. */
  #device.landscapeRight { flex-direction: row; padding: 18px 64px 18px 18px; }
  #device.landscapeLeft { flex-direction: row-reverse; padding: 18px 18px 18px 64px; }
  #device.landscapeRight #home { margin: 0 0 0 14px; }
  #device.landscapeLeft #home { margin: 0 14px 0 0; }
  /* A fixed width: the phone stays where it is when the texts beside it change. */
  #side { display: flex; flex-direction: column; gap: 10px; padding-top: 64px; width: 200px; flex: none; }
  #side button { padding: 8px 12px; background: #3a3d41; color: #eee; border: 1px solid #555;
                 border-radius: 6px; cursor: pointer; font: inherit; }
  #side button:active { background: #55595e; }
  #status { color: #999; max-width: 180px; }
  /* A page a newer one took the screen from: its picture dimmed, until the person takes the screen back. */
  #screen.ended { opacity: 0.4; cursor: pointer; }
  #sound { display: flex; flex-direction: column; gap: 6px; max-width: 180px; }
  #sound input[type=range] { width: 160px; }
  .inUse { color: #ff5d5d; font-weight: bold; }
</style>
</head>
<body>
<div id="device">
  <canvas id="screen" aria-label="the phone's screen" width="__W__" height="__H__"></canvas>
  <button id="home" title="home" tabindex="-1"></button>
</div>
<div id="side">
  <button id="memoryWarning" tabindex="-1">memory warning</button>
  <button id="backgroundForeground" tabindex="-1">background/foreground</button>
  <div id="status">connecting</div>
  <button id="takeBack" tabindex="-1" hidden>show the screen here</button>
  <div id="sound">
    <button id="soundOn" tabindex="-1">sound on</button>
    <div>route: <span id="route">-</span></div>
    <input id="volume" type="range" min="0" max="1" step="0.05" value="1" tabindex="-1" title="volume">
    <label><input id="mute" type="checkbox" tabindex="-1"> mute</label>
    <div id="micInUse" class="inUse" hidden>&#9679; microphone in use</div>
    <div id="cameraInUse" class="inUse" hidden>&#9679; camera in use</div>
  </div>
  <video id="camera" muted playsinline hidden></video>
</div>
<script>
(function () {
  "use strict";
  var W = __W__, H = __H__;
  var token = new URLSearchParams(location.search).get("token") || "";
  var query = "token=" + encodeURIComponent(token);
  var screen = document.getElementById("screen");
  var device = document.getElementById("device");
  var status = document.getElementById("status");

  // Frames: the event stream says when a generation's frame is ready; the newest is fetched once the one
  // before is drawn, as what changed since the generation shown, and drawn over it (or whole). A small
  // change comes with its announcement and is drawn at once, in turn with the others that came so.
  var ready = 0, shown = 0, loading = false, pen = screen.getContext("2d");
  // For the person and for tests: frames drawn whole and drawn over the one before, and the last region.
  var frames = window.kivoFrames = { ready: 0, whole: 0, updates: 0, region: null };
  function draw(picture, generation, base, region) {
    frames.region = region.map(Number);
    if (base === 0) frames.whole += 1; else frames.updates += 1;
    if (picture) {
      if (base === 0 && (screen.width !== picture.width || screen.height !== picture.height)) {
        screen.width = picture.width;
        screen.height = picture.height;
      }
      pen.drawImage(picture, frames.region[0], frames.region[1]);
      picture.close();
    }
    shown = Math.max(shown, generation);
    screen.dataset.generation = String(shown);
  }
  // Base64 as bytes: by the browser's own decoder where it has one.
  function bytesOf(text) {
    if (Uint8Array.fromBase64) return Uint8Array.fromBase64(text);
    var data = atob(text), bytes = new Uint8Array(data.length);
    for (var i = 0; i < data.length; i++) bytes[i] = data.charCodeAt(i);
    return bytes;
  }
  // The updates the stream brought, drawn one after the other: `drawnUpTo` is shown once they all are.
  var carriedDrawn = Promise.resolve(), drawing = 0, drawnUpTo = 0;
  function drawCarried(generation, base, region, type, text) {
    drawing += 1;
    drawnUpTo = generation;
    carriedDrawn = carriedDrawn.then(function () {
      if (shown !== base) throw new Error("update out of step");
      if (type === "none") return null;
      return createImageBitmap(new Blob([bytesOf(text)], { type: "image/" + type }));
    }).then(function (picture) {
      draw(picture, generation, base, region);
    }).catch(function () {
      shown = 0;  // the next is fetched whole
    }).then(function () {
      drawing -= 1;
      if (!drawing) load();
    });
  }
  function load() {
    if (loading || drawing || ready <= shown) return;
    loading = true;
    fetch("/frame.png?" + query + "&since=" + shown + "&ready=" + ready, { cache: "no-store" }).then(function (r) {
      if (!r.ok) throw new Error("frame " + r.status);
      var generation = parseInt((r.headers.get("ETag") || "0").replace(/"/g, ""), 10) || ready;
      var base = parseInt(r.headers.get("X-Frame-Base") || "0", 10) || 0;
      var region = /^(\d+),(\d+),(\d+),(\d+)$/.exec(r.headers.get("X-Frame-Region") || "");
      var size = /^(\d+)x(\d+)$/.exec(r.headers.get("X-Screen-Size") || "");
      var orientation = r.headers.get("X-Screen-Orientation") || "portrait";
      if (!region || (base !== 0 && base !== shown)) throw new Error("frame out of step");
      return r.blob().then(function (blob) {
        return region[3] === "0" ? null : createImageBitmap(blob);
      }).then(function (picture) {
        draw(picture, generation, base, region.slice(1));
        if (size) turn(parseInt(size[1], 10), parseInt(size[2], 10), orientation);
        loading = false;
        load();
      });
    }).catch(function () {
      loading = false;
      shown = 0;  // the next is fetched whole
      setTimeout(load, 200);
    });
  }
  // Taps are sent in the points of the picture as shown; the display maps them onto the turned screen.
  function turn(width, height, orientation) {
    if (width !== W || height !== H) {
      W = width;
      H = height;
      screen.style.width = W + "px";
      screen.style.height = H + "px";
    }
    device.className = orientation === "portrait" ? "" : orientation;
    screen.dataset.orientation = orientation;
  }
  // The event stream, under a name of this page's own. A newer page may take this one's place: the stream
  // then says "replaced" and ends, and the page stays ended (its stream closed, so the browser does not
  // reconnect) until the person takes the screen back here, by a click on the picture or the button.
  var ended = false, name = "", takeBack = document.getElementById("takeBack");
  function pageName() {
    var bytes = new Uint8Array(12), name = "";
    crypto.getRandomValues(bytes);
    bytes.forEach(function (b) { name += (b < 16 ? "0" : "") + b.toString(16); });
    return name;
  }
  function onFrame(e) {
    var lines = e.data.split("\n"), generation = parseInt(lines[0], 10);
    if (!(generation > ready)) return;
    ready = frames.ready = generation;
    var update = lines.length === 3 ? /^(\d+) (\d+),(\d+),(\d+),(\d+) (png|jpeg|none)$/.exec(lines[1]) : null;
    if (update && !loading && parseInt(update[1], 10) === (drawing ? drawnUpTo : shown)) {
      drawCarried(generation, parseInt(update[1], 10), update.slice(2, 6), update[6], lines[2]);
    } else {
      load();
    }
  }
  function follow() {
    ended = false;
    name = pageName();
    screen.classList.remove("ended");
    takeBack.hidden = true;
    status.textContent = "connecting";
    // Taken back by the person's click: the sound turned on here plays here again.
    if (soundOn) startSound();
    // For tests: the stream the page follows (its readyState).
    var source = window.kivoEvents = new EventSource("/events?" + query + "&page=" + name);
    source.onopen = function () { status.textContent = ""; };
    source.addEventListener("frame", onFrame);
    source.addEventListener("devices", onDevices);
    source.addEventListener("replaced", function () {
      source.close();
      ended = true;
      screen.classList.add("ended");
      takeBack.hidden = false;
      status.textContent = "shown on a newer page: click the screen to show it here";
      // The speaker goes with the screen, and the newer page feeds the phone's microphone and camera now.
      stopSound();
      openMicrophone(false);
      openCamera("");
    });
    source.onerror = function () {
      if (ended) return;
      status.textContent = source.readyState === EventSource.CLOSED ? "the display is busy or gone" : "reconnecting";
    };
  }
  takeBack.addEventListener("click", function (e) {
    e.currentTarget.blur();
    if (ended) follow();
  });

  // Input: one request at a time, in order; moves waiting to be sent are folded into the newest.
  var inputs = [], sending = false;
  function send(event) {
    if (ended) return;
    var last = inputs[inputs.length - 1];
    if (event.type === "touch" && event.phase === "move" && last && last.type === "touch" && last.phase === "move") {
      inputs[inputs.length - 1] = event;
    } else {
      inputs.push(event);
    }
    pump();
  }
  function pump() {
    if (sending || !inputs.length) return;
    sending = true;
    var event = inputs.shift();
    fetch("/input?" + query, { method: "POST", headers: { "Content-Type": "application/json" },
                               body: JSON.stringify(event) })
      .catch(function () {})
      .then(function () { sending = false; pump(); });
  }

  function at(e) {
    var r = screen.getBoundingClientRect();
    return { x: (e.clientX - r.left) * W / r.width, y: (e.clientY - r.top) * H / r.height };
  }
  var finger = null;
  function touch(phase, e) {
    var p = at(e);
    send({ type: "touch", phase: phase, pointer: e.pointerId, x: p.x, y: p.y });
  }
  screen.addEventListener("pointerdown", function (e) {
    e.preventDefault();
    if (ended) {
      follow();
      return;
    }
    if (finger !== null) return;  // one finger
    finger = e.pointerId;
    screen.setPointerCapture(e.pointerId);
    touch("down", e);
  });
  screen.addEventListener("pointermove", function (e) { if (e.pointerId === finger) touch("move", e); });
  screen.addEventListener("pointerup", function (e) {
    if (e.pointerId !== finger) return;
    finger = null;
    touch("up", e);
  });
  screen.addEventListener("pointercancel", function (e) {
    if (e.pointerId !== finger) return;
    finger = null;
    touch("cancel", e);
  });
  screen.addEventListener("contextmenu", function (e) { e.preventDefault(); });

  document.addEventListener("keydown", function (e) {
    if (e.ctrlKey || e.metaKey || e.isComposing) return;
    if (e.key === "Enter") send({ type: "key", key: "return" });
    else if (e.key === "Backspace") send({ type: "key", key: "backspace" });
    else if (Array.from(e.key).length === 1) send({ type: "text", text: e.key });
    else return;
    e.preventDefault();
  });
  document.addEventListener("paste", function (e) {
    var text = e.clipboardData ? e.clipboardData.getData("text/plain") : "";
    if (text) send({ type: "paste", text: text });
    e.preventDefault();
  });

  // The speaker: /sound is frames of 48 kHz mono 16-bit little-endian samples, each headed by the count of
  // its samples (32 bits) and when its first sample played there, in milliseconds since the stream began (a
  // 64-bit float). Nothing plays more than 200 ms after it played there: how late a frame comes and what
  // waits to be played before it are together at most that, the oldest dropped first. The page says what it
  // has played or dropped, so that the display sends no more than it can play in time. Volume and mute are
  // kept per route (receiver, loudspeaker, headset).
  var RATE = 48000, MAX_QUEUED = RATE / 5, HEADER = 12, MAX_FRAME = RATE;
  // For the person and for tests: what plays (level, frequency), the sound that came, waits and was dropped
  // for coming late (in ms), how late the newest frame came, the stream's name at the display and when it last
  // brought anything (the page's performance.now()), and the devices.
  var media = window.kivoMedia = { level: 0, frequency: 0, queuedMs: 0, droppedMs: 0, lateMs: 0, receivedMs: 0,
                                   playing: false, stream: "", heardAt: 0, microphone: false, microphoneSent: 0,
                                   camera: "", cameraSent: 0, route: "" };
  var context = null, gain = null, analyser = null, queue = [], queued = 0;
  // The stream that plays: its name at the display, the samples of it played or dropped and those the
  // display was told of, the least delay it came with, its head or any of its frames (a frame's lateness is
  // its delay beyond that), and when it last brought anything.
  var sound = null, reporting = false, retry = 0, pause = 0;
  function dropOldest(samples) {
    sound.played += samples;
    media.droppedMs += samples * 1000 / RATE;
  }
  function enqueue(samples, lateMs) {
    queue.push(samples);
    queued += samples.length;
    var limit = Math.max(0, MAX_QUEUED - Math.round(lateMs * RATE / 1000));
    while (queued > limit && queue.length) {
      var over = queued - limit, head = queue[0];
      if (head.length <= over) { queue.shift(); queued -= head.length; dropOldest(head.length); }
      else { queue[0] = head.subarray(over); queued -= over; dropOldest(over); }
    }
    report();
  }
  // One word at a time: the newest count once the one before is answered. A word the display did not take
  // (the request failed, or the display could not answer it) is said again after a pause, with the newest
  // count: until the display hears it, it holds back the sound it would send. Nothing else is said while
  // the pause runs; it doubles with each failure in a row, up to a bound short enough that the sound comes
  // back at once when the display hears again.
  var FIRST_PAUSE_MS = 50, LONGEST_PAUSE_MS = 100;
  function report() {
    var s = sound;
    if (reporting || retry || !s || s.played === s.said) return;
    reporting = true;
    var played = s.played;
    fetch("/sound?" + query + "&stream=" + s.id + "&played=" + played, { method: "POST" })
      .then(function (r) { return r.status < 500 && r.status !== 408; }, function () { return false; })
      .then(function (taken) {
        reporting = false;
        if (!taken) {
          pause = Math.min(pause ? 2 * pause : FIRST_PAUSE_MS, LONGEST_PAUSE_MS);
          retry = setTimeout(function () { retry = 0; report(); }, pause);
          return;
        }
        pause = 0;
        s.said = played;
        report();
      });
  }
  // The person turned the sound on here: it plays while the page shows the screen, and comes back with it.
  var soundOn = false;
  function startSound() {
    soundOn = true;
    if (context) {
      context.resume();
      // A stream that has brought nothing for longer than what may wait to be played begins afresh.
      if (sound && performance.now() - sound.heard > MAX_QUEUED * 1000 / RATE) stopSound();
      listen();
      return;
    }
    context = new AudioContext({ sampleRate: RATE });
    var player = context.createScriptProcessor(1024, 1, 1);
    player.onaudioprocess = function (e) {
      var out = e.outputBuffer.getChannelData(0), at = 0;
      while (at < out.length && queue.length) {
        var head = queue[0], n = Math.min(head.length, out.length - at);
        out.set(head.subarray(0, n), at);
        at += n;
        queued -= n;
        if (n === head.length) queue.shift(); else queue[0] = head.subarray(n);
      }
      out.fill(0, at);
      if (sound && at) {
        sound.played += at;
        report();
      }
    };
    gain = context.createGain();
    analyser = context.createAnalyser();
    analyser.fftSize = 8192;
    player.connect(gain);
    gain.connect(analyser);
    analyser.connect(context.destination);
    applyVolume();
    listen();
    // What the page plays, for the person and for tests: its level and its strongest frequency.
    var spectrum = new Float32Array(analyser.frequencyBinCount), wave = new Float32Array(analyser.fftSize);
    setInterval(function () {
      analyser.getFloatTimeDomainData(wave);
      var sum = 0;
      for (var i = 0; i < wave.length; i++) sum += wave[i] * wave[i];
      media.level = Math.sqrt(sum / wave.length);
      analyser.getFloatFrequencyData(spectrum);
      var best = 2;
      for (var k = 2; k < spectrum.length; k++) if (spectrum[k] > spectrum[best]) best = k;
      media.frequency = media.level > 1e-4 ? best * context.sampleRate / analyser.fftSize : 0;
      media.queuedMs = queued * 1000 / RATE;
    }, 100);
  }
  // The sound stream, one at a time, under this page's name. One that ends whole was taken over by a newer
  // page's, or ended with this page's screen: the sound is elsewhere then. Any other end (the display reset
  // it, or went) is followed by a new stream while this page shows the screen.
  var listening = false, relisten = 0, aborter = null;
  function listen() {
    clearTimeout(relisten);
    if (listening || ended || !soundOn) return;
    listening = true;
    var controller = aborter = new AbortController();
    function over() {
      if (aborter !== controller) return false;
      aborter = sound = null;
      queue = [];
      queued = 0;
      listening = media.playing = false;
      media.stream = "";
      return true;
    }
    fetch("/sound?" + query + "&page=" + name, { cache: "no-store", signal: controller.signal }).then(function (r) {
      if (!r.ok) throw new Error("sound " + r.status);
      if (aborter !== controller) return;
      // The stream began as its head came: the least delay is at most that.
      var began = media.heardAt = performance.now();
      var mine = sound = { id: r.headers.get("X-Sound-Stream") || "0", played: 0, said: 0, least: began,
                           heard: began };
      queue = [];
      queued = 0;
      media.playing = true;
      media.stream = mine.id;
      var reader = r.body.getReader(), pending = new Uint8Array(0);
      function pump() {
        return reader.read().then(function (chunk) {
          if (chunk.done || sound !== mine) return;
          var now = mine.heard = media.heardAt = performance.now(), bytes = chunk.value;
          if (pending.length) {
            var joined = new Uint8Array(pending.length + bytes.length);
            joined.set(pending);
            joined.set(bytes, pending.length);
            bytes = joined;
          }
          var view = new DataView(bytes.buffer, bytes.byteOffset, bytes.length), at = 0;
          while (bytes.length - at >= HEADER) {
            var count = view.getUint32(at, true);
            if (count === 0 || count > MAX_FRAME) throw new Error("sound frame of " + count);
            if (bytes.length - at < HEADER + 2 * count) break;
            var playedMs = view.getFloat64(at + 4, true), samples = new Float32Array(count);
            for (var i = 0; i < count; i++) samples[i] = view.getInt16(at + HEADER + 2 * i, true) / 32768;
            at += HEADER + 2 * count;
            media.receivedMs += count * 1000 / RATE;
            var delay = now - playedMs - count * 1000 / RATE;
            mine.least = Math.min(mine.least, delay);
            media.lateMs = delay - mine.least;
            enqueue(samples, media.lateMs);
          }
          pending = bytes.slice(at);
          return pump();
        });
      }
      return pump();
    }).then(function () {
      over();
    }, function () {
      controller.abort();
      if (over()) relisten = setTimeout(listen, 500);
    });
  }
  // The screen went to a newer page, and the sound with it, until the person takes the screen back here.
  function stopSound() {
    clearTimeout(relisten);
    if (aborter) aborter.abort();
    aborter = sound = null;
    queue = [];
    queued = 0;
    listening = media.playing = false;
    media.stream = "";
  }
  var volume = document.getElementById("volume"), mute = document.getElementById("mute");
  function routeKind() {
    var r = media.route;
    return /Speaker/.test(r) ? "speaker" : /Head/.test(r) ? "headset" : "receiver";
  }
  function settings() {
    var kind = routeKind(), saved = {};
    try { saved = JSON.parse(localStorage.getItem("kivo.sound." + kind) || "{}"); } catch (e) {}
    return { volume: typeof saved.volume === "number" ? saved.volume : (kind === "receiver" ? 0.5 : 1),
             mute: !!saved.mute };
  }
  function applyVolume() {
    var s = settings();
    volume.value = String(s.volume);
    mute.checked = s.mute;
    if (gain) gain.gain.value = s.mute ? 0 : s.volume;
  }
  function saveVolume() {
    try { localStorage.setItem("kivo.sound." + routeKind(),
                               JSON.stringify({ volume: parseFloat(volume.value), mute: mute.checked })); } catch (e) {}
    applyVolume();
  }
  volume.addEventListener("input", saveVolume);
  mute.addEventListener("change", saveVolume);
  document.getElementById("soundOn").addEventListener("click", function (e) {
    e.currentTarget.blur();
    startSound();
    if (micContext) micContext.resume();
  });

  // The microphone and the camera: asked for only while the application has them open.
  var micStream = null, micContext = null, micQueue = [], micSending = false;
  function sendMicrophone() {
    if (micSending || !micQueue.length || !micContext) return;
    var total = 0;
    micQueue.forEach(function (a) { total += a.length; });
    var body = new Int16Array(total), at = 0;
    micQueue.forEach(function (a) { body.set(a, at); at += a.length; });
    micQueue = [];
    micSending = true;
    fetch("/microphone?" + query + "&rate=" + micContext.sampleRate, { method: "POST", body: body.buffer })
      .then(function (r) { if (r.ok) media.microphoneSent += total; })
      .catch(function () {})
      .then(function () { micSending = false; sendMicrophone(); });
  }
  function openMicrophone(on) {
    document.getElementById("micInUse").hidden = !on;
    media.microphone = on;
    if (!on) {
      if (micStream) micStream.getTracks().forEach(function (t) { t.stop(); });
      if (micContext) micContext.close();
      micStream = micContext = null;
      micQueue = [];
      return;
    }
    if (micStream || !navigator.mediaDevices) return;
    navigator.mediaDevices.getUserMedia({ audio: { echoCancellation: false, noiseSuppression: false,
                                                   autoGainControl: false, channelCount: 1 } })
      .then(function (stream) {
        if (!media.microphone) { stream.getTracks().forEach(function (t) { t.stop(); }); return; }
        micStream = stream;
        micContext = new AudioContext();
        var source = micContext.createMediaStreamSource(stream);
        var tap = micContext.createScriptProcessor(2048, 1, 1), silent = micContext.createGain();
        silent.gain.value = 0;
        tap.onaudioprocess = function (e) {
          var input = e.inputBuffer.getChannelData(0), pcm = new Int16Array(input.length);
          for (var i = 0; i < input.length; i++) pcm[i] = Math.max(-32768, Math.min(32767, Math.round(input[i] * 32767)));
          micQueue.push(pcm);
          // At most half a second waits while an upload is slow.
          while (micQueue.length > 1 && micQueue.length * 2048 > micContext.sampleRate / 2) micQueue.shift();
          sendMicrophone();
        };
        source.connect(tap);
        tap.connect(silent);
        silent.connect(micContext.destination);
      })
      .catch(function () { document.getElementById("micInUse").textContent = "microphone refused"; });
  }
  var camStream = null, camTimer = null, camSending = false, camFacing = "";
  var camVideo = document.getElementById("camera"), camCanvas = document.createElement("canvas");
  camCanvas.width = 320; camCanvas.height = 240;
  function sendCamera() {
    if (camSending || !camStream || camVideo.readyState < 2) return;
    camSending = true;
    camCanvas.getContext("2d").drawImage(camVideo, 0, 0, camCanvas.width, camCanvas.height);
    camCanvas.toBlob(function (blob) {
      if (!blob) { camSending = false; return; }
      fetch("/camera?" + query, { method: "POST", body: blob })
        .then(function (r) { if (r.ok) media.cameraSent += 1; })
        .catch(function () {})
        .then(function () { camSending = false; });
    }, "image/jpeg", 0.85);
  }
  function openCamera(facing) {
    document.getElementById("cameraInUse").hidden = !facing;
    media.camera = facing;
    if (facing === camFacing) return;
    if (camStream) camStream.getTracks().forEach(function (t) { t.stop(); });
    clearInterval(camTimer);
    camStream = null;
    camFacing = facing;
    if (!facing || !navigator.mediaDevices) return;
    navigator.mediaDevices.getUserMedia({ video: { facingMode: facing === "front" ? "user" : "environment",
                                                   width: { ideal: 320 }, height: { ideal: 240 } } })
      .then(function (stream) {
        if (media.camera !== facing) { stream.getTracks().forEach(function (t) { t.stop(); }); return; }
        camStream = stream;
        camVideo.srcObject = stream;
        camVideo.play();
        camTimer = setInterval(sendCamera, 1000 / 15);
      })
      .catch(function () { document.getElementById("cameraInUse").textContent = "camera refused"; });
  }
  function onDevices(e) {
    var d = {};
    try { d = JSON.parse(e.data); } catch (err) { return; }
    media.route = d.route || "";
    document.getElementById("route").textContent = media.route || "-";
    applyVolume();
    openMicrophone(!!d.microphone);
    openCamera(d.camera || "");
  }

  ["home", "memoryWarning", "backgroundForeground"].forEach(function (name) {
    document.getElementById(name).addEventListener("click", function (e) {
      e.currentTarget.blur();
      send({ type: "button", button: name });
    });
  });
  follow();
})();
</script>
</body>
</html>
)PAGE";

// Changes `text` in place, from left to right, and leaves it as it is when `from` doesn't occur.
// `from` must not be empty: an empty string is found at every position, so the loop would not end.
// `to` may be of another length than `from`, and may even contain it, because inserted text is not
// searched again.
void replaceAll(std::string& text, const std::string& from, const std::string& to) {
  // The next search starts after what was put in, at + to.size(), not after the length of what was
  // taken out. With "__W__px" and "320", the marker is found at 0, the text becomes "320px" and
  // the search goes on at 3, the "p". Going on at 5, the marker's length, would skip two
  // characters that were not yet searched.
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
}

}  // namespace

// The sizes are only what the page starts with: turn() in the script replaces them once a fetched
// frame's X-Screen-Size names others. An update carried in an event doesn't pass through turn(),
// as it holds just a generation, a base, a region and the picture, so a change of size or
// orientation has to come with a fetched frame. Both sizes should be positive, since they become
// the canvas's size and the scale by which taps are mapped.
std::string displayPage(int widthPoints, int heightPoints) {
  // Each call fills its own copy, so the constant keeps its markers. An edit to the frame code in
  // that text must keep one rule: an update is drawn only over the generation it is based on. Say
  // 7 is shown and 8 is being drawn. An event for 9 with base 8 matches drawnUpTo and joins the
  // chain; with base 7 it goes to load(), which returns at once and is called again when the chain
  // is done. A failed step sets `shown` to 0, so the next request asks for changes since 0 and
  // gets a whole picture.
  std::string page = kPage;
  // The width lands in the canvas's style, in its width attribute and in the script's W. The style
  // and W count points. The attribute counts the picture's pixels, and draw() sets it anew when a
  // whole picture has another size. at() multiplies by W and divides by the width the canvas takes
  // up in the browser, so taps come out in points whatever that width is: with W at 320 and the
  // canvas 640 wide, a click 100 from the left edge gives x = 50.
  replaceAll(page, "__W__", std::to_string(widthPoints));
  // The two calls can come in either order, as the digits put in by one can't form the other's
  // marker. A marker added to the page needs a call of its own here. One left in the script's
  // first line of variables would be read as the name of an undeclared variable, and the error
  // would end the script before it opens the event stream.
  replaceAll(page, "__H__", std::to_string(heightPoints));
  // The page runs by itself once loaded, but sound waits for a click, as browsers hold audio back
  // until the person acts. The queue's limit there is 48000 / 5 = 9600 samples, less the newest
  // frame's lateness: 120 ms late takes off 5760 and leaves 3840, or 80 ms. Dropped samples are
  // added to sound.played just like played ones, because report() sends that count to the display,
  // which holds sound back by it; without them, the display would count them as still waiting.
  // After failed reports the pause goes 50, 100, 100 ms.
  return page;
}

}  // namespace platform
