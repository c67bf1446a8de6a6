/*
 * Builds multipart bodies from in-memory bytes and from files, reads them back through the
 * generated stream and compares them byte for byte with text assembled by hand. The fixture gives
 * the tests a temporary directory, which is removed afterwards, and write() fills it with the
 * files the parts refer to. Boundaries, range reads, a missing file and a file that changes after
 * its stream was made are covered too.
 */
#include "service/http/MIMEDocument.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>

#include "service/http/MIMEBigFileData.h"
#include "service/http/MIMEBigFileDocument.h"
#include "testing/fixture/KivoTest.h"
#include "testing/peers/http/HttpPeer.h"

namespace {

platform::Bytes bytes(const std::string& s) { return platform::Bytes(s.begin(), s.end()); }

// The step caps how much one read may return, so a small one makes reads end inside boundaries,
// headers and parts. A negative result is recorded as a test failure and also ends the loop, so a
// failing stream cannot spin here.
std::string readAll(InputStream& stream, size_t step) {
  std::string out;
  std::vector<uint8_t> buf(step);
  while (true) {
    const int64_t n = stream.read(buf.data(), buf.size());
    EXPECT_GE(n, 0);
    if (n <= 0) break;
    out.append(reinterpret_cast<char*>(buf.data()), static_cast<size_t>(n));
  }
  return out;
}

class MIMEDocumentTest : public ::testing::Test {
 protected:
  void SetUp() override { dir = kivotest::makeTempDir("mime"); }
  void TearDown() override { kivotest::removeTree(dir); }
  // Mode "wb" truncates, so writing the same name again replaces the old contents; the
  // shrinking-file test depends on that.
  std::string write(const std::string& name, const std::string& contents) {
    const std::string path = dir + "/" + name;
    FILE* f = fopen(path.c_str(), "wb");
    fwrite(contents.data(), 1, contents.size(), f);
    fclose(f);
    return path;
  }
  std::string dir;
};

TEST_F(MIMEDocumentTest, LaysOutPartsInOrderWithTheExactBytes) {
  MIMEBigFileDocument doc;
  doc.addPartWithHeaders({{"Content-Disposition", "form-data; name=\"uid\""}}, bytes("42"));
  doc.addPartWithHeaders(
      {{"Content-Disposition", "form-data; name=\"f\"; filename=\"a.jpg\""}, {"Content-Type", "image/jpeg"}},
      MIMEBigFileData::dataWithFilePath(write("a.jpg", "JPEGDATA")));
  std::unique_ptr<InputStream> stream;
  uint64_t length = 0;
  std::string boundary;
  ASSERT_TRUE(doc.generateInputStream(&stream, &length, &boundary));
  // With 7 bytes a read, the 8 bytes of "JPEGDATA" need at least two reads.
  const std::string body = readAll(*stream, 7);
  const std::string expected = "--" + boundary +
                               "\r\nContent-Disposition: form-data; name=\"uid\"\r\n\r\n42\r\n--" + boundary +
                               "\r\nContent-Disposition: form-data; name=\"f\"; filename=\"a.jpg\"\r\n"
                               "Content-Type: image/jpeg\r\n\r\nJPEGDATA\r\n--" +
                               boundary + "--\r\n";
  EXPECT_EQ(body, expected);
  EXPECT_EQ(length, expected.size());
  // What a server makes of it.
  auto parts = kivotest::HttpPeer::parseMultipart("multipart/form-data; boundary=" + boundary, body);
  ASSERT_EQ(parts.size(), 2u);
  EXPECT_EQ(parts[0].name, "uid");
  EXPECT_EQ(parts[1].filename, "a.jpg");
  EXPECT_EQ(parts[1].body, "JPEGDATA");
  // A stream made again (a repeated request) has the same boundary and bytes.
  std::string again;
  ASSERT_TRUE(doc.generateInputStream(&stream, nullptr, &again));
  EXPECT_EQ(again, boundary);
  EXPECT_EQ(readAll(*stream, 1000), expected);
}

TEST_F(MIMEDocumentTest, BigFileBoundaryIsFreshEveryDocument) {
  std::set<std::string> seen;
  for (int i = 0; i < 50; ++i) {
    MIMEBigFileDocument doc;
    const std::string b = doc.uniqueBoundary();
    EXPECT_EQ(b.rfind("HTTPCore.Boundary.", 0), 0u);
    // The prefix checked above is 18 characters long, which leaves 36 for the part that differs
    // between documents.
    EXPECT_EQ(b.size(), 18u + 36u);
    seen.insert(b);
  }
  // A set drops repeats, so it reaches 50 only if no two documents shared a boundary.
  EXPECT_EQ(seen.size(), 50u);
}

TEST_F(MIMEDocumentTest, PlainBoundaryAvoidsTheBytesOfItsParts) {
  MIMEDocument doc;
  doc.addPartWithHeaders({}, bytes("abc"));
  const std::string b = doc.uniqueBoundary();
  EXPECT_FALSE(b.empty());
  EXPECT_EQ(std::string("abc").find(b), std::string::npos);
}

TEST_F(MIMEDocumentTest, BigFileDataReadsRangesAndAMissingFileIsEmpty) {
  MIMEBigFileData data(write("d", "0123456789"));
  EXPECT_EQ(data.fileSize(), 10u);
  EXPECT_EQ(data.length(), 10u);
  uint8_t buf[4];
  // An assertion that ends the test, because the next check reads four bytes of a buffer that a
  // shorter read would leave partly unset.
  ASSERT_EQ(data.getBytes(buf, 3, 4), 4u);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), 4), "3456");
  // Offset 8 of 10 bytes leaves two, so the count is cut to 2 instead of the call failing.
  EXPECT_EQ(data.getBytes(buf, 8, 4), 2u);

  MIMEBigFileData missing(dir + "/none");
  EXPECT_EQ(missing.fileHandle(), -1);
  EXPECT_EQ(missing.length(), 0u);
  EXPECT_EQ(missing.getBytes(buf, 0, 4), 0u);
  MIMEBigFileDocument doc;
  doc.addPartWithHeaders({{"Content-Type", "image/jpeg"}}, std::make_shared<MIMEBigFileData>(dir + "/none"));
  std::unique_ptr<InputStream> stream;
  std::string boundary;
  ASSERT_TRUE(doc.generateInputStream(&stream, nullptr, &boundary));
  // The blank line ends the headers, and the next line break closes a body of zero bytes: a
  // missing file still yields a well-formed part.
  EXPECT_EQ(readAll(*stream, 64),
            "--" + boundary + "\r\nContent-Type: image/jpeg\r\n\r\n\r\n--" + boundary + "--\r\n");
}

TEST_F(MIMEDocumentTest, AFileThatShrankFailsTheStream) {
  const std::string path = write("s", std::string(100, 'x'));
  MIMEBigFileDocument doc;
  doc.addPartWithHeaders({}, MIMEBigFileData::dataWithFilePath(path));
  std::unique_ptr<InputStream> stream;
  ASSERT_TRUE(doc.generateInputStream(&stream, nullptr, nullptr));
  // The file drops from 100 bytes to 5 only after the part and the stream were made from the
  // longer one; the order is the point of the test.
  write("s", "short");
  uint8_t buf[256];
  int64_t n;
  while ((n = stream->read(buf, sizeof buf)) > 0) {
  }
  // The loop also stops at 0, a normal end, so the value matters: -1 tells a truncated body from a
  // complete one.
  EXPECT_EQ(n, -1);
}

}  // namespace
