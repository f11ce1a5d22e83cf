// http_answers.h - the service's HTTP answers: JSON bodies, errors, the CORS
// headers of an allowed origin.
#ifndef IDCARD_SERVE_HTTP_ANSWERS_H
#define IDCARD_SERVE_HTTP_ANSWERS_H

#include <string>

#include "session_shared.h"

namespace idcard {
namespace serve {

Response jsonResponse(int status, std::string body, unsigned version, bool keepAlive);
Response errorResponse(int status, const std::string& code, const std::string& message, unsigned version,
                       bool keepAlive);
void addCors(Response& response, const std::string& origin);

}  // namespace serve
}  // namespace idcard

#endif
