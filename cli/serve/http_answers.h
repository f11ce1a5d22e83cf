// http_answers.h - the service's HTTP answers: JSON bodies, errors, the CORS
// headers of an allowed origin, the bridge page's files with their security
// headers.
#ifndef IDCARD_SERVE_HTTP_ANSWERS_H
#define IDCARD_SERVE_HTTP_ANSWERS_H

#include <string>

#include "bridge_files.h"
#include "session_shared.h"

namespace idcard {
namespace serve {

Response jsonResponse(int status, std::string body, unsigned version, bool keepAlive);
Response errorResponse(int status, const std::string& code, const std::string& message, unsigned version,
                       bool keepAlive);
void addCors(Response& response, const std::string& origin);
// A file of the bridge page, for a request whose Host (checked already) is
// `host`: never cached, never framed, scripts and connections of its own
// origin only.
Response bridgeFileResponse(const EmbeddedFile& file, const std::string& host, unsigned version, bool keepAlive);

}  // namespace serve
}  // namespace idcard

#endif
