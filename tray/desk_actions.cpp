// desk_actions.cpp - "idcard doctor" or the status answer; the page's key.
#include "desk_actions.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <thread>

#include "child_process.h"
#include "exit_codes.h"
#include "serve/token_file.h"
#include "service_client.h"
#include "text_win.h"

namespace idcard {
namespace tray {
namespace {

// Both results here are text obtained while the calling thread waits. The diagnostics report is
// first sought from a child process, whose output a second thread gathers; if that yields nothing,
// it is built from the snapshot passed in and a status request to the service. The settings link
// comes from a POST to that service, sent with the same token.
const std::size_t kReportLimit = 1 << 20;

std::string token() {
    std::string text, error;
    serve::loadOrCreateToken(serve::defaultTokenPath(), &text, &error);
    return text;
}

// The doctor's report, or "" when this idcard.exe has none.
std::string doctorReport(const std::wstring& program) {
    if (program.empty()) return std::string();
    ChildProcess child;
    DWORD error = 0;
    if (!child.start(program, L"\"" + program + L"\" doctor", &error)) return std::string();
    std::string text;
    std::thread reader([&] {
        child.readLines([&](const std::string& line) {
            // The limit is tested before each append, so the last line may carry the text past
            // 1048576 bytes. Later lines are dropped but still read, because a full pipe would
            // block the child.
            if (text.size() < kReportLimit) text += line + "\r\n";
        });
    });
    // The reader has to be running by now, or a child that fills the pipe could never finish. One
    // killed after 60 s gets code 1, not the usage code, so the lines gathered so far are still
    // returned.
    if (WaitForSingleObject(child.process(), 60000) != WAIT_OBJECT_0) TerminateProcess(child.process(), 1);
    // Joined before text is read and before child's destructor closes the pipe handle the reader
    // uses.
    reader.join();
    // An idcard.exe without the command answers with its usage and 2.
    if (child.exitCode() == kExitBadArgument) return std::string();
    return text;
}

}  // namespace

std::string diagnosticsReport(const std::wstring& program, const DeskModel::Snapshot& desk) {
    const std::string doctor = doctorReport(program);
    if (!doctor.empty()) return doctor;
    std::string report = "recogn desk diagnostics (this idcard.exe has no \"doctor\" command: the service's status "
                         "follows)\r\n";
    report += "service program: " + (program.empty() ? std::string("none found") : wideToUtf8(program)) + "\r\n";
    report += "state: " + stateWords(desk.state) + (desk.detail.empty() ? "" : " (" + desk.detail + ")") + "\r\n";
    if (desk.port == 0) return report + "the service does not answer\r\n";
    const HttpAnswer status = httpCall(desk.port, "GET", "/v1/status", token(), std::chrono::milliseconds(3000));
    report += "GET http://127.0.0.1:" + std::to_string(desk.port) + "/v1/status: " +
              (status.status ? std::to_string(status.status) : std::string("no answer")) + "\r\n";
    const nlohmann::json body = nlohmann::json::parse(status.body, nullptr, false);
    if (!body.is_discarded()) {
        std::string pretty = body.dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
        // Stepping by 2 passes the inserted pair; otherwise the same \n would be found forever. In
        // "a\nb" the break at 1 becomes two characters and the search resumes at 3.
        for (std::size_t at = 0; (at = pretty.find('\n', at)) != std::string::npos; at += 2) pretty.replace(at, 1, "\r\n");
        report += pretty + "\r\n";
    }
    return report;
}

std::string settingsLink(unsigned port, std::string* error) {
    if (port == 0) {
        *error = "the service is not running";
        return std::string();
    }
    const HttpAnswer answer = httpCall(port, "POST", "/v1/settings/key", token(), std::chrono::milliseconds(3000));
    const nlohmann::json body = nlohmann::json::parse(answer.body, nullptr, false);
    // The order matters: a const object may only be indexed by a key it holds, and get would throw
    // on a value that is not a string.
    if (answer.status == 200 && body.is_object() && body.contains("url") && body["url"].is_string())
        return body["url"].get<std::string>();
    *error = answer.status == 0   ? "the service does not answer"
             : answer.status == 404 ? "this service has no settings page"
                                    : "the service refused (" + std::to_string(answer.status) + ")";
    return std::string();
}

}  // namespace tray
}  // namespace idcard
