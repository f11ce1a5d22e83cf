// serve_log.cpp - sanitised values and the counted request lines.
#include "serve_log.h"

#include <algorithm>
#include <cstdio>
#include <utility>
#include <vector>

#include "request_policy.h"

namespace idcard {
namespace serve {
namespace {

const std::size_t kHiddenRun = 16;

bool isRunChar(unsigned char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '+' || c == '/' ||
           c == '=' || c == '_' || c == '-';
}

bool isHexDigit(unsigned char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

std::string secondsText(std::chrono::milliseconds window) {
    const long long ms = window.count();
    return ms % 1000 == 0 ? std::to_string(ms / 1000) + " s" : std::to_string(ms) + " ms";
}

// At most this many kinds are named in a count line; the rest are summed.
const std::size_t kNamedKinds = 8;

std::string countLine(const char* what, const std::map<std::string, long long>& counts,
                      std::chrono::milliseconds window) {
    std::vector<std::pair<long long, std::string>> byCount;
    long long total = 0;
    for (const auto& entry : counts) {
        total += entry.second;
        byCount.emplace_back(-entry.second, entry.first);
    }
    std::sort(byCount.begin(), byCount.end());
    std::string kinds;
    long long others = 0;
    for (std::size_t i = 0; i < byCount.size(); ++i) {
        if (i >= kNamedKinds) {
            others -= byCount[i].first;
            continue;
        }
        if (!kinds.empty()) kinds += ", ";
        kinds += byCount[i].second + " " + std::to_string(-byCount[i].first);
    }
    if (others > 0)
        kinds += ", " + std::to_string(byCount.size() - kNamedKinds) + " other kinds " + std::to_string(others);
    return "serve: " + std::to_string(total) + " more " + what + " in " + secondsText(window) + " (" + kinds + ")\n";
}

// A method and path as a kind names them: a method or path of the service's
// own, else "-" (a caller could make kinds without end).
std::string kindMethod(const std::string& method) {
    return method == "GET" || method == "POST" || method == "OPTIONS" ? method : "-";
}

std::string kindPath(const std::string& target) {
    const std::string path = targetPath(target);
    return knownPath(path) ? path : "-";
}

}  // namespace

std::string logSafe(const std::string& text, std::size_t max) {
    std::string shown;
    // Adds one piece as shown; false once the next would pass `max`.
    const auto add = [&](const std::string& piece) {
        if (shown.size() + piece.size() > max) return false;
        shown += piece;
        return true;
    };
    const auto cut = [&] { return shown + "...(" + std::to_string(text.size()) + " bytes)"; };
    std::size_t i = 0;
    while (i < text.size()) {
        // A run is looked at whole before any of it is shown, so that a token
        // is hidden even where the cut falls inside it.
        std::size_t end = i;
        bool digit = false, hex = true;
        while (end < text.size() && isRunChar(static_cast<unsigned char>(text[end]))) {
            const unsigned char c = static_cast<unsigned char>(text[end]);
            digit = digit || (c >= '0' && c <= '9');
            hex = hex && isHexDigit(c);
            ++end;
        }
        if (end - i >= kHiddenRun && (digit || hex)) {
            if (!add("[hidden]")) return cut();
            i = end;
            continue;
        }
        if (end > i) {
            // A run's characters need no escape. Cut, its start must not look
            // like a token either (hex digits only, the run's letters after).
            const std::size_t room = max - shown.size();
            if (end - i <= room) {
                shown.append(text, i, end - i);
                i = end;
                continue;
            }
            bool hexStart = true;
            for (std::size_t k = i; k < i + room; ++k) hexStart = hexStart && isHexDigit(static_cast<unsigned char>(text[k]));
            if (room >= kHiddenRun && hexStart) add("[hidden]");
            else shown.append(text, i, room);
            return cut();
        }
        for (end = i + 1; i < end; ++i) {  // one character that is not a run's
            const unsigned char c = static_cast<unsigned char>(text[i]);
            char piece[5] = {static_cast<char>(c), 0};
            if (c < 0x20 || c >= 0x7f || c == '\\') std::snprintf(piece, sizeof piece, "\\x%02x", c);
            if (!add(piece)) return cut();
        }
    }
    return shown;
}

RequestLog::RequestLog(Write write, LogBudget budget) : write_(std::move(write)), budget_(budget) {}

void RequestLog::closeWindowLocked(Clock::time_point now, std::string* out) {
    if (!open_ || now - windowStart_ < budget_.window) return;
    if (!refused_.empty()) *out += countLine("refused", refused_, budget_.window);
    if (!answered_.empty()) *out += countLine("answered", answered_, budget_.window);
    open_ = false;
    lines_ = 0;
    written_.clear();
    refused_.clear();
    answered_.clear();
}

void RequestLog::note(const RequestNote& request, Clock::time_point now) {
    const std::string status = std::to_string(request.status);
    const std::string code = logSafe(request.code, 32);
    std::string kind = kindMethod(request.method) + " " + kindPath(request.target) + " " + status;
    if (!code.empty()) kind += " " + code;
    std::string out;
    bool line = false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        closeWindowLocked(now, &out);
        if (!open_) {
            open_ = true;
            windowStart_ = now;
        }
        line = lines_ < budget_.linesPerWindow && written_.insert(kind).second;
        if (line) ++lines_;
        else ++(request.refused ? refused_ : answered_)[kind];
    }
    if (line) {
        out += "serve: " + logSafe(request.method, 16) + " " + logSafe(targetPath(request.target), 48) + " " + status +
               " origin=" +
               (!request.bridgeFor.empty() ? logSafe(request.bridgeFor, 48) + " (bridge)"
                : request.hasOrigin      ? logSafe(request.origin, 48)
                                         : std::string("-")) +
               " " +
               std::to_string(request.ms) + " ms" + (code.empty() ? std::string() : " (" + code + ")") + "\n";
    }
    if (!out.empty()) write_(out);
}

void RequestLog::flush(Clock::time_point now) {
    std::string out;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        closeWindowLocked(now, &out);
    }
    if (!out.empty()) write_(out);
}

}  // namespace serve
}  // namespace idcard
