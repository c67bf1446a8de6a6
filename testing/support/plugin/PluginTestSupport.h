#pragma once
// Test support of the plug-ins: the loopback plug-in web service on an HTTP peer with the configuration
// pointed at it, and a delegate of the web service client that records every call. Included by *_test.cpp
// only.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/Configuration.h"
#include "platform/foundation/Paths.h"
#include "service/plugin/PluginCore.h"
#include "testing/fixture/KivoTest.h"
#include "testing/peers/http/HttpPeer.h"
#include "testing/peers/http/PluginHttp.h"
#include "utils/files/FileUtils.h"

namespace plugintest {

// One delegate call.
struct Call {
  std::string op;
  PluginCoreDelegate::Plugins plugins;
  PluginCoreDelegate::Outlines outlines;
  std::shared_ptr<PluginAppContent> content;
  int64_t appId = 0;
  int64_t scribeType = 0;
  int64_t resCode = 0;
};

class RecordingDelegate : public PluginCoreDelegate {
 public:
  std::vector<Call> calls;

  void onQueriedPluginList(const Plugins& plugins) override { add("list").plugins = plugins; }
  void onQueriedLatestOutlineItem(const std::shared_ptr<PluginOutlineItem>& outline) override {
    add("message").outlines = {outline};
  }
  void onQueriedOutLineList(const Outlines& outlines, int64_t appId) override {
    Call& c = add("outline");
    c.outlines = outlines;
    c.appId = appId;
  }
  void onQueriedContent(const std::shared_ptr<PluginAppContent>& content) override {
    add("content").content = content;
  }
  void onQueriedSubscribed(int64_t appId, int64_t scribeType, int64_t resCode) override {
    Call& c = add("manage");
    c.appId = appId;
    c.scribeType = scribeType;
    c.resCode = resCode;
  }

 private:
  Call& add(const char* op) {
    calls.push_back({});
    calls.back().op = op;
    return calls.back();
  }
};

// Points the configuration's plug-in service at the loopback one, with a short HTTP time-out.
inline void pointConfigurationAt(const kivotest::PluginHttp& service) {
  platform::Value plugin;
  plugin.set("baseUrl", service.baseUrl());
  platform::Value http;
  http.set("timeoutSeconds", 5.0);
  platform::Value root = platform::Configuration::sharedObject().root();
  root.set("plugin", plugin);
  root.set("http", http);
  platform::Configuration::sharedObject().setRoot(root);
}

// The plug-in web service on a loopback HTTP peer, the configuration naming it, and the database
// directory the application makes at start-up.
class PluginTest : public kivotest::KivoTest {
 protected:
  void SetUp() override {
    KivoTest::SetUp();
    ASSERT_TRUE(peer.start());
    service = std::make_unique<kivotest::PluginHttp>(peer);
    pointConfigurationAt(*service);
    ASSERT_TRUE(platform::Paths::ensureDirectory(FileUtils::getLocalDirectory(kLocalDirectoryDbs)));
  }
  void TearDown() override {
    KivoTest::TearDown();
    service.reset();
    peer.stop();
  }

  // Waits (real time) until the service received n plug-in requests in all.
  bool waitRequests(size_t n) {
    return runUntil([&] { return service->requests().size() >= n; });
  }

  kivotest::HttpPeer peer;
  std::unique_ptr<kivotest::PluginHttp> service;
};

}  // namespace plugintest
