#pragma once

#include <QString>

// The user's web browser and calculator.
class Desktop {
public:
    virtual ~Desktop() = default;
    virtual bool openUrl(const QString& url) = 0;
    // False when no calculator is installed.
    virtual bool startCalculator() = 0;
};
