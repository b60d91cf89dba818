#pragma once

#include <string_view>

namespace rasterra {

/// Orders names as people read them: runs of digits by their value ("2"
/// before "10"), other characters without regard to case (ASCII), and
/// names equal so far by their bytes, so that the order is total.
bool NaturalLess(std::string_view a, std::string_view b);

}  // namespace rasterra
