#pragma once

// Resources that pages make (images, menus and their items, tray icons): each has an id, a number
// from 1 that is never given out twice in a run, and belongs to the web view that made it. A page
// sees only its own web view's resources; another's id is unknown to it. When a web view goes,
// its resources go with it.
//
// Plain C++, used on the event-loop thread only.

#include <cstdint>
#include <map>
#include <memory>
#include <typeindex>

namespace kelvo::shell::core {

class ResourceTable {
public:
    // Adds a resource owned by `owner` and answers its id.
    template <typename T>
    std::uint64_t add(const void* owner, std::shared_ptr<T> value) {
        const std::uint64_t rid = m_next++;
        m_entries.emplace(rid, Entry{owner, std::type_index(typeid(T)), std::move(value)});
        return rid;
    }

    // The resource `rid` of `owner` when it is a T; null when the owner has no such resource,
    // or it is of another type (`wrong_type` then says so).
    template <typename T>
    std::shared_ptr<T> get(const void* owner, std::uint64_t rid, bool* wrong_type = nullptr) const {
        const auto it = m_entries.find(rid);
        if (it == m_entries.end() || it->second.owner != owner) {
            return nullptr;
        }
        if (it->second.type != std::type_index(typeid(T))) {
            if (wrong_type != nullptr) {
                *wrong_type = true;
            }
            return nullptr;
        }
        return std::static_pointer_cast<T>(it->second.value);
    }

    // Frees one resource of `owner`; answers whether it had it.
    bool close(const void* owner, std::uint64_t rid) {
        const auto it = m_entries.find(rid);
        if (it == m_entries.end() || it->second.owner != owner) {
            return false;
        }
        m_entries.erase(it);
        return true;
    }

    // Frees every resource of `owner`.
    void drop_owner(const void* owner) {
        std::erase_if(m_entries,
                      [owner](const auto& entry) { return entry.second.owner == owner; });
    }

    std::size_t count(const void* owner) const {
        std::size_t n = 0;
        for (const auto& [rid, entry] : m_entries) {
            n += entry.owner == owner ? 1 : 0;
        }
        return n;
    }

private:
    struct Entry {
        const void* owner;
        std::type_index type;
        std::shared_ptr<void> value;
    };
    std::uint64_t m_next = 1;
    std::map<std::uint64_t, Entry> m_entries;
};

}  // namespace kelvo::shell::core
