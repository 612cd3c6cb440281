// The UI object's show/hide batch applied to the command panel's page: each element of the ids shown
// or hidden in order, then the palette headers compacted when anything was shown.
#pragma once

#include "platform/Text.h"

#include <utility>
#include <vector>

void ApplyCommandPageDisplay(const std::vector<std::pair<bool, platform::WString>>& updates);
