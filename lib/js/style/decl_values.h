// Declarations of element.style read as the cascade reads them: a value
// checked by the cascade's own property parser (an invalid one dropped), a
// shorthand of sides or pairs expanded into its longhands, values written
// in their canonical specified text; and longhands read and serialized back
// as their shorthand where all of them stand.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "js/style/inline_decls.h"

namespace js::style {

// The declarations one "name: value" sets (the name in its compared form,
// the value trimmed, without priority): one for a custom property (kept as
// written), a longhand or a shorthand kept whole, the longhands of a
// shorthand it expands; none when the cascade refuses the declaration.
std::optional<std::vector<InlineDecl>> read_declaration(std::string_view name, std::string_view value,
                                                        bool important);
// The longhands a shorthand expands into here, in order (none for a name
// that is no such shorthand).
std::vector<std::string_view> expanded_longhands(std::string_view name);
// Whether a longhand is one of a shorthand expanded here.
bool joins_shorthand(std::string_view longhand);
// The value of a shorthand from its longhands in the list, with whether
// they are important: none unless every longhand stands, all with one
// priority, and their values make one shorthand value.
std::optional<InlineDecl> shorthand_from(const std::vector<InlineDecl>& list, std::string_view name);
// The declarations' texts joined by single spaces, longhands that make a
// shorthand written as it, at the place of the first of them.
std::string serialize_declarations(const std::vector<InlineDecl>& list);

}  // namespace js::style
