#pragma once

class AppContext;
class QWidget;

// 借款管理: opens the loans window owned by parent, without waiting for it; it deletes itself when closed.
void openLoans(AppContext& ctx, QWidget* parent);
