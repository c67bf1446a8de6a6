// The confirmation cipher against texts enciphered independently with the service's key and vector.
#include "service/shop/DES3Util.h"

#include <gtest/gtest.h>

#include "testing/fixture/KivoTest.h"

namespace {

class DES3UtilTest : public kivotest::KivoTest {};

TEST_F(DES3UtilTest, EnciphersAndDeciphersWithTheServicesKey) {
  const std::string choice = "confirm=1&deductSettings=1&urlType=3&urlKey=k1";
  const std::string coded = "OjGn0FySRNXsmQtce/4sal2A0jyC8RBqWwIl5Z8UUMfuwaQoDHCktAYcU2D5pSiT";
  EXPECT_EQ(coded, DES3Util::encrypt(choice));
  EXPECT_EQ(choice, DES3Util::decrypt(coded));
  EXPECT_EQ("j3ZrcOgFeWI=", DES3Util::encrypt(""));  // one block of padding, 12 characters
  EXPECT_EQ("{\"urlKey\":\"k1\",\"success\":true,\"code\":1}",
            DES3Util::decrypt("u/joj1kDiXk0fTgZdIRl+oeejCHZfzuqZU8/FK6vSEYdKIpU3amSwg=="));
}

TEST_F(DES3UtilTest, BadInputDeciphersToTheEmptyText) {
  for (const char* bad : {"", "not base64!", "abc", "AAAAAAAAAAA="})
    EXPECT_EQ("", DES3Util::decrypt(bad)) << bad;
}

}  // namespace
