#pragma once
// The program's texts are Chinese and are their own message ids: Tr() returns the text to
// show for one of them in the language chosen at start-up. Values that are stored or compared
// by the logic never go through Tr(); only what is shown does.

namespace platform {

// The shown form of a Chinese text; the text itself when no translation applies.
// The pointer stays valid for the life of the program.
const char* Tr(const char* chinese);

}  // namespace platform
