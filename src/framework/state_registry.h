#pragma once
// Process-wide managed states, one per type, registered before the application is built.
#include <cstdlib>
#include <memory>
#include <typeindex>
#include <unordered_map>

namespace quarn::framework {

class StateRegistry {
 public:
  // Registers `state` under its type; a second registration of the same type is refused.
  template <class T>
  bool manage(std::shared_ptr<T> state) {
    return states_.emplace(std::type_index(typeid(T)), std::move(state)).second;
  }

  template <class T>
  T* find() const {
    auto it = states_.find(std::type_index(typeid(T)));
    return it == states_.end() ? nullptr : static_cast<T*>(it->second.get());
  }

  // A command reaching for a state that start-up did not register is a programming error.
  template <class T>
  T& get() const {
    T* state = find<T>();
    if (!state) std::abort();
    return *state;
  }

  std::size_t size() const { return states_.size(); }

 private:
  std::unordered_map<std::type_index, std::shared_ptr<void>> states_;
};

}  // namespace quarn::framework
