#include "web/HttpMessage.h"

namespace web {

std::string Response::Header(const std::string& name) const {
    for (const auto& [key, value] : headers) {
        if (key == name) return value;
    }
    return {};
}

Response TextResponse(int status, const std::string& line) {
    return {status, {{"Content-Type", "text/plain; charset=utf-8"}}, line + "\n"};
}

Response JsonResponse(int status, std::string json) {
    return {status,
            {{"Content-Type", "application/json"}, {"Cache-Control", "no-store"}},
            std::move(json)};
}

}  // namespace web
