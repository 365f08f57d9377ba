#pragma once
// TrNoop marks a shown text for the message catalog where it cannot be translated yet: a
// constant also stored or compared by the logic, or a name from a layer that knows nothing
// of languages. The code that shows it passes the value through platform::Tr().

constexpr const char* TrNoop(const char* chinese) {
    return chinese;
}
