#pragma once

#include "DeformerEngine.h"

// What the editor says when a set-up fails for want of a region; null for the other results.
const char* setUpFailureMessage(DeformerEngine::SetUpResult result);
