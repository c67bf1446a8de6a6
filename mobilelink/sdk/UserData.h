#pragma once
// The signed-in user's link state, kept in memory for the process and in one enciphered private file so
// that the next start can go straight to a link server with the saved cookie.
#include <cstdint>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "mobilelink/wire/LinkMessages.h"

// The file cipher: AES-256-CBC with PKCS#7 padding under a random key kept in a private key file of the
// app (made on first use), with a fresh random IV in front of every enciphered file.
class SDKCipher {
 public:
  static std::optional<platform::Bytes> encrypt(const platform::Bytes& plain);
  static std::optional<platform::Bytes> decrypt(const platform::Bytes& sealed);
  static std::string keyFilePath();
};

class SDKUserData : public Marshallable {
 public:
  SDKUserData();  // empty, then load() from getSaveFilePath()
  explicit SDKUserData(std::string savePath);  // another file (a second user of one process, in tests)

  int32_t uid = 0;
  std::string name;
  std::vector<IpInfo> linkAddrs;  // never saved
  std::string appSecret;
  platform::Bytes cookie;
  int32_t loginTS = 0;
  std::string token;  // never saved
  int32_t appId = 0;
  int32_t clientIp = 0;
  bool keepBackground = false;
  std::string notificationAction;
  std::string appIdStr;

  void load();
  void save() const;
  void clear();
  static std::string getSaveFilePath();
  const std::string& savePath() const { return savePath_; }
  bool isCookieValid() const { return !cookie.empty(); }
  bool isLinkdValid() const { return !linkAddrs.empty(); }

  int32_t size() const override;
  bool marshall(ByteBuffer& buf) const override;
  bool unmarshall(ByteBuffer& buf) override;
  // For logs: the secret, the cookie and the token appear only as their lengths.
  std::string description() const;

 private:
  explicit SDKUserData(std::nullptr_t) {}  // empty, without loading
  void reset();
  std::string savePath_;
};

class KivoConfig {
 public:
  static KivoConfig& sharedInstance();
  static void resetSharedObject();
  static int32_t getSDKVersionCode() { return 1; }

  KivoConfig() = default;
  explicit KivoConfig(std::string savePath) : userData_(std::move(savePath)) {}
  // Lives on the link loop, where the login writes it: other threads hand their reads over there.
  SDKUserData& userData() { return userData_; }

  // The signed-in user's id and application id, read on the link loop; from any thread that the link loop
  // is not waiting for.
  struct Identity {
    int32_t uid = 0;
    int32_t appId = 0;
  };
  Identity identity();

 private:
  SDKUserData userData_;
};

struct HostPortPair {
  std::string host;
  int32_t port = 0;
  bool operator==(const HostPortPair& o) const { return host == o.host && port == o.port; }
};
