#include "utils/http/HttpUtils.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>

#include "platform/core/Log.h"
#include "platform/core/RunLoop.h"
#include "platform/foundation/Paths.h"
#include "testing/fixture/KivoTest.h"
#include "testing/peers/http/HttpPeer.h"
#include "utils/http/HttpGet.h"
#include "utils/http/HttpMultipartPost.h"
#include "utils/text/Utf16.h"
#include "testing/fixture/LogCapture.h"

namespace {

using platform::Value;

class HttpUtilsTest : public kivotest::KivoTest {
 protected:
  kivotest::LogCapture log_;
};

TEST_F(HttpUtilsTest, UrlEncodingKeepsOnlyUnreservedCharacters) {
  const std::pair<std::string, std::string> rows[] = {
      {"a b/c", "a%20b%2Fc"},
      {"AZaz09-._~", "AZaz09-._~"},
      {":/?#[]@!$&'()*+,;=", "%3A%2F%3F%23%5B%5D%40%21%24%26%27%28%29%2A%2B%2C%3B%3D"},
      {"\xE4\xB8\xAD", "%E4%B8%AD"},
      {std::string("a\0b", 3), "a%00b"},
      {"", ""},
  };
  for (const auto& [in, out] : rows) {
    EXPECT_EQ(HttpUtils::urlEncode(in), out) << in;
    EXPECT_EQ(HttpUtils::urlEncode(Value(in)), out) << in;
  }
  EXPECT_TRUE(log_->lines().empty());
}

TEST_F(HttpUtilsTest, UrlEncodingOfOtherValues) {
  EXPECT_EQ(HttpUtils::urlEncode(Value()), "");
  EXPECT_TRUE(log_->lines().empty());
  EXPECT_EQ(HttpUtils::urlEncode(Value(5)), "");
  ASSERT_EQ(log_->lines().size(), 1u);
  EXPECT_NE(log_->lines()[0].find("urlString class is not NSString"), std::string::npos);
  EXPECT_EQ(HttpUtils::urlEncode(Value::null()), "");
  EXPECT_EQ(log_->lines().size(), 2u);
}

TEST_F(HttpUtilsTest, UrlDecoding) {
  const std::pair<std::string, std::optional<std::string>> rows[] = {
      {"a+b", "a b"},           {"a%2Fb", "a/b"},     {"%e4%B8%ad", "\xE4\xB8\xAD"},
      {"100%25", "100%"},       {"%2B+", "+ "},       {"", ""},
      {"%", std::nullopt},      {"%4", std::nullopt}, {"%G1", std::nullopt},
      {"%FF", std::nullopt},     // not UTF-8
      {"%E4%B8", std::nullopt},  // truncated UTF-8
  };
  for (const auto& [in, out] : rows) EXPECT_EQ(HttpUtils::urlDecode(in), out) << in;
}

TEST_F(HttpUtilsTest, EncodingThenDecodingGivesValidTextsBack) {
  std::mt19937 rng(5);
  const char alphabet[] = "%+2aFG~ \xE4\xB8\xAD\xFF";
  for (int i = 0; i < 100000; ++i) {
    std::string s(rng() % 8, '\0');
    for (auto& c : s) c = alphabet[rng() % (sizeof alphabet - 1)];
    const bool validUtf8 = utf8FromUtf16(utf16FromUtf8(s)) == s;
    const auto back = HttpUtils::urlDecode(HttpUtils::urlEncode(s));
    if (validUtf8) {
      ASSERT_EQ(back, s);
    } else {
      ASSERT_FALSE(back.has_value());
    }
    HttpUtils::urlDecode(s);  // any text decodes or answers nullopt
  }
}

TEST_F(HttpUtilsTest, QueryTextOfAParameterMap) {
  EXPECT_EQ(HttpGet::httpGetParamsWithDictionary({{"name", Value("a b/c")}, {"n", Value(5)}}),
            "n=5&name=a%20b%2Fc");
  EXPECT_EQ(HttpGet::combineUrl("http://h/p", {}), "http://h/p?");
  EXPECT_EQ(HttpGet::combineUrl("http://h/p", {{"k y", Value("v")}}),
            "http://h/p?k y=v");  // keys as they are
  EXPECT_EQ(HttpGet::httpGetParamsWithDictionary({{"d", Value(1.5)}, {"t", Value(true)}}), "d=1.5&t=1");
  EXPECT_TRUE(log_->lines().empty());
}

TEST_F(HttpUtilsTest, ValuesOfOtherKindsAreLeftOutWithoutTheirSeparator) {
  Value list;
  list.push(Value(1));
  const auto text = HttpGet::httpGetParamsWithDictionary(
      {{"a", Value("1")}, {"b", list}, {"c", Value("3")}, {"z", Value::null()}});
  EXPECT_EQ(text, "a=1&c=3");
  const auto lines = log_->lines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_NE(lines[0].find("value [1] of b is not a NSString object"), std::string::npos) << lines[0];
  EXPECT_EQ(HttpGet::httpGetParamsWithDictionary({{"a", list}, {"b", Value("2")}}), "b=2");
}

TEST_F(HttpUtilsTest, EmptyMultipartBodyIsOnlyTheClosingDelimiter) {
  HttpMultipartPost post;
  const auto body = post.getRequestBodyData();
  EXPECT_EQ(std::string(body.begin(), body.end()), "\r\n----boundary_split_20130620--\r\n");
  EXPECT_EQ(post.getRequestContentType(), "multipart/form-data; boundary=--boundary_split_20130620");
}

TEST_F(HttpUtilsTest, MultipartBodyBytes) {
  const std::string file = home() + "/dir/photo.jpg";
  std::filesystem::create_directories(home() + "/dir");
  ASSERT_TRUE(platform::writeFileAtomically(file, std::string("\xFF\xD8\0x", 4)));
  HttpMultipartPost post;
  post.addPart(Value("hello"), "text");
  post.addPart(Value(42), "num");
  post.addPart(Value(), "ignored");
  post.addPart(Value("x"), "");
  post.addFilePart(file, "img", std::nullopt);
  post.addFilePart("", "nopath", std::string("a/b"));
  const auto body = post.getRequestBodyData();
  EXPECT_EQ(std::string(body.begin(), body.end()),
            "\r\n----boundary_split_20130620\r\nContent-Disposition: form-data; name=\"num\"\r\n\r\n42"
            "\r\n----boundary_split_20130620\r\nContent-Disposition: form-data; name=\"text\"\r\n\r\nhello"
            "\r\n----boundary_split_20130620\r\nContent-Disposition: form-data; name=\"img\"; "
            "filename=\"photo.jpg\"\r\n"
            "Content-Type: application/octet-stream\r\n\r\n" +
                std::string("\xFF\xD8\0x", 4) + "\r\n----boundary_split_20130620--\r\n");
}

TEST_F(HttpUtilsTest, MultipartTypesNamesAndUnreadableFiles) {
  HttpMultipartPost post;
  post.addFilePart("/nonexistent/a.png", "f", std::string("image/png"));
  post.addFilePart("/nonexistent/b.png", "f", std::nullopt);  // keeps the type given before
  post.addPart(Value("v"), "bad\"name\r\nX-Injected: 1");
  EXPECT_EQ(post.fileMIMEDict().at("f"), "image/png");
  const auto body = post.getRequestBodyData();
  const std::string text(body.begin(), body.end());
  EXPECT_NE(text.find("name=\"f\"; filename=\"b.png\"\r\nContent-Type: image/png\r\n\r\n\r\n----"),
            std::string::npos);
  EXPECT_NE(text.find("name=\"bad%22name%0D%0AX-Injected: 1\""), std::string::npos);
  post.clearAllParts();
  EXPECT_TRUE(post.stringDict().empty());
  EXPECT_TRUE(post.fileDict().empty());
  EXPECT_TRUE(post.fileMIMEDict().empty());
}

TEST_F(HttpUtilsTest, PeerParsesTheMultipartBody) {
  HttpMultipartPost post;
  post.addPart(Value("1001,=2002"), "uids");
  post.addFilePart("/nonexistent/x.bin", "file", std::string("image/jpeg"));
  const auto body = post.getRequestBodyData();
  const auto parts =
      kivotest::HttpPeer::parseMultipart(post.getRequestContentType(), std::string(body.begin(), body.end()));
  ASSERT_EQ(parts.size(), 2u);
  EXPECT_EQ(parts[0].name, "uids");
  EXPECT_EQ(parts[0].body, "1001,=2002");
  EXPECT_EQ(parts[1].filename, "x.bin");
  EXPECT_EQ(parts[1].contentType, "image/jpeg");
  EXPECT_EQ(parts[1].body, "");
}

TEST_F(HttpUtilsTest, WritingDataCreatesMissingDirectories) {
  const std::string path = home() + "/a/b/c/file.bin";
  bool called = false;
  std::optional<platform::Error> result = platform::Error("unset", 0, "");
  bool onMain = false;
  HttpUtils::writeData({1, 2, 3}, path, [&](const std::optional<platform::Error>& error) {
    called = true;
    result = error;
    onMain = platform::RunLoop::isMainThread();
  });
  ASSERT_TRUE(runUntil([&] { return called; }));
  EXPECT_EQ(result, std::nullopt);
  EXPECT_TRUE(onMain);
  std::string contents;
  ASSERT_TRUE(platform::readFile(path, &contents));
  EXPECT_EQ(contents, std::string("\x01\x02\x03"));
}

TEST_F(HttpUtilsTest, WritingDataUnderAFileFails) {
  ASSERT_TRUE(platform::writeFileAtomically(home() + "/plain", "x"));
  bool called = false;
  std::optional<platform::Error> result;
  HttpUtils::writeData({1}, home() + "/plain/file.bin", [&](const std::optional<platform::Error>& error) {
    called = true;
    result = error;
  });
  ASSERT_TRUE(runUntil([&] { return called; }));
  ASSERT_TRUE(result.has_value());
  EXPECT_EQ(result->domain, "[HttpUtils writeData]");
  EXPECT_EQ(result->code, -1);
}

}  // namespace
