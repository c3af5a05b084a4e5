#pragma once

// The state of an installer download that the page streams to the shell: the application's one
// managed value of this type, registered empty by the setup step.
//
// The state sits behind a mutex that can be poisoned: when an exception leaves a scope that holds
// the lock (a failed allocation while the path is replaced, say), the state may be half written,
// so the slot is marked poisoned and every later lock fails with "state poisoned". Nothing clears
// the mark. Any thread.

#include <cstdint>
#include <exception>
#include <expected>
#include <mutex>
#include <optional>
#include <string>

namespace kelvo::app {

class UpdateSlot {
public:
    struct State {
        std::optional<std::string> path;  // the installer being received; none before a begin
        std::uint64_t total = 0;          // the size the page announced; 0 when unknown
        std::uint64_t received = 0;       // bytes appended since the last begin
    };

    // Holds the lock; marks the slot poisoned when it is dropped by an exception.
    class Guard {
    public:
        Guard(Guard&& other) noexcept = default;
        Guard& operator=(Guard&&) = delete;
        Guard(const Guard&) = delete;
        Guard& operator=(const Guard&) = delete;
        ~Guard() {
            if (m_lock.owns_lock() && std::uncaught_exceptions() > m_exceptions) {
                m_slot->m_poisoned = true;
            }
        }
        State& operator*() const { return m_slot->m_state; }
        State* operator->() const { return &m_slot->m_state; }

    private:
        friend class UpdateSlot;
        explicit Guard(UpdateSlot& slot)
            : m_slot(&slot), m_lock(slot.m_mutex), m_exceptions(std::uncaught_exceptions()) {}
        UpdateSlot* m_slot;
        std::unique_lock<std::mutex> m_lock;
        int m_exceptions;
    };

    // Locks the slot, or fails with "state poisoned" (the lock is released again).
    std::expected<Guard, std::string> lock() {
        Guard guard(*this);
        if (m_poisoned) {
            return std::unexpected(std::string("state poisoned"));
        }
        return guard;
    }

private:
    std::mutex m_mutex;
    State m_state;
    bool m_poisoned = false;  // guarded by m_mutex
};

}  // namespace kelvo::app
