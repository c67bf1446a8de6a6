/*
 * Checks the compressor by inflating its output with zlib and comparing it with the input, for
 * both wrappers. Inputs range from a long run of one letter to pure noise, and the captured log
 * shows that success writes nothing and an empty input writes one line. Random data comes from
 * fixed seeds, so a failure can be repeated.
 */
#include "utils/codec/ZipUtils.h"

#include <zlib.h>

#include <gtest/gtest.h>

#include <memory>
#include <random>

#include "platform/core/Log.h"
#include "testing/fixture/KivoTest.h"
#include "testing/fixture/LogCapture.h"

namespace {

// Inflates a zlib (windowBits 15) or gzip (15 + 16) stream; nullopt when it is not one complete stream.
std::optional<platform::Bytes> inflateAll(const platform::Bytes& in, int windowBits) {
  z_stream s{};
  if (inflateInit2(&s, windowBits) != Z_OK) return std::nullopt;
  platform::Bytes out;
  s.next_in = const_cast<Bytef*>(in.data());
  s.avail_in = static_cast<uInt>(in.size());
  int rc = Z_OK;
  uint8_t buf[4096];
  // Z_OK means there may be more to come. A cut-off stream ends the loop with Z_BUF_ERROR, which
  // is not Z_STREAM_END and so gives nullopt.
  while (rc == Z_OK) {
    s.next_out = buf;
    s.avail_out = sizeof buf;
    rc = inflate(&s, Z_NO_FLUSH);
    // Only the filled part of the buffer is appended: its size less the room left over.
    out.insert(out.end(), buf, buf + (sizeof buf - s.avail_out));
    if (rc == Z_BUF_ERROR && s.avail_in == 0) break;
  }
  inflateEnd(&s);
  if (rc != Z_STREAM_END) return std::nullopt;
  return out;
}

platform::Bytes randomBytes(size_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  platform::Bytes b(n);
  for (auto& x : b) x = static_cast<uint8_t>(rng());
  return b;
}

class ZipUtilsTest : public kivotest::KivoTest {
 protected:
  kivotest::LogCapture log_;
};

TEST_F(ZipUtilsTest, ZlibWrappedOutputInflatesBackToTheInput) {
  platform::Bytes text(5000, 'a');
  platform::Bytes z = ZipUtils::gzipData(text, false);
  ASSERT_FALSE(z.empty());
  // 5000 equal bytes shrink to a few dozen, so this bound would catch output that was merely
  // stored.
  EXPECT_LT(z.size(), 100u);
  EXPECT_EQ(z[0], 0x78);  // deflate, 32 KB window
  EXPECT_EQ(inflateAll(z, 15), text);
  EXPECT_TRUE(log_->lines().empty());
}

TEST_F(ZipUtilsTest, GzipWrappedOutputStartsWithTheMagicAndGunzips) {
  platform::Bytes text = randomBytes(3000, 1);
  platform::Bytes z = ZipUtils::gzipData(text, true);
  // The gzip wrapper alone takes 18 bytes: a 10-byte header and an 8-byte trailer.
  ASSERT_GE(z.size(), 18u);
  EXPECT_EQ(z[0], 0x1F);
  EXPECT_EQ(z[1], 0x8B);
  EXPECT_EQ(inflateAll(z, 15 + 16), text);
}

TEST_F(ZipUtilsTest, ShortAndIncompressibleInputsFitInEitherWrapper) {
  // Inputs that a buffer of 1.01 n + 12 bytes could not hold in the gzip wrapper.
  const size_t sizes[] = {1, 2, 10, 11, 1000, 2000, 65536};
  // For n = 1 that older formula allows 13 bytes, fewer than the 18 of an empty gzip wrapper.
  // Noise does not compress, so the larger sizes test the bound as well.
  for (size_t n : sizes) {
    platform::Bytes in = randomBytes(n, static_cast<uint32_t>(n));
    for (bool gzip : {false, true}) {
      platform::Bytes z = ZipUtils::gzipData(in, gzip);
      ASSERT_FALSE(z.empty()) << n << " gzip=" << gzip;
      // 31 is 15 + 16, the gzip setting of inflateAll.
      EXPECT_EQ(inflateAll(z, gzip ? 31 : 15), in) << n << " gzip=" << gzip;
    }
  }
  EXPECT_TRUE(log_->lines().empty());
}

TEST_F(ZipUtilsTest, EmptyInputFailsWithOneErrorLine) {
  for (bool gzip : {false, true}) {
    // Clears the line of the previous wrapper, so that each is counted alone.
    log_->clear();
    EXPECT_TRUE(ZipUtils::gzipData({}, gzip).empty());
    auto lines = log_->lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("[ERROR]"), std::string::npos);
    EXPECT_NE(lines[0].find("ZipUtils::gzipData: Error: Can't compress an empty or null NSData object."),
              std::string::npos);
  }
}

TEST_F(ZipUtilsTest, GeneratedInputsRoundTrip) {
  std::mt19937 rng(7);
  for (int i = 0; i < 3000; ++i) {
    // Lengths run from 1 to 300; 0 is left out because an empty input is a failure.
    size_t n = 1 + rng() % 300;
    platform::Bytes in(n);
    // Mix of runs and noise so both stored and compressed blocks occur.
    for (auto& x : in) x = (rng() % 4 == 0) ? static_cast<uint8_t>(rng()) : static_cast<uint8_t>('k');
    // Even rounds use the zlib wrapper and odd rounds gzip.
    bool gzip = i % 2;
    auto out = inflateAll(ZipUtils::gzipData(in, gzip), gzip ? 31 : 15);
    ASSERT_TRUE(out.has_value()) << i;
    ASSERT_EQ(*out, in) << i;
  }
}

}  // namespace
