#pragma once

// The account windows as other windows reach them: the start window the shell shows first, the identity check
// and the account info window.
#include <functional>

class AppContext;
class QWidget;

// The start window, filled with the account books and the remembered login, and shown. loggedIn is called once
// ctx.book is set; closed when the user closes it while no book is open. It deletes nothing by itself: the
// caller owns the window.
QWidget* showStartWindow(AppContext& ctx, std::function<void()> loggedIn, std::function<void()> closed);

// 账本身份验证 over parent: true when the open book's password was confirmed. Asks every time.
bool confirmBookPassword(AppContext& ctx, QWidget* parent);

// 修改账本信息: opens the account info window modally over parent and returns at once. After a stored
// change ctx.book.name holds the new name and changed is called, so the caller can show it.
void openAccountInfo(AppContext& ctx, QWidget* parent, std::function<void()> changed);
