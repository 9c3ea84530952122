#pragma once

#include "common/Dialogs.h"

// The real windows, shown modally over the window the user works in.
class QtDialogs : public Dialogs {
public:
    bool confirmBookPassword(AppContext& ctx) override;
    ClosePromptResult askClose() override;
};
