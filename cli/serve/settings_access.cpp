// settings_access.cpp - one-time keys and page sessions.
#include "settings_access.h"

#include "security.h"

namespace idcard {
namespace serve {

// Hands out short-lived keys and trades each for a longer-lived session secret, all kept in memory
// in two lists under one mutex. A caller first issues a key, then opens a session with it, then
// presents the returned secret on later requests. Both lookups go through one helper, which drops
// stale entries as it searches, so no timer is needed.
constexpr std::chrono::seconds SettingsAccess::kKeyLife;
constexpr std::chrono::minutes SettingsAccess::kSessionIdle;
constexpr std::size_t SettingsAccess::kMaxKeys;
constexpr std::size_t SettingsAccess::kMaxSessions;

SettingsAccess::SettingsAccess(std::function<std::string()> randomText) : randomText_(std::move(randomText)) {}

// Finds `text` among entries no older than `oldest` (compared in constant
// time); drops the stale ones, and the found one when `erase`.
bool SettingsAccess::take(std::vector<Entry>& entries, const std::string& text, Clock::time_point oldest, bool erase,
                          Clock::time_point now) {
    // The scan goes on after a match so that the remaining stale entries are dropped too.
    bool found = false;
    for (auto it = entries.begin(); it != entries.end();) {
        // An entry exactly at the limit still counts: a key issued at 0 s opens at 60 s but not
        // later.
        if (it->at < oldest) {
            it = entries.erase(it);
            continue;
        }
        if (!found && !text.empty() && tokensEqual(text, it->text)) {
            found = true;
            if (erase) {
                it = entries.erase(it);
                continue;
            }
            // Restarting the entry's age here is what makes the session limit one of idle time,
            // not total time.
            it->at = now;
        }
        ++it;
    }
    return found;
}

std::string SettingsAccess::issueKey(Clock::time_point now) {
    const std::string key = randomText_();
    std::lock_guard<std::mutex> lock(mutex_);
    keys_.push_back({key, now});
    if (keys_.size() > kMaxKeys) keys_.erase(keys_.begin());
    return key;
}

std::string SettingsAccess::openSession(const std::string& key, Clock::time_point now) {
    // The lock spans lookup and erasure, so two threads with the same key cannot both get a
    // session. randomText_ runs under it here and must not call back into this object.
    std::lock_guard<std::mutex> lock(mutex_);
    if (!take(keys_, key, now - kKeyLife, true, now)) return std::string();
    const std::string secret = randomText_();
    sessions_.push_back({secret, now});
    // Entries stay in the order they were opened, so a fifth session pushes out the one opened
    // first, however recently it was used.
    if (sessions_.size() > kMaxSessions) sessions_.erase(sessions_.begin());
    return secret;
}

bool SettingsAccess::useSession(const std::string& secret, Clock::time_point now) {
    std::lock_guard<std::mutex> lock(mutex_);
    return take(sessions_, secret, now - kSessionIdle, false, now);
}

}  // namespace serve
}  // namespace idcard
