// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <memory>
#include <vector>

namespace shell {

// The running commands' own state for one pass: one slot for each type that
// a command keeps there, made at its first use and found by its type alone,
// so that no command's scratch can take the place of another's.
class CommandScratch {
  public:
    template <class T>
    T& slot() {
        for (const std::unique_ptr<Slot>& held : m_slots) {
            if (auto* typed = dynamic_cast<TypedSlot<T>*>(held.get())) return typed->value;
        }
        auto made = std::make_unique<TypedSlot<T>>();
        T& value = made->value;
        m_slots.push_back(std::move(made));
        return value;
    }

  private:
    struct Slot {
        virtual ~Slot() = default;
    };
    template <class T>
    struct TypedSlot final : Slot {
        T value{};
    };
    std::vector<std::unique_ptr<Slot>> m_slots;
};

}  // namespace shell
