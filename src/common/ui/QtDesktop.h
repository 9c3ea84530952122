#pragma once

#include "common/Desktop.h"

// The user's browser through the desktop's URL handler; the first calculator installed.
class QtDesktop : public Desktop {
public:
    bool openUrl(const QString& url) override;
    bool startCalculator() override;
};
