// The notifications of transfers and the retry of uploads over proxies, against the loopback HTTP peer.
#include <gtest/gtest.h>

#include <set>

#include "service/types/account/RemoteFile.h"
#include "service/types/account/UserInfo.h"
#include "service/http/HTTPCore.h"
#include "service/types/im/ImMsgAttachment.h"
#include "testing/support/service/http/HTTPTestSupport.h"

using kivotest::HttpResponse;
using platform::Value;

namespace {

// Checks notifications and proxy retries in two ways. The first fixture runs whole transfers
// against a local HTTP peer, waits until the expected notification has been collected, then
// compares its payload and the requests the peer saw. The second fixture mostly calls the retry
// methods directly on fetchers that are never started and reads the rewritten URL and count. Proxy
// lists are set on the account storage before a transfer begins, because the core reads them from
// there.
std::shared_ptr<RemoteFile> remoteFile(const std::string& url, const std::string& local) {
  auto f = std::make_shared<RemoteFile>();
  f->setRemoteUrl(url);
  f->setLocalFile(local);
  return f;
}

// Bodies and chunks travel as bytes; this makes them comparable with string literals.
std::string text(const Value& v) {
  const auto& b = v.asBytes();
  return std::string(b.begin(), b.end());
}

// Adds to the shared HTTP fixture what the upload tests need: an address that refuses connections
// and attachments backed by a real file.
class HTTPCoreNotificationTest : public httptest::HTTPCoreTest {
 protected:
  // A connection refused here fails with URLErrorCannotConnectToHost, one of the codes that send
  // an upload on to its next proxy. The peer never sees such an attempt, so it is missing from the
  // request counts.
  std::string refusedBase() const {
    return "http://127.0.0.1:" + std::to_string(kivotest::HttpPeer::refusedPort());
  }
  // The type decides whether the voice or the image proxies are used. The file must exist on disk,
  // since the upload form is read from it, and its name comes back as the file name of the last
  // form part.
  std::shared_ptr<ImMsgAttachment> attachment(int32_t type, const std::string& contents) {
    auto file = std::make_shared<RemoteFile>();
    file->setLocalFile(writeFile("0123abcd.jpg", contents));
    auto a = std::make_shared<ImMsgAttachment>();
    a->setType(type);
    a->setAttachment(file);
    return a;
  }
};

TEST(HTTPCoreNames, GenericNamesAreBuiltFromTheTaskName) {
  // The expected names are spelled out in full, so a change of the prefix or a suffix fails here
  // instead of silently missing its observers.
  EXPECT_EQ(HTTPCore::completedNotificationNameWithTaskName("Plugin"),
            "kHTTPCoreNotificationPluginCompleted");
  EXPECT_EQ(HTTPCore::progressNotificationNameWithTaskName("Plugin"), "kHTTPCoreNotificationPluginProgress");
  EXPECT_EQ(HTTPCore::receivedDataChunkNotificationNameWithTaskName("Plugin"),
            "kHTTPCoreNotificationPluginReceivedDataChunk");
}

TEST(HTTPCoreNames, ProxyFailuresAreTheOnesWorthAnotherProxy) {
  // Each row pairs an error with the verdict. The last row repeats 406 under another domain to
  // show that the code alone is not enough.
  struct Case {
    const char* domain;
    int64_t code;
    bool proxyFailure;
  } cases[] = {
      {kURLErrorDomain, URLErrorTimedOut, true},
      {kURLErrorDomain, URLErrorCannotFindHost, true},
      {kURLErrorDomain, URLErrorCannotConnectToHost, true},
      {kURLErrorDomain, URLErrorNetworkConnectionLost, true},
      {kURLErrorDomain, URLErrorUnsupportedURL, false},
      {kURLErrorDomain, URLErrorCancelled, false},
      {kURLFetcherStatusDomain, 406, true},
      {kURLFetcherStatusDomain, 404, false},
      {kURLFetcherStatusDomain, 500, false},
      {kHTTPCoreErrorDomain, 406, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(HTTPCore::isProxyUnavailableError(platform::Error(c.domain, c.code, "")), c.proxyFailure)
        << c.domain << " " << c.code;
}

// Follows one get through its first proxy and checks the name, the payload and the URL that the
// peer received.
TEST_F(HTTPCoreNotificationTest, AGetIsNamedByItsTaskAndCarriesItsKeysAndBody) {
  HttpResponse r = HttpResponse::text(200, std::string(2000, 'g'));
  // Sent in pieces of 500 bytes, so that progress can be reported before the end and no total
  // length is known.
  r.chunkSize = 500;
  peer.respond("/via", r);
  auto id = core->sendGetRequestWithURL(
      "http://origin.example/a b", false, Value("ctx"), std::string("Plugin"),
      std::vector<std::string>{peer.baseUrl() + "/via?u="}, true, Value(7), false);
  ASSERT_TRUE(id);
  ASSERT_TRUE(runUntil([&] { return notes.has("kHTTPCoreNotificationPluginCompleted"); }));
  // A task name replaces the name of the kind; the event is not posted under both.
  EXPECT_FALSE(notes.has(kHTTPCoreNotificationSendGetRequestCompleted));
  EXPECT_GE(notes.count("kHTTPCoreNotificationPluginProgress"), 1u);
  Value info = notes.first("kHTTPCoreNotificationPluginCompleted");
  EXPECT_EQ(text(info[kHTTPCoreKeyReceivedData]), std::string(2000, 'g'));
  EXPECT_EQ(info[kHTTPCoreKeyTaskId].asInt(), *id);
  EXPECT_EQ(info[kHTTPCoreKeyUserTaskKey], Value(7));
  EXPECT_EQ(info[kHTTPCoreKeyContext], Value("ctx"));
  EXPECT_EQ(info[kHTTPCoreKeyTaskName], Value("Plugin"));
  // The proxy address is part of the payload, unlike the proxy list and the retry count, which the
  // loop below expects to be gone.
  EXPECT_EQ(info[kHTTPCoreKeyDownloadProxyURL], Value(peer.baseUrl() + "/via?u="));
  for (const char* internal : {kHTTPCoreEngineKeyDelegate, kHTTPCoreKeyRetryProxyCount, kHTTPCoreKeyFetchType,
                               kHTTPCoreKeyTaskType, kHTTPCoreKeyTryURLAtLast, kHTTPCoreKeyProxies})
    EXPECT_FALSE(info.has(internal)) << internal;
  // The last progress event is the one to check: it must have counted all 2000 bytes, while the
  // expected length stays at -1 throughout.
  Value progress = notes.named("kHTTPCoreNotificationPluginProgress").back().userInfo;
  EXPECT_EQ(progress[kHTTPCoreKeyBytesReceivedSoFar].asInt(), 2000);
  EXPECT_EQ(progress[kHTTPCoreKeyExpectedDataLength].asInt(), -1);
  EXPECT_FALSE(progress.has(kHTTPCoreKeyRetryProxyCount));
  // Through the proxy the whole address follows the prefix, percent-encoded.
  EXPECT_EQ(peer.requests()[0].target, "/via?u=http%3A%2F%2Forigin.example%2Fa%20b");
}

// Without a task name the events fall back to the names in the kind table. The same resource is
// fetched twice, once into memory and once into a file.
TEST_F(HTTPCoreNotificationTest, AnUnnamedGetUsesTheKindsNamesAndAFileDownloadCarriesNoBody) {
  peer.respond("/d", HttpResponse::text(200, "data"));
  ASSERT_TRUE(
      core->sendGetRequestWithURL(peer.baseUrl() + "/d", Value(), std::nullopt, false, Value(), false));
  ASSERT_TRUE(core->downloadFileWithURL(peer.baseUrl() + "/d", HTTPByteRange{}, home() + "/d", Value(),
                                        std::nullopt, false, Value(), false));
  // The two transfers may finish in either order, so the wait is for both names.
  ASSERT_TRUE(runUntil([&] {
    return notes.has(kHTTPCoreNotificationSendGetRequestCompleted) &&
           notes.has(kHTTPCoreNotificationDownloadFileCompleted);
  }));
  EXPECT_EQ(text(notes.first(kHTTPCoreNotificationSendGetRequestCompleted)[kHTTPCoreKeyReceivedData]),
            "data");
  EXPECT_TRUE(notes.has(kHTTPCoreNotificationSendGetRequestProgress));
  Value file = notes.first(kHTTPCoreNotificationDownloadFileCompleted);
  // The bytes went to the file, so the completion has none to carry and the key is absent, not
  // empty.
  EXPECT_FALSE(file.has(kHTTPCoreKeyReceivedData));
  EXPECT_FALSE(file.has(kHTTPCoreKeyError));
  EXPECT_EQ(file[kHTTPCoreKeyDownloadPath], Value(home() + "/d"));
  EXPECT_EQ(file[kHTTPCoreKeyRangeLocation].asInt(), 0);  // always written
  EXPECT_EQ(readFile(home() + "/d"), "data");
}

// Runs a named and an unnamed stream side by side to show that their chunks are posted under
// different names and do not mix.
TEST_F(HTTPCoreNotificationTest, AStreamPostsItsChunksProgressAndABodilessCompletion) {
  kivotest::HttpResource song;
  // A repeating alphabet makes each offset recognisable, so a range that starts in the wrong place
  // changes the text.
  for (int i = 0; i < 600; ++i) song.body += static_cast<char>('a' + i % 26);
  // Small pieces with a pause between them keep the body from arriving as one chunk; the checks
  // below want at least two chunk and two progress events.
  song.chunkSize = 100;
  song.chunkDelayMs = 2;
  peer.serveResource("/song", song);
  // A length of 0 means up to the end: location 100 asks for "bytes=100-" and yields 500 of the
  // 600 bytes.
  ASSERT_TRUE(core->downloadStreamWithURL(peer.baseUrl() + "/song", HTTPByteRange{100, 0}, Value(),
                                          std::string("Song"), std::nullopt, false, Value(), false));
  // Location 0 and length 50 ask for "bytes=0-49", because the end of an HTTP range is inclusive.
  ASSERT_TRUE(core->downloadStreamWithURL(peer.baseUrl() + "/song?part=2", HTTPByteRange{0, 50}, Value(),
                                          std::nullopt, false, Value(), false));
  ASSERT_TRUE(runUntil([&] {
    return notes.has("kHTTPCoreNotificationSongCompleted") &&
           notes.has(kHTTPCoreNotificationDownloadStreamCompleted);
  }));
  // Joining the chunks in the order they were posted must give back the requested part with
  // nothing lost, doubled or swapped.
  std::string streamed;
  for (const auto& n : notes.named("kHTTPCoreNotificationSongReceivedDataChunk"))
    streamed += text(n.userInfo[kHTTPCoreKeyReceivedData]);
  EXPECT_EQ(streamed, song.body.substr(100));
  EXPECT_GE(notes.count("kHTTPCoreNotificationSongReceivedDataChunk"), 2u);
  EXPECT_GE(notes.count("kHTTPCoreNotificationSongProgress"), 2u);
  // The body has already gone out in chunks, so the completion only marks the end.
  EXPECT_FALSE(notes.first("kHTTPCoreNotificationSongCompleted").has(kHTTPCoreKeyReceivedData));
  EXPECT_FALSE(notes.first("kHTTPCoreNotificationSongCompleted").has(kHTTPCoreKeyError));
  std::string unnamed;
  for (const auto& n : notes.named(kHTTPCoreNotificationDownloadStreamReceivedDataChunk))
    unnamed += text(n.userInfo[kHTTPCoreKeyReceivedData]);
  EXPECT_EQ(unnamed, song.body.substr(0, 50));
  // Collected in a set because the order in which the two requests reach the peer is not fixed.
  std::set<std::string> ranges;
  for (const auto& r : peer.requests()) ranges.insert(r.header("range"));
  EXPECT_EQ(ranges, (std::set<std::string>{"bytes=100-", "bytes=0-49"}));
}

// Checks the choice of list and the start offset of a recording.
TEST_F(HTTPCoreNotificationTest, ARecordingStreamsFromItsOffsetThroughTheRecordDownloadProxies) {
  kivotest::HttpResource rec;
  rec.body = std::string(5000, 'r');
  peer.serveResource("/recdown", rec);
  peer.serveResource("/recup", rec);
  auth->setRecordDownloadProxies({peer.baseUrl() + "/recdown?f="});
  // The upload list points to a path that would answer just as well, so using the wrong list shows
  // up in the path and not as a failure.
  auth->setRecordUploadProxies({peer.baseUrl() + "/recup?f="});
  ASSERT_TRUE(core->downloadSocAudioStream("http://soc.example/r.aac", 4096, Value(), Value(), false));
  ASSERT_TRUE(runUntil([&] { return notes.has(kHTTPCoreNotificationDownloadStreamCompleted); }));
  ASSERT_EQ(peer.requests().size(), 1u);
  EXPECT_EQ(peer.requests()[0].path, "/recdown");
  EXPECT_EQ(peer.requests()[0].header("range"), "bytes=4096-");
  // 5000 bytes from offset 4096 leave 904, which may arrive in any number of chunks.
  size_t bytes = 0;
  for (const auto& n : notes.named(kHTTPCoreNotificationDownloadStreamReceivedDataChunk))
    bytes += n.userInfo[kHTTPCoreKeyReceivedData].asBytes().size();
  EXPECT_EQ(bytes, 5000u - 4096u);
}

// Walks the whole chain: two proxies that fail in different ways, then the address itself.
TEST_F(HTTPCoreNotificationTest, AnAttachmentUploadGoesThroughEachProxyThenTheAddress) {
  setTimeout(0.3);
  core = std::make_shared<HTTPCore>(storage);  // takes the short time-out
  peer.respond("/user_upl.php", HttpResponse::text(200, "http://stored.example/upl_ab/cd/ef/0123abcd.jpg"));
  // A stalled answer accepts the upload but never completes, so this proxy fails by time-out; the
  // short limit set above keeps the test quick.
  HttpResponse stall;
  stall.stall = true;
  peer.respond("/p1", stall);
  auth->setImageUploadProxies({refusedBase() + "/p0", peer.baseUrl() + "/p1"});
  auto a = attachment(ImMsgAttachmentTypeImage, "picture bytes");
  auto id = core->uploadImMsgAttachment(a, Value("att"), false);
  ASSERT_TRUE(id);
  ASSERT_TRUE(
      runTransfersUntil([&] { return notes.has(kHTTPCoreNotificationUploadImMsgAttachmentCompleted); }));
  Value info = notes.first(kHTTPCoreNotificationUploadImMsgAttachmentCompleted);
  // The two failed attempts leave no trace: the observer gets a completion without an error.
  EXPECT_FALSE(HTTPCoreError::fromUserInfo(info));
  EXPECT_EQ(info[kHTTPCoreKeyUploadedURL], Value("http://stored.example/upl_ab/cd/ef/0123abcd.jpg"));
  EXPECT_EQ(info[kHTTPCoreKeyImMsgAttachment].asObject(), a);
  auto requests = peer.requests();
  // Two requests, not three, since the attempt at the refusing port never got to the peer.
  ASSERT_EQ(requests.size(), 2u);
  // Proxy 0 refused the connection; proxy 1 timed out; then the address itself answered.
  EXPECT_EQ(requests[0].path, "/p1");
  // rfind with position 0 tests for a prefix. The upload address follows the proxy's "?"
  // unencoded.
  EXPECT_EQ(requests[0].query.rfind(peer.baseUrl() + "/user_upl.php", 0), 0u) << requests[0].query;
  EXPECT_EQ(requests[1].path, "/user_upl.php");
  EXPECT_EQ(requests[0].body, requests[1].body);  // the same form, read again from the file
  // Asserted before the parts are indexed, so a shorter form ends the test instead of reading past
  // the list.
  ASSERT_EQ(requests[1].parts.size(), 7u);
  const std::vector<std::string> names = {"uid",  "passport", "password",  "cookie",
                                          "dest", "url",      "screenshot"};
  for (size_t i = 0; i < names.size(); ++i) EXPECT_EQ(requests[1].parts[i].name, names[i]);
  // The "dest" and "url" fields must carry the same value.
  EXPECT_EQ(requests[1].parts[4].body, requests[1].parts[5].body);
  EXPECT_EQ(requests[1].parts[6].body, "picture bytes");
  EXPECT_EQ(requests[1].parts[6].filename, "0123abcd.jpg");
  EXPECT_EQ(requests[1].parts[6].contentType, "image/jpeg");
  EXPECT_GE(notes.count(kHTTPCoreNotificationUploadImMsgAttachmentProgress), 1u);
}

// The counterpart of the previous test: the fallback address refuses too, so the walk runs out and
// the error comes through.
TEST_F(HTTPCoreNotificationTest, AnAttachmentUploadEndsWithTheErrorOnceTheAddressFailsToo) {
  platform::Value root = platform::Configuration::sharedObject().root();
  platform::Value http = root["http"];
  // Moves the built-in upload address to a port that refuses, which makes the last attempt fail.
  // This has to happen before the upload is started.
  http.set("attachmentPort", static_cast<int>(kivotest::HttpPeer::refusedPort()));
  root.set("http", http);
  platform::Configuration::sharedObject().setRoot(root);
  // A single voice proxy, so there are two attempts in all: /v0 and then the address.
  auth->setVoiceUploadProxies({refusedBase() + "/v0"});
  auto id = core->uploadImMsgAttachment(attachment(ImMsgAttachmentTypeVoice, "voice"), Value(), false);
  ASSERT_TRUE(id);
  ASSERT_TRUE(
      runTransfersUntil([&] { return notes.has(kHTTPCoreNotificationUploadImMsgAttachmentCompleted); }));
  Value info = notes.first(kHTTPCoreNotificationUploadImMsgAttachmentCompleted);
  auto error = HTTPCoreError::fromUserInfo(info);
  ASSERT_TRUE(error);
  // The error reported is of the same kind as the refusals themselves, not one made up for the
  // exhausted list.
  EXPECT_EQ(error->code, URLErrorCannotConnectToHost);
  // There was no answer body, so the handler erased the key and a receiver cannot mistake a failed
  // upload for a stored file.
  EXPECT_FALSE(info.has(kHTTPCoreKeyUploadedURL));
  EXPECT_EQ(peer.requestCount(), 0u);
}

// Status 500 is an answer from the server and not a proxy failure, so the upload must stop there.
TEST_F(HTTPCoreNotificationTest, AnUploadRejectedByStatusIsNotSentAgain) {
  // The second scripted answer is a success on purpose: a wrong retry would reach it and the test
  // would see no error and two requests.
  peer.script("POST", "/p0", {HttpResponse::text(500, "broken"), HttpResponse::text(200, "ok")});
  auth->setImageUploadProxies({peer.baseUrl() + "/p0", peer.baseUrl() + "/p0"});
  ASSERT_TRUE(core->uploadImMsgAttachment(attachment(ImMsgAttachmentTypeImage, "x"), Value(), false));
  ASSERT_TRUE(
      runTransfersUntil([&] { return notes.has(kHTTPCoreNotificationUploadImMsgAttachmentCompleted); }));
  auto error = HTTPCoreError::fromUserInfo(notes.first(kHTTPCoreNotificationUploadImMsgAttachmentCompleted));
  ASSERT_TRUE(error);
  EXPECT_EQ(error->domain, kURLFetcherStatusDomain);
  EXPECT_EQ(error->code, 500);
  EXPECT_EQ(peer.requestCount(), 1u);
}

// Status 406 is the exception among the answers: it makes the upload move on, so the peer sees two
// requests and the second proxy's answer is the result.
TEST_F(HTTPCoreNotificationTest, AProxyAnswering406IsSkippedForTheNext) {
  peer.respond("/p0", HttpResponse::text(406, "not acceptable"));
  peer.respond("/p1", HttpResponse::text(200, "http://stored.example/x.jpg"));
  auth->setImageUploadProxies({peer.baseUrl() + "/p0", peer.baseUrl() + "/p1"});
  ASSERT_TRUE(core->uploadImMsgAttachment(attachment(ImMsgAttachmentTypeImage, "x"), Value(), false));
  ASSERT_TRUE(
      runTransfersUntil([&] { return notes.has(kHTTPCoreNotificationUploadImMsgAttachmentCompleted); }));
  EXPECT_EQ(notes.first(kHTTPCoreNotificationUploadImMsgAttachmentCompleted)[kHTTPCoreKeyUploadedURL],
            Value("http://stored.example/x.jpg"));
  EXPECT_EQ(peer.requestCount(), 2u);
}

// Runs the same upload against different answers, all sent with status 200, so the body alone
// decides between success and HTTPCoreErrorBadResult.
TEST_F(HTTPCoreNotificationTest, APortraitAnswerMustBeTheExpectedJSONObject) {
  // The failing rows are an array, text that is not JSON, an object without "original" and an
  // empty body. Each takes another way out of the answer check.
  struct Case {
    std::string body;
    bool ok;
  } cases[] = {
      {R"({"original":"http://p.example/o.jpg","thumbnail":"http://p.example/t.jpg"})", true},
      {R"(["http://p.example/o.jpg"])", false},
      {"<html>upload failed</html>", false},
      {R"({"thumbnail":"http://p.example/t.jpg"})", false},
      {"", false},
  };
  auth->setPortraitUploadProxies({peer.baseUrl() + "/portrait-proxy"});
  const std::string path = writeFile("me.jpg", "jpeg");
  for (const auto& c : cases) {
    // Must come before the upload: a completion left from the previous round would satisfy the
    // wait at once and its payload would be checked again.
    notes.notes.clear();
    peer.respond("/portrait-proxy", HttpResponse::json(c.body));
    ASSERT_TRUE(core->uploadPortraitAtPath(path, Value(), false));
    ASSERT_TRUE(runTransfersUntil([&] { return notes.has(kHTTPCoreNotificationUploadPortraitCompleted); }))
        << c.body;
    Value info = notes.first(kHTTPCoreNotificationUploadPortraitCompleted);
    auto error = HTTPCoreError::fromUserInfo(info);
    if (c.ok) {
      EXPECT_FALSE(error) << c.body;
      EXPECT_EQ(info[kHTTPCoreKeyUploadedURL], Value("http://p.example/o.jpg"));
      EXPECT_EQ(info[kHTTPCoreKeyThumbnailDownloadURL], Value("http://p.example/t.jpg"));
    } else {
      ASSERT_TRUE(error) << c.body;
      EXPECT_EQ(error->domain, kHTTPCoreErrorDomain);
      EXPECT_EQ(error->code, HTTPCoreErrorBadResult);
      // A rejected answer must not leave half a result behind; just the error is present.
      EXPECT_FALSE(info.has(kHTTPCoreKeyUploadedURL));
    }
  }
}

TEST_F(HTTPCoreNotificationTest, ADeeplyNestedPortraitAnswerIsABadResult) {
  // The answer comes from outside: nesting as deep as a server cares to send must not exhaust the stack.
  const size_t depth = 30000;
  auth->setPortraitUploadProxies({peer.baseUrl() + "/portrait-proxy"});
  for (const std::string& body :
       {std::string(depth, '[') + std::string(depth, ']'),
        R"({"original":"http://p.example/o.jpg","x":)" + std::string(depth, '[') + std::string(depth, ']') +
            "}"}) {
    notes.notes.clear();
    peer.respond("/portrait-proxy", HttpResponse::json(body));
    ASSERT_TRUE(core->uploadPortraitAtPath(writeFile("me.jpg", "jpeg"), Value(), false));
    ASSERT_TRUE(runTransfersUntil([&] { return notes.has(kHTTPCoreNotificationUploadPortraitCompleted); }));
    Value info = notes.first(kHTTPCoreNotificationUploadPortraitCompleted);
    auto error = HTTPCoreError::fromUserInfo(info);
    // The bare array is refused because it is not an object. The other body has a usable
    // "original" beside the nested member, which is ignored, so that upload succeeds.
    if (body[0] == '[') {
      ASSERT_TRUE(error);
      EXPECT_EQ(error->code, HTTPCoreErrorBadResult);
    } else {
      EXPECT_FALSE(error);
      EXPECT_EQ(info[kHTTPCoreKeyUploadedURL], Value("http://p.example/o.jpg"));
    }
  }
}

// Covers both ways of posting: a named form post that goes through and an unnamed one that is
// turned down when it is added.
TEST_F(HTTPCoreNotificationTest, APostIsNamedByItsTaskAndReportsSentBytes) {
  peer.respond("/post", HttpResponse::text(200, "posted"));
  ASSERT_TRUE(core->sendPostRequestWithURLContextFormDataTaskNameUserTaskKeyNow(
      peer.baseUrl() + "/post", Value(), {{"b name", "x+y"}, {"a", "1/2"}}, std::string("Click"), Value(),
      false));
  EXPECT_FALSE(core->sendPostRequestWithURLContextDataTaskNameUserTaskKeyNow(
      peer.baseUrl() + "/post", Value(), platform::Bytes{1}, std::nullopt, Value(),
      false));  // unnamed: nobody could hear it
  // Waiting for the named post is enough, as the other was never started; the check for a single
  // request further down confirms it.
  ASSERT_TRUE(runUntil([&] { return notes.has("kHTTPCoreNotificationClickCompleted"); }));
  EXPECT_EQ(text(notes.first("kHTTPCoreNotificationClickCompleted")[kHTTPCoreKeyReceivedData]), "posted");
  ASSERT_TRUE(notes.has("kHTTPCoreNotificationClickProgress"));
  Value sent = notes.named("kHTTPCoreNotificationClickProgress").back().userInfo;
  // The encoded form "b+name=x%2By&a=1%2F2" is 20 characters long, so the last progress event has
  // sent 20 of 20.
  EXPECT_EQ(sent[kHTTPCoreKeyBytesWrittenSoFar].asInt(), 20);
  EXPECT_EQ(sent[kHTTPCoreKeyExpectedDataLength].asInt(), 20);
  ASSERT_EQ(peer.requests().size(), 1u);
  // The fields keep the order in which they were given, "b name" before "a". In a form a space
  // becomes "+", so a literal plus has to be sent as %2B.
  EXPECT_EQ(peer.requests()[0].body, "b+name=x%2By&a=1%2F2");
  EXPECT_EQ(peer.requests()[0].header("content-type"), "application/x-www-form-urlencoded");
}

// Checks both directions of the date: the caller's goes out as If-Modified-Since, and the server's
// comes back in the payload.
TEST_F(HTTPCoreNotificationTest, TheChannelCategoryCompletionCarriesTheNewLastModified) {
  kivotest::HttpResource list;
  list.body = "[]";
  // One day newer than the date the caller sends, so the peer answers with the list and not with
  // "not modified".
  list.lastModified = "Thu, 02 Jan 2025 00:00:00 GMT";
  peer.serveResource("/commend_channel/class_list.php", list);
  ASSERT_TRUE(core->downloadChannelCategory(std::string("Wed, 01 Jan 2025 00:00:00 GMT"), Value(), false));
  ASSERT_TRUE(runUntil([&] { return notes.has(kHTTPCoreNotificationDownloadChannelCategoryCompleted); }));
  Value info = notes.first(kHTTPCoreNotificationDownloadChannelCategoryCompleted);
  EXPECT_EQ(info[kHTTPCoreKeyLastModified], Value("Thu, 02 Jan 2025 00:00:00 GMT"));
  EXPECT_EQ(text(info[kHTTPCoreKeyReceivedData]), "[]");
  EXPECT_EQ(peer.requests()[0].header("if-modified-since"), "Wed, 01 Jan 2025 00:00:00 GMT");
  ASSERT_TRUE(core->downloadChannelCategoryDetail(17, Value(), false));
  ASSERT_TRUE(
      runUntil([&] { return notes.has(kHTTPCoreNotificationDownloadChannelCategoryDetailCompleted); }));
  // The second request of this test, hence index 1; the category number 17 becomes the cid
  // parameter.
  EXPECT_EQ(peer.requests()[1].target, "/commend_channel/recommendcell.php?cid=17");
}

}  // namespace

namespace {

// Gives access to the retry decision without any traffic: the fetchers are built by the core's own
// service but not started, so their URL changes only when a retry method rewrites it.
class HTTPCoreRetrySwitchTest : public httptest::HTTPCoreTest {
 protected:
  std::shared_ptr<HTTPFetcher> fetcherFor(HTTPCoreFetcherContextType kind, HTTPCoreTaskType type,
                                          platform::Value::Dictionary extra) {
    auto userData = core->userDataWithFetcherContextType(kind, type, Value());
    // The extra keys are written last and so override what the core put in, which lets a test
    // begin at any retry count or leave a key out.
    for (auto& [k, v] : extra) (*userData)[k] = v;
    auto f = core->coreEngine().httpFetcherService().httpFetcherWithRequest(URLRequest("http://first/"));
    f->setUserData(userData);
    return f;
  }
  // A failure that counts as proxy trouble, so a refusal in the tests that use it must have
  // another cause.
  static const platform::Error& timeout() {
    static const platform::Error e(kURLErrorDomain, URLErrorTimedOut, "");
    return e;
  }
};

// Steps an album and a group picture upload through the hook by hand, then lists the cases in
// which it must refuse.
TEST_F(HTTPCoreRetrySwitchTest, UploadsTakeTheNextProxyThenTheAddressOnce) {
  auth->setPictureUploadProxies({"http://pic0/up", "http://pic1/up"});
  auth->setImageUploadProxies({"http://img0/up"});
  auto album = fetcherFor(HTTPCoreFetcherContextTypeUploadAlbum, HTTPCoreTaskTypeUpload,
                          {{kHTTPCoreKeyUploadURL, Value("http://pic0/up")}, {kHTTPCoreKeyRetryProxyCount, Value(1)}});
  // Starts at count 1, as if proxy 0 had just failed, so entry 1 is next and the count becomes 2.
  EXPECT_TRUE(core->fetcher(*album, false, timeout()));
  EXPECT_EQ(album->request().url, "http://pic1/up");  // album uploads use the proxy alone
  EXPECT_EQ((*album->userData())[kHTTPCoreKeyRetryProxyCount].asInt(), 2);

  auto qun = fetcherFor(HTTPCoreFetcherContextTypeUploadQunMsgImage, HTTPCoreTaskTypeUpload,
                        {{kHTTPCoreKeyUploadURL, Value("http://a.example/user_upl.php")},
                         {kHTTPCoreKeyRetryProxyCount, Value(0)}});
  // Count 0 selects the only image proxy and leaves the count at 1, which is past the end of a
  // list of one.
  EXPECT_TRUE(core->fetcher(*qun, false, timeout()));
  EXPECT_EQ(qun->request().url, "http://img0/up?http://a.example/user_upl.php");
  EXPECT_TRUE(core->fetcher(*qun, false, timeout()));  // no proxy left: the address itself, once
  EXPECT_EQ(qun->request().url, "http://a.example/user_upl.php");
  EXPECT_FALSE(qun->userData()->count(kHTTPCoreKeyRetryProxyCount));
  // The count is gone after the direct attempt, so a further failure is final. Passing true for
  // willRetry does not change that.
  EXPECT_FALSE(core->fetcher(*qun, true, timeout()));

  // Not a proxy failure, no retry count, or an attachment upload without its attachment: no retry.
  auto other = fetcherFor(HTTPCoreFetcherContextTypeUploadQunMsgImage, HTTPCoreTaskTypeUpload,
                          {{kHTTPCoreKeyUploadURL, Value("http://a/")}, {kHTTPCoreKeyRetryProxyCount, Value(0)}});
  EXPECT_FALSE(core->fetcher(*other, true, platform::Error(kURLFetcherStatusDomain, 500, "")));
  auto uncounted = fetcherFor(HTTPCoreFetcherContextTypeUploadQunMsgImage, HTTPCoreTaskTypeUpload,
                              {{kHTTPCoreKeyUploadURL, Value("http://a/")}});
  EXPECT_FALSE(core->fetcher(*uncounted, true, timeout()));
  auto orphan = fetcherFor(HTTPCoreFetcherContextTypeUploadImMsgAttachment, HTTPCoreTaskTypeUpload,
                           {{kHTTPCoreKeyUploadURL, Value("http://a/")}, {kHTTPCoreKeyRetryProxyCount, Value(0)}});
  EXPECT_FALSE(core->fetcher(*orphan, true, timeout()));
  // A post has a count and a task type, but uploader knows no proxy list for its kind.
  auto post = fetcherFor(HTTPCoreFetcherContextTypeSendPostRequest, HTTPCoreTaskTypeUpload,
                         {{kHTTPCoreKeyUploadURL, Value("http://a/")}, {kHTTPCoreKeyRetryProxyCount, Value(0)}});
  EXPECT_FALSE(core->fetcher(*post, true, timeout()));
}

// Calls downloader directly with an index, so neither the stored count nor the kind of error takes
// part in the choice.
TEST_F(HTTPCoreRetrySwitchTest, TheDownloadSwitchWalksTheCallersProxies) {
  platform::Value::Array proxies{Value("http://p0/?u="), Value("http://p1/?u=")};
  auto get = fetcherFor(HTTPCoreFetcherContextTypeSendGetRequest, HTTPCoreTaskTypeDownload,
                        {{kHTTPCoreKeyDownloadURL, Value("http://o/a b")},
                         {kHTTPCoreKeyProxies, Value(proxies)},
                         {kHTTPCoreKeyTryURLAtLast, Value(true)}});
  // Index 1 takes the second proxy, adds the address percent-encoded, and stores 2 as the next
  // index.
  EXPECT_TRUE(core->downloader(*get, false, timeout(), 1));
  EXPECT_EQ(get->request().url, "http://p1/?u=http%3A%2F%2Fo%2Fa%20b");
  EXPECT_EQ((*get->userData())[kHTTPCoreKeyRetryProxyCount].asInt(), 2);
  // Index 2 is past the two proxies. As the caller allowed a last try, the plain address is used,
  // without the encoding.
  EXPECT_TRUE(core->downloader(*get, false, timeout(), 2));
  EXPECT_EQ(get->request().url, "http://o/a b");
  auto noLast = fetcherFor(HTTPCoreFetcherContextTypeSendGetRequest, HTTPCoreTaskTypeDownload,
                           {{kHTTPCoreKeyDownloadURL, Value("http://o/")},
                            {kHTTPCoreKeyProxies, Value(proxies)},
                            {kHTTPCoreKeyTryURLAtLast, Value(false)}});
  // Same index, but the last try is not allowed: the address is dropped and nothing is left to
  // send.
  EXPECT_FALSE(core->downloader(*noLast, false, timeout(), 2));
  auth->setPictureDownloadProxies({"http://pic/?uid=1"});
  auto album = fetcherFor(HTTPCoreFetcherContextTypeDownloadAlbum, HTTPCoreTaskTypeDownload,
                          {{kHTTPCoreKeyDownloadURL, Value("http://pic/?uid=1")}});
  EXPECT_TRUE(core->downloader(*album, false, timeout(), 0));
  // The album URL is the proxy alone; appending the address as well would double it.
  EXPECT_EQ(album->request().url, "http://pic/?uid=1");
  auto logo = fetcherFor(HTTPCoreFetcherContextTypeDownloadChannelLogoImage, HTTPCoreTaskTypeDownload,
                         {{kHTTPCoreKeyDownloadURL, Value("http://o/")}});
  // Channel logos have no proxy list, so their first failure is final even though an address is
  // present.
  EXPECT_FALSE(core->downloader(*logo, false, timeout(), 0));
}

// Starts seven downloads of different kinds together. A row out of place in the kind table would
// post one of them under another's name.
TEST_F(HTTPCoreRetrySwitchTest, EveryTypedDownloadPostsItsOwnNames) {
  // Answers any path alike, so the test depends on the names and targets and not on prepared
  // resources.
  peer.setDefault([](const kivotest::HttpRequest&) { return HttpResponse::text(200, "x"); });
  const std::string proxy = peer.baseUrl() + "/proxy?u=";
  auth->setImageDownloadProxies({proxy});
  auth->setVoiceDownloadProxies({proxy});
  auth->setPictureDownloadProxies({peer.baseUrl() + "/album?"});
  // The remote host need not exist, because these kinds are fetched through the proxy on the peer.
  // Each file gets its own local path, so the downloads do not overwrite one another.
  auto file = [&](const std::string& name) {
    auto f = std::make_shared<RemoteFile>();
    f->setRemoteUrl("http://o.example/" + name + ".jpg");
    f->setLocalFile(home() + "/" + name);
    return f;
  };
  auto user = std::make_shared<UserInfo>();
  user->setUid(3);
  auto voice = std::make_shared<ImMsgAttachment>();
  voice->setType(ImMsgAttachmentTypeVoice);
  voice->setAttachment(file("voice"));
  ASSERT_TRUE(core->downloadPortrait(file("portrait"), user, Value(), false));
  ASSERT_TRUE(core->downloadImMsgAttachment(voice, Value(), false));
  ASSERT_TRUE(core->downloadAlbumWithSavePath(home() + "/album", 9, UserAlbumSizeSmall, user, Value(), false));
  ASSERT_TRUE(core->downloadQunLogoImage(file("logo"), Value(), false));
  ASSERT_TRUE(core->downloadQunMsgImage(file("qun"), Value(), false));
  // This kind and the next are not fetched through a proxy, so their address has to be on the peer
  // itself.
  ASSERT_TRUE(core->downloadChannelLogoImage(remoteFile(peer.baseUrl() + "/c.png", home() + "/c"), Value(), false));
  ASSERT_TRUE(core->downloadSingerCardImage(remoteFile(peer.baseUrl() + "/s.png", home() + "/s"), Value(), false));
  const char* names[][2] = {
      {kHTTPCoreNotificationDownloadPortraitCompleted, kHTTPCoreNotificationDownloadPortraitProgress},
      {kHTTPCoreNotificationDownloadImMsgAttachmentCompleted, kHTTPCoreNotificationDownloadImMsgAttachmentProgress},
      {kHTTPCoreNotificationDownloadAlbumCompleted, kHTTPCoreNotificationDownloadAlbumProgress},
      {kHTTPCoreNotificationDownloadQunLogoImageCompleted, kHTTPCoreNotificationDownloadQunLogoImageProgress},
      {kHTTPCoreNotificationDownloadQunMsgImageCompleted, kHTTPCoreNotificationDownloadQunMsgImageProgress},
      {kHTTPCoreNotificationDownloadChannelLogoImageCompleted, kHTTPCoreNotificationDownloadChannelLogoImageProgress},
      {kHTTPCoreNotificationDownloadSingerCardImageCompleted, kHTTPCoreNotificationDownloadSingerCardImageProgress},
  };
  // Waits for all seven completions, since the order in which they arrive is not fixed.
  ASSERT_TRUE(runUntil([&] {
    for (auto& n : names)
      if (!notes.has(n[0])) return false;
    return true;
  }));
  for (auto& n : names) {
    // Exactly one completion per name: a second would mean that two kinds share a name. Progress
    // may be posted more often.
    EXPECT_EQ(notes.count(n[0]), 1u) << n[0];
    EXPECT_GE(notes.count(n[1]), 1u) << n[1];
    EXPECT_FALSE(HTTPCoreError::fromUserInfo(notes.first(n[0]))) << n[0];
  }
  EXPECT_EQ(readFile(home() + "/album"), "x");
  std::set<std::string> targets;
  for (const auto& r : peer.requests()) targets.insert(r.target);
  // The album address is the proxy "/album?" followed by the user id 3, the picture id 9 and the
  // size, with no remote URL in it.
  EXPECT_TRUE(targets.count("/album?uid=3&picid=9&size=small"));
  EXPECT_TRUE(targets.count("/proxy?u=http%3A%2F%2Fo.example%2Fvoice.jpg"));
}

}  // namespace
