#pragma once

// The program's own modal windows that other windows open, so tests can answer them without a modal loop.
// Message boxes and file choices are the Prompter's.

class AppContext;

enum class CloseAnswer { Cancel, Minimise, Exit };

// 关闭提示's answer: Cancel unless 确定 was pressed.
struct ClosePromptResult {
    CloseAnswer answer = CloseAnswer::Cancel;
    bool remember = false;  // 不再提醒
};

class Dialogs {
public:
    virtual ~Dialogs() = default;
    // 账本身份验证 for the book open in ctx: true when its own password was entered. Asks every time.
    virtual bool confirmBookPassword(AppContext& ctx) = 0;
    // 关闭提示 for the main window's close button.
    virtual ClosePromptResult askClose() = 0;
};
