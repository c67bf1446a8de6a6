/*
 * Keeps one user record on disk in enciphered form. save() marshals the fields, has SDKCipher seal
 * them under the key from its own file, and replaces the old file through a temporary one; load()
 * goes the same way back and deletes a file that doesn't decipher or ends too early. size(),
 * marshall() and unmarshall() must agree on the fields and their order, since the file carries no
 * field names. KivoConfig holds one such record and reads it on the link loop.
 */
#include "mobilelink/sdk/UserData.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <memory>

#include "mobilelink/sdk/LinkQueue.h"
#include "mobilelink/util/SdkUtil.h"
#include "platform/core/Singletons.h"
#include "platform/foundation/Paths.h"

namespace {

constexpr size_t kKeyLength = 32;
// One AES block; decrypt() relies on the IV taking exactly these first bytes of the file.
constexpr size_t kIvLength = 16;

// Fails when the file can't be opened or grows past 1 MiB. An empty file succeeds with no bytes,
// so callers check the length themselves.
bool readWhole(const std::string& path, platform::Bytes* out) {
  FILE* f = fopen(path.c_str(), "rb");
  if (!f) return false;
  out->clear();
  uint8_t chunk[4096];
  size_t n;
  while ((n = fread(chunk, 1, sizeof chunk, f)) > 0) {
    out->insert(out->end(), chunk, chunk + n);
    if (out->size() > (1u << 20)) {  // no record is this large
      fclose(f);
      return false;
    }
  }
  fclose(f);
  return true;
}

// Writes a file readable by the app alone (0600), through a temporary file moved into place.
bool writePrivateAtomically(const std::string& path, const platform::Bytes& bytes) {
  // The temporary file lies beside the target, so the rename stays within one file system and
  // replaces the old file in one step.
  const std::string tmp = path + ".tmp";
  const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  // The mode given to open() counts only when the file is created, so a leftover temporary file
  // would keep its old mode without this call.
  fchmod(fd, 0600);
  size_t done = 0;
  while (done < bytes.size()) {
    // write() may take fewer bytes than asked, so the loop goes on from where the last call
    // stopped.
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n <= 0) {
      ::close(fd);
      ::unlink(tmp.c_str());
      return false;
    }
    done += static_cast<size_t>(n);
  }
  // The content must reach the disk before the rename; otherwise a crash could leave the final
  // name on an incomplete file.
  const bool synced = ::fsync(fd) == 0;
  ::close(fd);
  if (!synced || ::rename(tmp.c_str(), path.c_str()) != 0) {
    ::unlink(tmp.c_str());
    return false;
  }
  return true;
}

// The file key: read from the private key file, or made from the system's random source when create is set.
std::optional<platform::Bytes> fileKey(bool create) {
  const std::string path = SDKCipher::keyFilePath();
  platform::Bytes key;
  // A key file of the wrong length counts as no key: it is replaced when create is set, and
  // otherwise the call fails.
  if (readWhole(path, &key) && key.size() == kKeyLength) return key;
  if (!create) return std::nullopt;
  key.assign(kKeyLength, 0);
  if (RAND_bytes(key.data(), static_cast<int>(key.size())) != 1) return std::nullopt;
  platform::Paths::ensureDirectory(platform::Paths::preferencesDirectory());
  // A key that could not be stored is not handed out, because whatever it sealed would be
  // unreadable at the next start.
  if (!writePrivateAtomically(path, key)) return std::nullopt;
  return key;
}

std::optional<platform::Bytes> runCipher(bool encrypt, const platform::Bytes& key, const uint8_t* iv,
                                         const uint8_t* in, size_t length) {
  std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
  // The limit also keeps the cast of length to int below in range.
  if (!ctx || length > (1u << 20)) return std::nullopt;
  if (EVP_CipherInit_ex(ctx.get(), EVP_aes_256_cbc(), nullptr, key.data(), iv, encrypt ? 1 : 0) != 1)
    return std::nullopt;
  // Padding adds 1 to 16 bytes, so one extra block is enough: 33 bytes become 48, and 48 become
  // 64.
  platform::Bytes out(length + 16);
  int n1 = 0, n2 = 0;
  if (EVP_CipherUpdate(ctx.get(), out.data(), &n1, in, static_cast<int>(length)) != 1) return std::nullopt;
  // When enciphering, this writes the padded last block. When deciphering, it checks the padding,
  // which is where a wrong key or a cut file usually shows.
  if (EVP_CipherFinal_ex(ctx.get(), out.data() + n1, &n2) != 1) return std::nullopt;
  out.resize(static_cast<size_t>(n1 + n2));
  return out;
}

}  // namespace

std::string SDKCipher::keyFilePath() {
  return platform::Paths::join(platform::Paths::preferencesDirectory(), "kivouser.key");
}

std::optional<platform::Bytes> SDKCipher::encrypt(const platform::Bytes& plain) {
  auto key = fileKey(true);
  if (!key) return std::nullopt;
  uint8_t iv[kIvLength];
  if (RAND_bytes(iv, sizeof iv) != 1) return std::nullopt;
  auto sealed = runCipher(true, *key, iv, plain.data(), plain.size());
  if (!sealed) return std::nullopt;
  platform::Bytes out(iv, iv + kIvLength);
  out.insert(out.end(), sealed->begin(), sealed->end());
  return out;
}

std::optional<platform::Bytes> SDKCipher::decrypt(const platform::Bytes& sealed) {
  // Even an empty plaintext is padded to one block, so a valid file has at least 16 + 16 = 32
  // bytes.
  if (sealed.size() < kIvLength + 16) return std::nullopt;
  auto key = fileKey(false);
  if (!key) return std::nullopt;
  return runCipher(false, *key, sealed.data(), sealed.data() + kIvLength, sealed.size() - kIvLength);
}

SDKUserData::SDKUserData() : savePath_(getSaveFilePath()) { load(); }

SDKUserData::SDKUserData(std::string savePath) : savePath_(std::move(savePath)) { load(); }

std::string SDKUserData::getSaveFilePath() {
  return platform::Paths::join(platform::Paths::documentsDirectory(), "kivouser.dat");
}

// Leaves savePath_ alone, so that the emptied record still belongs to the same file.
void SDKUserData::reset() {
  uid = 0;
  name.clear();
  linkAddrs.clear();
  appSecret.clear();
  cookie.clear();
  loginTS = 0;
  token.clear();
  appId = 0;
  clientIp = 0;
  keepBackground = false;
  notificationAction.clear();
  appIdStr.clear();
}

// The 20 bytes are uid, loginTS, appId, clientIp and keepBackground at four bytes each. A field
// added to marshall() has to be counted here too, because save() sizes its buffer with this.
int32_t SDKUserData::size() const {
  return 20 + ProtoUtil::sizeOfString(name) + ProtoUtil::sizeOfData(cookie) +
         ProtoUtil::sizeOfString(notificationAction) + ProtoUtil::sizeOfString(appIdStr) +
         ProtoUtil::sizeOfString(appSecret);
}

bool SDKUserData::marshall(ByteBuffer& buf) const {
  buf.putInt32(uid);
  ProtoUtil::marshallString(buf, name);
  ProtoUtil::marshallData(buf, cookie);
  buf.putInt32(loginTS).putInt32(appId).putInt32(clientIp).putInt32(keepBackground ? 1 : 0);
  ProtoUtil::marshallString(buf, notificationAction);
  ProtoUtil::marshallString(buf, appIdStr);
  ProtoUtil::marshallString(buf, appSecret);
  return true;
}

// Fields are assigned as they are read, so an exception halfway leaves the record partly filled;
// load() therefore reads into a separate one.
bool SDKUserData::unmarshall(ByteBuffer& buf) {
  uid = buf.getInt32();
  if (auto t = ProtoUtil::unmarshallData(buf)) name.assign(t->begin(), t->end());
  cookie = ProtoUtil::unmarshallData(buf).value_or(platform::Bytes());
  loginTS = buf.getInt32();
  appId = buf.getInt32();
  clientIp = buf.getInt32();
  keepBackground = buf.getInt32() != 0;
  if (auto t = ProtoUtil::unmarshallData(buf)) notificationAction.assign(t->begin(), t->end());
  if (auto t = ProtoUtil::unmarshallData(buf)) appIdStr.assign(t->begin(), t->end());
  if (auto t = ProtoUtil::unmarshallData(buf)) appSecret.assign(t->begin(), t->end());
  return true;
}

void SDKUserData::load() {
  platform::Bytes sealed;
  // Without a readable file the fields keep their current values, and nothing is deleted.
  if (!readWhole(savePath_, &sealed)) {
    Log::w("UserData", "Can't read user data from file");
    return;
  }
  auto plain = SDKCipher::decrypt(sealed);
  bool ok = plain.has_value();
  if (ok) {
    // The nullptr constructor doesn't load; the default one would call load() again without end.
    SDKUserData read(nullptr);
    try {
      ByteBuffer buf = ByteBuffer::wrap(*plain);
      read.unmarshall(buf);
    } catch (const ByteBufferError&) {
      ok = false;  // a record cut short is treated like one that does not decipher
    }
    if (ok) {
      // The whole-object copy below would also overwrite these three, which the file doesn't
      // carry, so they are set aside and put back.
      const auto addrs = linkAddrs;
      const auto tok = token;
      const auto path = savePath_;
      *this = read;
      linkAddrs = addrs;
      token = tok;
      savePath_ = path;
    }
  }
  if (!ok) {
    Log::w("UserData", "Can't decrypt user data");
    ::unlink(savePath_.c_str());
    return;
  }
  Log::i("UserData", "Load user data done");
}

// Every failure is only logged, and the earlier file stays in place, because it is replaced by the
// last step alone.
void SDKUserData::save() const {
  platform::Bytes plain;
  try {
    ByteBuffer buf(size());
    marshall(buf);
    plain = buf.data();
  } catch (const ByteBufferError&) {
    Log::w("UserData", "Can't encrypt user data");
    return;
  }
  auto sealed = SDKCipher::encrypt(plain);
  if (!sealed) {
    Log::w("UserData", "Can't encrypt user data");
    return;
  }
  platform::Paths::ensureDirectory(platform::Paths::documentsDirectory());
  if (!writePrivateAtomically(savePath_, *sealed)) {
    Log::w("UserData", "Can't write user data to file, error = %s", "write failed");
    return;
  }
  Log::i("UserData", "Write user data to file done");
}

void SDKUserData::clear() {
  reset();
  ::unlink(savePath_.c_str());
}

std::string SDKUserData::description() const {
  char line[512];
  snprintf(line, sizeof line,
           "uid = %d; name = %s; cookie = <%zu bytes>; loginTs = %d; appId = %d; clientIp = %d; keepBackground = %d; "
           "notificationAction = %s; appIdStr = %s; appSecret = <%zu bytes>; linkAddrs = %zu; token = <%zu bytes>",
           uid, name.c_str(), cookie.size(), loginTS, appId, clientIp, keepBackground ? 1 : 0,
           notificationAction.c_str(), appIdStr.c_str(), appSecret.size(), linkAddrs.size(), token.size());
  return line;
}

KivoConfig::Identity KivoConfig::identity() {
  Identity id;
  // Both ids are read in one turn of the link loop, so they belong to the same moment. The call
  // waits, which keeps the captured reference to id valid.
  LinkQueue::runAndWait([this, &id] {
    id.uid = userData_.uid;
    id.appId = userData_.appId;
  });
  return id;
}

KivoConfig& KivoConfig::sharedInstance() { return platform::SharedObject<KivoConfig>::get("KivoConfig"); }
void KivoConfig::resetSharedObject() { platform::SharedObject<KivoConfig>::reset(); }
