#pragma once

#include "common/Dialogs.h"

class AppContext;

// The real windows, shown modally over the window the user works in.
class QtDialogs : public Dialogs {
public:
    // The context holds this service, so it is attached once both exist.
    void attach(AppContext& ctx) { ctx_ = &ctx; }

    bool confirmBookPassword() override;
    ClosePromptResult askClose() override;

private:
    AppContext* ctx_ = nullptr;
};
