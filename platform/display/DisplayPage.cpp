#include "platform/display/DisplayPage.h"

namespace platform {

namespace {

// The page. __W__ and __H__ become the screen's size in points; the token is read from the page's own
// address and sent back with every request.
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
  #side { display: flex; flex-direction: column; gap: 10px; padding-top: 64px; }
  #side button { padding: 8px 12px; background: #3a3d41; color: #eee; border: 1px solid #555;
                 border-radius: 6px; cursor: pointer; font: inherit; }
  #side button:active { background: #55595e; }
  #status { color: #999; max-width: 180px; }
</style>
</head>
<body>
<div id="device">
  <img id="screen" alt="the phone's screen" draggable="false" width="__W__" height="__H__">
  <button id="home" title="home" tabindex="-1"></button>
</div>
<div id="side">
  <button id="memoryWarning" tabindex="-1">memory warning</button>
  <button id="backgroundForeground" tabindex="-1">background/foreground</button>
  <div id="status">connecting</div>
</div>
<script>
(function () {
  "use strict";
  var W = __W__, H = __H__;
  var token = new URLSearchParams(location.search).get("token") || "";
  var query = "token=" + encodeURIComponent(token);
  var screen = document.getElementById("screen");
  var status = document.getElementById("status");

  // Frames: the event stream names each new generation; the newest is fetched once the previous arrived.
  var wanted = 0, shown = 0, loading = false, shownUrl = null;
  function load() {
    if (loading || wanted <= shown) return;
    loading = true;
    fetch("/frame.png?" + query + "&g=" + wanted, { cache: "no-store" }).then(function (r) {
      if (!r.ok) throw new Error("frame " + r.status);
      var generation = parseInt((r.headers.get("ETag") || "0").replace(/"/g, ""), 10) || wanted;
      return r.blob().then(function (blob) {
        var url = URL.createObjectURL(blob);
        screen.onload = function () {
          if (shownUrl) URL.revokeObjectURL(shownUrl);
          shownUrl = url;
          shown = Math.max(shown, generation);
          screen.dataset.generation = String(shown);
          loading = false;
          load();
        };
        screen.src = url;
      });
    }).catch(function () {
      loading = false;
      setTimeout(load, 200);
    });
  }
  var events = new EventSource("/events?" + query);
  events.onopen = function () { status.textContent = ""; };
  events.onmessage = function (e) {
    var generation = parseInt(e.data, 10);
    if (generation > wanted) { wanted = generation; load(); }
  };
  events.onerror = function () {
    status.textContent = events.readyState === EventSource.CLOSED ? "the display is busy or gone" : "reconnecting";
  };

  // Input: one request at a time, in order; moves waiting to be sent are folded into the newest.
  var queue = [], sending = false;
  function send(event) {
    var last = queue[queue.length - 1];
    if (event.type === "touch" && event.phase === "move" && last && last.type === "touch" && last.phase === "move") {
      queue[queue.length - 1] = event;
    } else {
      queue.push(event);
    }
    pump();
  }
  function pump() {
    if (sending || !queue.length) return;
    sending = true;
    var event = queue.shift();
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

  ["home", "memoryWarning", "backgroundForeground"].forEach(function (name) {
    document.getElementById(name).addEventListener("click", function (e) {
      e.currentTarget.blur();
      send({ type: "button", button: name });
    });
  });
})();
</script>
</body>
</html>
)PAGE";

void replaceAll(std::string& text, const std::string& from, const std::string& to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
}

}  // namespace

std::string displayPage(int widthPoints, int heightPoints) {
  std::string page = kPage;
  replaceAll(page, "__W__", std::to_string(widthPoints));
  replaceAll(page, "__H__", std::to_string(heightPoints));
  return page;
}

}  // namespace platform
