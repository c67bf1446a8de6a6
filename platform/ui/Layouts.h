#pragma once
// The screens' layout resources: builder functions registered by name (a second one for the tall screen) that
// make a layout's top-level objects and connect the owner's outlets and actions.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/Object.h"
#include "platform/ui/View.h"

namespace platform {

// Layout resources: builder functions kept by name. A builder makes the top-level objects of a layout and
// connects the owner's outlets and actions itself (the owner may be nullptr). On the tall screen a second
// registration under the name plus "_320_568" is used when present. An unregistered name loads nothing.
class Layouts {
 public:
  using Objects = std::vector<std::shared_ptr<Object>>;
  using Builder = std::function<Objects(Object* owner)>;

  static void registerLayout(const std::string& name, Builder builder);
  static bool has(const std::string& name);
  // The name actually loaded for `name` on the current screen.
  static std::string resolvedName(const std::string& name);
  static Objects loadNibNamed(const std::string& name, Object* owner);
  static void resetSharedObject();

  // The first or last top-level object of a class; the first view of a class with a tag.
  template <class T>
  static std::shared_ptr<T> first(const Objects& objects) {
    for (auto& o : objects)
      if (auto t = std::dynamic_pointer_cast<T>(o)) return t;
    return nullptr;
  }
  template <class T>
  static std::shared_ptr<T> last(const Objects& objects) {
    for (auto it = objects.rbegin(); it != objects.rend(); ++it)
      if (auto t = std::dynamic_pointer_cast<T>(*it)) return t;
    return nullptr;
  }
  template <class T>
  static std::shared_ptr<T> withTag(const Objects& objects, int tag) {
    for (auto& o : objects) {
      auto t = std::dynamic_pointer_cast<T>(o);
      if (t && t->tag() == tag) return t;
    }
    return nullptr;
  }
};

inline constexpr const char* kTallScreenLayoutSuffix = "_320_568";

}  // namespace platform
