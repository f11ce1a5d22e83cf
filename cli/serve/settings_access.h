// settings_access.h - who may use the status and settings page. The desk
// program asks for a key with the user's token (POST /v1/settings/key) and
// opens the page with it in the address; the page trades the key, once and
// within a minute, for a session secret that every later request of the
// page sends in a header of its own. No key, a used or stale key, a session
// that has expired: nothing. Pure and safe to use from several threads; the
// random texts come from the caller.
#ifndef IDCARD_SERVE_SETTINGS_ACCESS_H
#define IDCARD_SERVE_SETTINGS_ACCESS_H

#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace idcard {
namespace serve {

class SettingsAccess {
public:
    using Clock = std::chrono::steady_clock;
    // `randomText` gives a new unguessable text each call (64 hex digits).
    explicit SettingsAccess(std::function<std::string()> randomText);

    // A new key, valid for kKeyLife; the oldest of more than kMaxKeys goes.
    std::string issueKey(Clock::time_point now);
    // The key's session secret, the key used up; "" for a key never issued,
    // used already or older than kKeyLife.
    std::string openSession(const std::string& key, Clock::time_point now);
    // Whether the secret names a live session (one used within
    // kSessionIdle); a use keeps it alive.
    bool useSession(const std::string& secret, Clock::time_point now);

    static constexpr std::chrono::seconds kKeyLife{60};
    static constexpr std::chrono::minutes kSessionIdle{30};
    static constexpr std::size_t kMaxKeys = 8;
    static constexpr std::size_t kMaxSessions = 4;

private:
    struct Entry {
        std::string text;
        Clock::time_point at;
    };
    static bool take(std::vector<Entry>& entries, const std::string& text, Clock::time_point oldest, bool erase,
                     Clock::time_point now);

    std::function<std::string()> randomText_;
    std::mutex mutex_;
    std::vector<Entry> keys_;
    std::vector<Entry> sessions_;
};

}  // namespace serve
}  // namespace idcard

#endif
