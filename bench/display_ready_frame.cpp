// The raw side of a tap on the page: a cpp-httplib server whose page sends a tap's down and up as the
// display's page does (one post at a time) and draws the answer to the up, a frame the server has ready, at
// its place on a canvas as large as the screen's pixels.
// usage: kivo_display_ready_frame FRAME_FILE X Y WIDTH HEIGHT
// Prints "raw: <address>" and serves until its standard input closes.
#include <httplib.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

namespace {

const char kPage[] = R"(<!doctype html>
<html><head><meta charset="utf-8"><title>ready frame</title></head>
<body style="margin:0">
<canvas id="screen" width="__W__" height="__H__" style="width:__CW__px;height:__CH__px;touch-action:none"></canvas>
<script>
(function () {
  "use strict";
  var screen = document.getElementById("screen"), pen = screen.getContext("2d");
  var inputs = [], sending = false;
  function send(event) { inputs.push(event); pump(); }
  function pump() {
    if (sending || !inputs.length) return;
    sending = true;
    var event = inputs.shift();
    fetch("/input", { method: "POST", headers: { "Content-Type": "application/json" }, body: JSON.stringify(event) })
      .then(function (r) {
        if (r.status !== 200) return;
        return r.blob().then(createImageBitmap).then(function (picture) {
          pen.drawImage(picture, __X__, __Y__);
          picture.close();
        });
      })
      .catch(function () {})
      .then(function () { sending = false; pump(); });
  }
  function at(e) {
    var r = screen.getBoundingClientRect();
    return { x: (e.clientX - r.left), y: (e.clientY - r.top) };
  }
  screen.addEventListener("pointerdown", function (e) {
    e.preventDefault();
    var p = at(e);
    send({ type: "touch", phase: "down", pointer: e.pointerId, x: p.x, y: p.y });
  });
  screen.addEventListener("pointerup", function (e) {
    var p = at(e);
    send({ type: "touch", phase: "up", pointer: e.pointerId, x: p.x, y: p.y });
  });
})();
</script></body></html>
)";

void replace(std::string& text, const std::string& name, const std::string& value) {
  for (size_t at; (at = text.find(name)) != std::string::npos;) text.replace(at, name.size(), value);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 6) {
    std::fprintf(stderr, "usage: kivo_display_ready_frame FRAME_FILE X Y WIDTH HEIGHT\n");
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  const std::string frame((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (frame.empty()) {
    std::fprintf(stderr, "no frame in %s\n", argv[1]);
    return 2;
  }
  const bool jpeg = frame.size() > 2 && static_cast<unsigned char>(frame[0]) == 0xff;
  std::string page = kPage;
  replace(page, "__X__", argv[2]);
  replace(page, "__Y__", argv[3]);
  const int width = std::atoi(argv[4]), height = std::atoi(argv[5]);
  replace(page, "__W__", std::to_string(width));
  replace(page, "__H__", std::to_string(height));
  replace(page, "__CW__", std::to_string(width / 2));
  replace(page, "__CH__", std::to_string(height / 2));

  httplib::Server server;
  server.Get("/", [&](const httplib::Request&, httplib::Response& response) {
    response.set_content(page, "text/html; charset=utf-8");
  });
  server.Post("/input", [&](const httplib::Request& request, httplib::Response& response) {
    if (request.body.find("\"up\"") != std::string::npos) {
      response.set_header("Cache-Control", "no-cache");
      response.set_content(frame, jpeg ? "image/jpeg" : "image/png");
    } else {
      response.status = 204;
    }
  });
  server.set_tcp_nodelay(true);
  const int port = server.bind_to_any_port("127.0.0.1");
  if (port <= 0) return 1;
  std::thread listener([&] { server.listen_after_bind(); });
  std::printf("raw: http://127.0.0.1:%d/\n", port);
  std::fflush(stdout);
  char buffer[256];
  while (read(STDIN_FILENO, buffer, sizeof buffer) > 0) {
  }
  server.stop();
  listener.join();
  return 0;
}
