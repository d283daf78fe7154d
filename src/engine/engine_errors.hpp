#pragma once
// The engine's failure texts as our users read them: where the engine advises an option of its own that zv has no
// way to set, the advice gives way to ours (the option of ours that helps, when one does); the rest stays.

#include <string>
#include <string_view>

namespace velmor::engine::detail {

std::string user_text(std::string_view engine_text);

}  // namespace velmor::engine::detail
