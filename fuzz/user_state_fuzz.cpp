// Answers to the user-state question as a link server may send them (header included): an answer must be
// taken or passed by without a crash, and a question that takes one calls its handler once.
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>

#include "FuzzSupport.h"
#include "mobilelink/client/UserStateQuery.h"

namespace {

class OneLink : public DataSource {
 public:
  std::set<UriDataHandler*> handlers;
  bool isConnected() const override { return true; }
  bool send(const ByteBuffer&) override { return true; }
  bool ensureSend(const ByteBuffer&, int32_t) override { return true; }
  void regUri(int32_t, UriDataHandler* h) override { handlers.insert(h); }
  void unregUri(int32_t, UriDataHandler* h) override { handlers.erase(h); }
  void regWrapUri(int32_t, WrapUriDataHandler*) override {}
  void unregWrapUri(int32_t, WrapUriDataHandler*) override {}
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The user data reads and rewrites its file (and deletes one it cannot decipher): give it a private one.
  static KivoConfig* config = [] {
    const std::string dir = kivofuzz::scratchFolder().empty() ? "/nonexistent" : kivofuzz::scratchFolder();
    return new KivoConfig(dir + "/user-data");
  }();
  OneLink link;
  int calls = 0;
  {
    QueryUserState op(&link, config);
    op.setUserName("abc");
    op.setQueryHandler([&calls](const std::string&, int) { ++calls; });
    if (!op.execute()) return 0;
    platform::Bytes input(data, data + size);
    for (int round = 0; round < 2; ++round) {
      if (round == 1 && input.size() >= 16) {
        // The second round carries this question's sequence id where a well-formed answer keeps it.
        int32_t len = static_cast<int16_t>(input[14] | (input[15] << 8));
        if (len < 1) len = 0;
        const size_t at = 16 + static_cast<size_t>(len) + 4;
        const int32_t seq = op.seqId();
        if (at + 4 <= input.size()) {
          for (int i = 0; i < 4; ++i) input[at + i] = static_cast<uint8_t>(seq >> (8 * i));
        }
      }
      ByteBuffer buf = ByteBuffer::wrap(input);
      for (auto* h : std::set<UriDataHandler*>(link.handlers)) h->onUri(PCS_FetchAppUserInfoRes::kUri, buf, true, false);
    }
  }
  if (calls > 1) __builtin_trap();

  // The answer alone, read and written back.
  ByteBuffer body = ByteBuffer::wrap(data, size);
  PCS_FetchAppUserInfoRes res;
  try {
    res.unmarshall(body);
  } catch (const ByteBufferError&) {
    return 0;
  }
  ByteBuffer out(res.size());
  if (res.marshall(out) && out.position() != res.size()) __builtin_trap();
  return 0;
}
