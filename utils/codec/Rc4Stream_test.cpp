#include "utils/codec/Rc4Stream.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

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

// OpenSSL's RC4 is deprecated; the peers' wire formats are its only reason to stay, so every other file
// goes through Rc4Stream. The include is spelt in pieces here so that this file does not name it.
TEST(Rc4StreamTest, IsTheOnlyFileThatCallsOpenSslsRc4) {
  namespace fs = std::filesystem;
  const std::string needle = std::string("openssl/") + "rc4.h";
  const fs::path root(KIVO_SOURCE_DIR);
  std::vector<std::string> users;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
    const std::string name = it->path().filename().string();
    if (it->is_directory()) {
      if (name.empty() || name[0] == '.' || name.rfind("build", 0) == 0) it.disable_recursion_pending();
      continue;
    }
    const std::string ext = it->path().extension().string();
    if (ext != ".cpp" && ext != ".h" && ext != ".cc" && ext != ".c") continue;
    std::ifstream in(it->path());
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (text.find(needle) != std::string::npos) users.push_back(fs::relative(it->path(), root).string());
  }
  EXPECT_EQ(users, std::vector<std::string>{"utils/codec/Rc4Stream.cpp"});
}
