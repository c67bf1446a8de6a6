/*
 * Pins the exact output of the encoding helpers against literal expected strings, calling both the
 * free functions and their class-level forms so that a forwarder with mixed-up arguments would
 * show. The cases are independent of one another. Only the descriptor digest touches the disk, in
 * a temporary folder that it removes at the end.
 */
#include "service/http/HTTPCoreEncoding.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "testing/fixture/KivoTest.h"

namespace {

platform::Bytes bytes(const std::string& s) { return platform::Bytes(s.begin(), s.end()); }

TEST(HTTPCoreEncoding, Base64IsOneStandardLine) {
  EXPECT_EQ(stringByBase64Encoding({}), "");
  EXPECT_EQ(NSDataHTTPCore::stringByBase64Encoding(bytes("foobar")), "Zm9vYmFy");
  EXPECT_EQ(stringByBase64Encoding(bytes("fo")), "Zm8=");
  // Long enough for an encoder that wraps its lines to give itself away. The size follows from
  // 5000 = 1666 * 3 + 2: 1667 groups of four characters make 6668.
  const std::string long64 = stringByBase64Encoding(platform::Bytes(5000, 0xFB));
  EXPECT_EQ(long64.find('\n'), std::string::npos);
  EXPECT_EQ(long64.find('\r'), std::string::npos);
  EXPECT_EQ(long64.size(), 6668u);
}

TEST(HTTPCoreEncoding, Md5HexDiffersOnlyInLetterCase) {
  const std::string lower = md5HexStringWithUppercase(bytes("abc"), false);
  EXPECT_EQ(lower, "900150983cd24fb0d6963f7d28e17f72");
  EXPECT_EQ(NSDataHTTPCore::md5HexStringWithUppercase(true, bytes("abc")),
            "900150983CD24FB0D6963F7D28E17F72");
  // No bytes still have a digest; the empty string is kept for a descriptor that cannot be read.
  EXPECT_EQ(md5HexStringWithUppercase(platform::Bytes{}, false), "d41d8cd98f00b204e9800998ecf8427e");
}

TEST(HTTPCoreEncoding, FileHandleMd5CoversTheRestOfTheFile) {
  const std::string dir = kivotest::makeTempDir("httpenc");
  const std::string path = dir + "/f";
  FILE* f = fopen(path.c_str(), "wb");
  fputs("xxxabc", f);
  fclose(f);
  const int fd = open(path.c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  // Skips the three x's, so the digest must equal that of "abc" from the test above. Hashing from
  // the start of the file would give another value.
  lseek(fd, 3, SEEK_SET);
  EXPECT_EQ(NSFileHandleHTTPCore::md5HexStringWithUppercase(false, fd), "900150983cd24fb0d6963f7d28e17f72");
  EXPECT_EQ(lseek(fd, 0, SEEK_CUR), 6);  // left at the end
  close(fd);
  EXPECT_EQ(md5HexStringWithUppercase(-1, false), "");
  kivotest::removeTree(dir);
}

TEST(HTTPCoreEncoding, URLAndFormEncoding) {
  // The two expected columns differ only in the first row, where the blank is "%20" in a URL and
  // "+" in a form.
  struct Case {
    const char* in;
    const char* url;
    const char* form;
  } cases[] = {
      {"a b", "a%20b", "a+b"},
      {"a/b", "a%2Fb", "a%2Fb"},
      {"a+b", "a%2Bb", "a%2Bb"},
      {"Az09-_.~", "Az09-_.~", "Az09-_.~"},
      {"http://h:80/p?q=1&r#f", "http%3A%2F%2Fh%3A80%2Fp%3Fq%3D1%26r%23f",
       "http%3A%2F%2Fh%3A80%2Fp%3Fq%3D1%26r%23f"},
      {"!$'()*,;=@[]", "%21%24%27%28%29%2A%2C%3B%3D%40%5B%5D", "%21%24%27%28%29%2A%2C%3B%3D%40%5B%5D"},
      {"\r\n%\"<>", "%0D%0A%25%22%3C%3E", "%0D%0A%25%22%3C%3E"},
      {"\xE4\xBD\xA0", "%E4%BD%A0", "%E4%BD%A0"},
      {"", "", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(stringByURLEncoding(c.in), c.url) << c.in;
    EXPECT_EQ(NSStringHTTPCore::stringByURLEncoding(c.in), c.url) << c.in;
    EXPECT_EQ(NSStringHTTPCore::stringByFormURLEncoding(c.in), c.form) << c.in;
  }
  // Only the escape set and what may not stand in a URL are escaped.
  EXPECT_EQ(stringByURLEncodingWithEscapeSet("a/b c:d", "/"), "a%2Fb%20c:d");
}

TEST(HTTPCoreEncoding, MimeTypeByExtension) {
  EXPECT_EQ(MIMETypeAsFilePath("/x/photo.JPG"), "image/jpeg");
  EXPECT_EQ(NSStringHTTPCore::MIMETypeAsFilePath("a.png"), "image/png");
  EXPECT_EQ(MIMETypeAsFilePath("voice.aud"), std::nullopt);
  // The dot sits in the folder name, so the file itself has no extension.
  EXPECT_EQ(MIMETypeAsFilePath("dir.jpg/noext"), std::nullopt);
  EXPECT_EQ(MIMETypeAsFilePath(""), std::nullopt);
}

TEST(HTTPCoreEncoding, DefaultSchemeOnlyWhenThereIsNone) {
  EXPECT_EQ(URLStringWithDefaultScheme("host/p"), "http://host/p");
  // A colon alone makes no scheme; "://" is what is looked for.
  EXPECT_EQ(URLStringWithDefaultScheme("127.0.0.1:80/p"), "http://127.0.0.1:80/p");
  EXPECT_EQ(URLStringWithDefaultScheme("https://h/p"), "https://h/p");
  // The first "://" decides, so the one inside the query changes nothing.
  EXPECT_EQ(URLStringWithDefaultScheme("http://p/x?u=http://y"), "http://p/x?u=http://y");
  // The text starts with '/', which cannot begin a scheme. Its own slash is kept, hence three in a
  // row.
  EXPECT_EQ(URLStringWithDefaultScheme("/a?b=c://d"), "http:///a?b=c://d");
}

}  // namespace
