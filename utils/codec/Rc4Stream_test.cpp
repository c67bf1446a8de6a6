#include "utils/codec/Rc4Stream.h"

#include <gtest/gtest.h>

#include <string>

TEST(Rc4StreamTest, KnownKeystreamContinuesAcrossCalls) {
  // Key "Key", plaintext "Plaintext" -> BB F3 16 E8 D9 40 AF 0A D3, here in two pieces.
  Rc4Stream rc4;
  ASSERT_TRUE(rc4.setKey(reinterpret_cast<const unsigned char*>("Key"), 3));
  std::string text = "Plaintext";
  rc4.process(text.data(), text.data(), 4);
  rc4.process(text.data() + 4, text.data() + 4, static_cast<uint32_t>(text.size() - 4));
  EXPECT_EQ(text, std::string("\xBB\xF3\x16\xE8\xD9\x40\xAF\x0A\xD3", 9));
}

TEST(Rc4StreamTest, EmptyKeyIsRefusedAndLeavesBytesAlone) {
  Rc4Stream rc4;
  EXPECT_FALSE(rc4.setKey(reinterpret_cast<const unsigned char*>(""), 0));
  std::string text = "same";
  rc4.process(text.data(), text.data(), static_cast<uint32_t>(text.size()));
  EXPECT_EQ(text, "same");
}
