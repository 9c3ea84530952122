#pragma once

#include "common/Dialogs.h"

// Benchmarks never show the program's own dialogs: every question is answered no.
class NoDialogs : public Dialogs {
public:
    bool confirmBookPassword() override { return false; }
    ClosePromptResult askClose() override { return {}; }
};
