#pragma once

#include <functional>

class AppContext;
class QWidget;

// 修改账本信息: opens the account info window modally over parent and returns at once. After a stored
// change ctx.book.name holds the new name and changed is called, so the caller can show it.
void openAccountInfo(AppContext& ctx, QWidget* parent, std::function<void()> changed);
