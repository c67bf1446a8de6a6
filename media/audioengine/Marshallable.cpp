#include "media/audioengine/Marshallable.h"

namespace audiosdk {

PacketWriter::PacketWriter(uint32_t uri, uint16_t resCode) : pack_(buffer_) {
  pack_.push_uint32(0).push_uint32(uri).push_uint16(resCode);
}

std::string PacketWriter::finish() {
  pack_.replace_uint32(0, pack_.size());
  return std::string(pack_.data(), pack_.size());
}

PacketReader::PacketReader(const char* data, int len) : unpack_(data, len < 0 ? 0 : uint32_t(len)) {
  length_ = unpack_.pop_uint32();
  uri_ = unpack_.pop_uint32();
  resCode_ = unpack_.pop_uint16();
}

}  // namespace audiosdk
