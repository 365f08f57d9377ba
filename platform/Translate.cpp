#include "platform/Translate.h"

namespace platform {

const char* Tr(const char* chinese) { return chinese; }

}  // namespace platform
