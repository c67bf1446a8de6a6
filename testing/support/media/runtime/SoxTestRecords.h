#pragma once
// Records that exercise every reader form of both marshalling namespaces: strings, 32-bit strings, a flag
// and each container kind (lenient sox), and a list of shared records (strict kivomobile::sox). Used by the
// packet tests and the marshalling fuzz target.
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "media/runtime/SharedRecords.h"
#include "media/runtime/SoxPacket.h"

namespace soxtest {

class SoxBody : public sox::Marshallable {
 public:
  void marshal(sox::Pack& p) const override {
    p << name << flag;
    p.push_varstr32(blob);
    sox::marshal_container(p, byKey);
    sox::marshal_container(p, names);
    sox::marshal_container(p, ids);
    sox::marshal_container(p, list);
  }
  void unmarshal(const sox::Unpack& p) override {
    p >> name >> flag;
    blob = p.pop_varstr32();
    sox::unmarshal_container(p, std::inserter(byKey, byKey.begin()));
    sox::unmarshal_container(p, std::inserter(names, names.begin()));
    sox::unmarshal_container(p, std::inserter(ids, ids.begin()));
    sox::unmarshal_container(p, std::back_inserter(list));
  }
  std::string name, blob;
  bool flag = false;
  std::map<uint16_t, uint32_t> byKey;
  std::map<uint32_t, std::string> names;
  std::set<uint64_t> ids;
  std::vector<uint16_t> list;
};

class MeasureList : public kivomobile::sox::Marshallable {
 public:
  void marshal(kivomobile::sox::Pack& p) const override {
    kivomobile::sox::marshal_container(p, values);
    p << note;
  }
  void unmarshal(const kivomobile::sox::Unpack& p) override {
    kivomobile::sox::unmarshal_container(p, std::back_inserter(values));
    p >> note;
  }
  std::vector<kivomobile::protocol::session::MeasureValueType> values;
  std::string note;
};

}  // namespace soxtest
