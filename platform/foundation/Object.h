#pragma once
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
