#pragma once

#include <functional>

class AppContext;
class QWidget;

// 高级设置: opens the advanced settings window modally over parent and returns at once. From there the
// user reaches 账本超级管理, 账本信息修改 and, through the former, 管理操作日志. bookChanged is called after
// the account info window stored a change, once ctx.book.name holds the new name.
void openAdvancedSettings(AppContext& ctx, QWidget* parent, std::function<void()> bookChanged = {});
