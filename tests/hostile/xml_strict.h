// Strict XML parsing of the library's texts with libxml2: no recovery, no
// network, every error fatal.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace wlandec::hostile {

// Empty when text is a well-formed XML document whose root element is
// "Message"; otherwise the parser's complaint.
std::string ParseStrict(std::string_view text);

// Text content of every element with the given name, in document order, as
// the parser reads it (entities resolved); empty when the text is not
// well-formed.
std::vector<std::string> ElementTexts(std::string_view text, const std::string& name);

}  // namespace wlandec::hostile
