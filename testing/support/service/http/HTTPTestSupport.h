#pragma once
// Shared helpers of the HTTP transfer tests: a fixture with the loopback HTTP peer and short time-outs, and a
// recorder of notifications.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/core/RunLoop.h"
#include "platform/core/Singletons.h"
#include "platform/foundation/Configuration.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Paths.h"
#include "service/types/account/CoreStorage.h"
#include "service/http/HTTPCore.h"
#include "testing/fixture/KivoTest.h"
#include "testing/peers/http/HttpPeer.h"

namespace httptest {

// Every notification posted while it lives, in order.
class NotificationRecorder {
 public:
  NotificationRecorder() {
    platform::NotificationCenter::defaultCenter().addObserver(
        this, "", [this](const platform::Notification& n) {
          if (n.name.rfind("kHTTPCoreNotification", 0) == 0) notes.push_back(n);
        });
  }
  ~NotificationRecorder() { platform::NotificationCenter::defaultCenter().removeObserver(this); }

  std::vector<platform::Notification> named(const std::string& name) const {
    std::vector<platform::Notification> out;
    for (const auto& n : notes)
      if (n.name == name) out.push_back(n);
    return out;
  }
  size_t count(const std::string& name) const { return named(name).size(); }
  bool has(const std::string& name) const { return count(name) > 0; }
  // The user info of the first notification of that name (None when there is none).
  platform::Value first(const std::string& name) const {
    for (const auto& n : notes)
      if (n.name == name) return n.userInfo;
    return platform::Value();
  }

  std::vector<platform::Notification> notes;
};

class HTTPTest : public kivotest::KivoTest {
 protected:
  void SetUp() override {
    KivoTest::SetUp();
    ASSERT_TRUE(peer.start());
    platform::Value http;
    http.set("timeoutSeconds", 0.3);
    http.set("attachmentHost", "127.0.0.1");
    http.set("attachmentPort", static_cast<int>(peer.port()));
    http.set("portraitUploadHost", "127.0.0.1");
    http.set("portraitUploadPort", static_cast<int>(peer.port()));
    http.set("channelDirectoryURL", peer.baseUrl());
    platform::Value root;
    root.set("http", http);
    platform::Configuration::sharedObject().setRoot(root);
  }
  void TearDown() override {
    KivoTest::TearDown();
    peer.stop();
  }

  // Runs the loop until pred holds: real waits for the peer, and the manual clock moved a second at a time
  // so that retry delays pass.
  bool runTransfersUntil(const std::function<bool()>& pred, int realLimitMs = 5000) {
    for (int waited = 0; waited < realLimitMs; waited += 10) {
      if (runUntil(pred, std::chrono::milliseconds(10))) return true;
      runFor(1.0);
    }
    return pred();
  }

  std::string writeFile(const std::string& name, const std::string& contents) {
    const std::string path = platform::Paths::join(home(), name);
    FILE* f = fopen(path.c_str(), "wb");
    fwrite(contents.data(), 1, contents.size(), f);
    fclose(f);
    return path;
  }
  std::string readFile(const std::string& path) {
    std::string contents;
    platform::readFile(path, &contents);
    return contents;
  }

  kivotest::HttpPeer peer;
};

// An HTTPCore of its own over the shared account storage, with idle time-outs long enough for held answers.
class HTTPCoreTest : public HTTPTest {
 protected:
  void SetUp() override {
    HTTPTest::SetUp();
    setTimeout(5);
    storage = platform::SharedObject<CoreStorage>::shared("CoreStorage");
    auth = storage->authStorage();
    auth->setUid(123456789);
    auth->setPassport("passport-text");
    auth->setPassword("0123456789abcdef0123456789abcdef01234567");
    auth->setCookie(platform::Bytes{'c', 'k'});
    core = std::make_shared<HTTPCore>(storage);
  }
  void TearDown() override {
    core.reset();
    auth.reset();
    storage.reset();
    HTTPTest::TearDown();
  }
  void setTimeout(double seconds) {
    platform::Value root = platform::Configuration::sharedObject().root();
    platform::Value http = root["http"];
    http.set("timeoutSeconds", seconds);
    root.set("http", http);
    platform::Configuration::sharedObject().setRoot(root);
  }
  // A route whose answer waits until openGate(path).
  void hold(const std::string& path, const std::string& body = "held") {
    kivotest::HttpResponse r = kivotest::HttpResponse::text(200, body);
    r.gate = path;
    peer.respond(path, r);
  }
  // A plain GET task of the given address for addTask.
  std::shared_ptr<HTTPCoreDownloadTask> getTask(const std::string& path, const std::string& taskName = "",
                                                const platform::Value& key = platform::Value()) {
    auto userData = core->userDataWithFetcherContextType(HTTPCoreFetcherContextTypeSendGetRequest,
                                                         HTTPCoreTaskTypeDownload, key);
    (*userData)[kHTTPCoreKeyDownloadURL] = peer.baseUrl() + path;
    if (!taskName.empty()) (*userData)[kHTTPCoreKeyTaskName] = taskName;
    return std::make_shared<HTTPCoreDownloadTask>(&core->coreEngine(), core->cacheDbQueue().get(), userData);
  }
  std::vector<std::string> requestedPaths() const {
    std::vector<std::string> out;
    for (const auto& r : peer.requests()) out.push_back(r.path);
    return out;
  }
  static uint32_t taskIdOf(const platform::Value& info) {
    return static_cast<uint32_t>(info[kHTTPCoreKeyTaskId].asInt());
  }

  std::shared_ptr<CoreStorage> storage;
  std::shared_ptr<AuthStorage> auth;
  std::shared_ptr<HTTPCore> core;
  NotificationRecorder notes;
};

}  // namespace httptest
