// The shell's web services on the loopback peer, seen by libcurl as an independent client.
#include "testing/peers/http/ShellHttp.h"

#include <curl/curl.h>
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>

using kivotest::HttpPeer;
using kivotest::ShellHttp;

namespace {

size_t collect(char* data, size_t size, size_t n, void* out) {
  static_cast<std::string*>(out)->append(data, size * n);
  return size * n;
}

// A GET, or with `withForm` a feedback-like multipart POST: the field "platform" and the file "log1".
long request(const std::string& url, std::string* body, bool withForm = false) {
  CURL* c = curl_easy_init();
  curl_mime* form = nullptr;
  if (withForm) {
    form = curl_mime_init(c);
    curl_mimepart* field = curl_mime_addpart(form);
    curl_mime_name(field, "platform");
    curl_mime_data(field, "iPhone", CURL_ZERO_TERMINATED);
    curl_mimepart* file = curl_mime_addpart(form);
    curl_mime_name(file, "log1");
    curl_mime_filename(file, "upload.zip");
    curl_mime_data(file, "zz", 2);
  }
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, collect);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, body);
  curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, 3000L);
  curl_easy_setopt(c, CURLOPT_NOPROXY, "*");
  if (form) curl_easy_setopt(c, CURLOPT_MIMEPOST, form);
  long status = 0;
  if (curl_easy_perform(c) == CURLE_OK) curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
  curl_easy_cleanup(c);
  curl_mime_free(form);
  return status;
}

nlohmann::json readJson(const std::string& path) {
  std::ifstream in(path);
  return nlohmann::json::parse(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()),
                               nullptr, false);
}

class ShellHttpTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(peer.start()); }
  HttpPeer peer;
  ShellHttp shell{peer};
};

}  // namespace

TEST_F(ShellHttpTest, TheDefaultVersionFilePublishesTheApplicationsOwnVersion) {
  std::string body;
  ASSERT_EQ(request(peer.baseUrl() + "/m/iphone_update", &body), 200);
  const auto published = nlohmann::json::parse(body, nullptr, false);
  const auto info = readJson(KIVO_APP_INFO_FILE);
  ASSERT_TRUE(published.is_object());
  ASSERT_TRUE(info.is_object());
  EXPECT_EQ(published.value("ikivo_version", ""), info.value("CFBundleVersion", "?"));
}

TEST_F(ShellHttpTest, ExistenceChecksAnswer200ForAPageAnd404ForAnyOther) {
  std::string body;
  EXPECT_EQ(request(peer.baseUrl() + "/m/notice", &body), 200);
  EXPECT_EQ(request(peer.baseUrl() + "/m/absent", &body), 404);
}

TEST_F(ShellHttpTest, FeedbackPostsAreRecordedByFieldUnlessRefused) {
  std::string body;
  EXPECT_EQ(request(peer.baseUrl() + "/post.action", &body, true), 200);
  shell.setRefuseFeedback(true);
  EXPECT_EQ(request(peer.baseUrl() + "/post.action", &body, true), 500);

  const auto posts = shell.feedbackPosts();
  ASSERT_EQ(posts.size(), 1u);
  EXPECT_EQ(posts[0].fields.at("platform"), "iPhone");
  EXPECT_EQ(posts[0].files.at("log1").filename, "upload.zip");
  EXPECT_EQ(posts[0].files.at("log1").body, "zz");
}
