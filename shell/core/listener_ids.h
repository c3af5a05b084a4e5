#pragma once

// The listener ids a page registered for each event, beside the window's set of events its page
// listens to (which decides delivery, and which the window empties when a new page commits).
// When the last listener of an event goes, the event leaves that set and the shell stops
// delivering it to the page. Plain C++; event-loop thread only.

#include <cstdint>
#include <map>
#include <set>
#include <string>

namespace kelvo::shell::core {

class ListenerIds {
public:
    using EventSet = std::set<std::string, std::less<>>;

    void listen(EventSet& delivered, const std::string& event, std::uint64_t id) {
        auto& ids = m_ids[event];
        // Ids left from an earlier page of the window are no longer listening.
        if (!delivered.contains(event)) {
            ids.clear();
        }
        ids.insert(id);
        delivered.insert(event);
    }

    // Answers whether the id was listening.
    bool unlisten(EventSet& delivered, const std::string& event, std::uint64_t id) {
        const auto it = m_ids.find(event);
        if (it == m_ids.end() || !delivered.contains(event) || it->second.erase(id) == 0) {
            return false;
        }
        if (it->second.empty()) {
            m_ids.erase(it);
            delivered.erase(event);
        }
        return true;
    }

private:
    std::map<std::string, std::set<std::uint64_t>, std::less<>> m_ids;
};

}  // namespace kelvo::shell::core
