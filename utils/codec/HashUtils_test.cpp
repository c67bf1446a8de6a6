#include "utils/codec/HashUtils.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/foundation/Paths.h"
#include "testing/fixture/KivoTest.h"

namespace {

platform::Bytes patterned(size_t n) {
  platform::Bytes b(n);
  for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(i % 251);
  return b;
}

std::string bytesText(const platform::Bytes& b) { return std::string(b.begin(), b.end()); }

struct TextDigest {
  std::string text;
  std::string md5;
  std::string sha1;
};

class HashUtilsTest : public kivotest::KivoTest {
 protected:
  std::string writeFile(const std::string& name, const platform::Bytes& contents) {
    std::string path = platform::Paths::join(home(), name);
    EXPECT_TRUE(platform::writeFileAtomically(path, bytesText(contents)));
    return path;
  }
};

TEST_F(HashUtilsTest, TextDigestsAreLowercaseHexOfUtf8Bytes) {
  const TextDigest cases[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72", "a9993e364706816aba3e25717850c26c9cd0d89d"},
      {"The quick brown fox jumps over the lazy dog", "9e107d9d372bb6826bd81d3542a419d6",
       "2fd4e1c67a2d28fced849ee1bb76e7391b93eb12"},
      {"\xe4\xb8\xad\xe6\x96\x87", "a7bac2239fcdcb3a067903d8077c4a07", "7be2d2d20c106eee0836c9bc2b939890a78e8fb3"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(HashUtils::md5HexString(c.text), c.md5) << c.text;
    EXPECT_EQ(stringForMD5(c.text), c.md5) << c.text;
    EXPECT_EQ(HashUtils::sha1HexString(c.text), c.sha1) << c.text;
    EXPECT_EQ(stringForSHA1(c.text), c.sha1) << c.text;
    platform::Bytes bytes(c.text.begin(), c.text.end());
    EXPECT_EQ(HashUtils::dataMd5HexString(bytes), c.md5);
    EXPECT_EQ(hexString(dataForMD5(bytes)), c.md5);
    EXPECT_EQ(hexString(dataForSHA1(bytes)), c.sha1);
  }
}

TEST_F(HashUtilsTest, RawDigestsHaveTheirFixedLengths) {
  EXPECT_EQ(dataForMD5({}).size(), 16u);
  EXPECT_EQ(dataForSHA1({}).size(), 20u);
  EXPECT_EQ(HashUtils::md5HexString("x").size(), 32u);
  EXPECT_EQ(HashUtils::sha1HexString("x").size(), 40u);
}

TEST_F(HashUtilsTest, HexStringWritesTwoLowercaseDigitsPerByte) {
  EXPECT_EQ(hexString(platform::Bytes{}), "");
  EXPECT_EQ(hexString(platform::Bytes{0x0A, 0xFF}), "0aff");
  EXPECT_EQ(hexString(platform::Bytes{0x00, 0x01, 0xAB, 0x10}), "0001ab10");
}

TEST_F(HashUtilsTest, FileDigestsReadTheWholeFileInChunks) {
  // 5000 bytes take several 1024-byte reads, the last one short.
  std::string path = writeFile("big.bin", patterned(5000));
  EXPECT_EQ(HashUtils::fileMd5HexString(path), "046b3239eaade30920069f171518d956");
  EXPECT_EQ(HashUtils::fileSha1HexString(path), "e6937aa016bc06eda81d3b227fffde825d881ce5");

  std::string exact = writeFile("exact.bin", patterned(2048));
  EXPECT_EQ(HashUtils::fileMd5HexString(exact), HashUtils::dataMd5HexString(patterned(2048)));
}

TEST_F(HashUtilsTest, EmptyFileHasTheEmptyDigestAndMissingFileHasNone) {
  std::string empty = writeFile("empty.bin", {});
  EXPECT_EQ(HashUtils::fileMd5HexString(empty), "d41d8cd98f00b204e9800998ecf8427e");
  EXPECT_EQ(HashUtils::fileSha1HexString(empty), "da39a3ee5e6b4b0d3255bfef95601890afd80709");
  EXPECT_EQ(HashUtils::fileMd5HexString(home() + "/missing.bin"), "");
  EXPECT_EQ(HashUtils::fileSha1HexString(home() + "/missing.bin"), "");
  // A directory opens but cannot be read.
  EXPECT_EQ(HashUtils::fileMd5HexString(home()), "");
}

TEST_F(HashUtilsTest, DescriptorDigestStartsAtTheCurrentPosition) {
  std::string path = writeFile("pos.bin", platform::Bytes{'x', 'x', 'a', 'b', 'c'});
  int fd = ::open(path.c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::lseek(fd, 2, SEEK_SET), 2);
  EXPECT_EQ(fileMD5HexString(fd), "900150983cd24fb0d6963f7d28e17f72");
  ASSERT_EQ(::lseek(fd, 2, SEEK_SET), 2);
  EXPECT_EQ(fileSHA1HexString(fd), "a9993e364706816aba3e25717850c26c9cd0d89d");
  ::close(fd);
  EXPECT_EQ(fileMD5HexString(-1), "");
}

TEST_F(HashUtilsTest, Base64IsOneLinePaddedText) {
  EXPECT_EQ(HashUtils::base64Encoding({}), "");
  const std::pair<std::string, std::string> cases[] = {
      {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="},
      {"foobar", "Zm9vYmFy"}, {"\xff\xfe\xfd", "//79"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(HashUtils::base64Encoding(platform::Bytes(in.begin(), in.end())), out);

  platform::Bytes hundred(100);
  for (size_t i = 0; i < hundred.size(); ++i) hundred[i] = static_cast<uint8_t>(i);
  std::string text = HashUtils::base64Encoding(hundred);
  EXPECT_EQ(text.size(), 136u);
  EXPECT_EQ(text.find('\n'), std::string::npos);
  EXPECT_EQ(text,
            "AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8gISIjJCUmJygpKissLS4vMDEyMzQ1Njc4OTo7PD0+P0BBQkNERUZHSElKS0xN"
            "Tk9QUVJTVFVWV1hZWltcXV5fYGFiYw==");
}

TEST_F(HashUtilsTest, Base64OfLargeInputIsOneContinuousText) {
  // Longer than one internal chunk of the encoder: the chunks must join into the single-pass text.
  std::string text = HashUtils::base64Encoding(patterned(3 * (1u << 20) + 7));
  EXPECT_EQ(text.size(), 4194316u);
  EXPECT_EQ(HashUtils::md5HexString(text), "1b4de90218a01d9fc10c470d6c31f1e5");
}

}  // namespace
