#pragma once
// The base class of objects that travel as notification senders or inside values (models, records, screens).
#include <memory>
#include <string>

namespace platform {

// Base of objects that travel as notification senders or inside values.
class Object : public std::enable_shared_from_this<Object> {
 public:
  virtual ~Object() = default;
  virtual std::string className() const { return "Object"; }
};

}  // namespace platform
