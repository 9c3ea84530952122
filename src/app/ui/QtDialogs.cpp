#include "app/ui/QtDialogs.h"

#include "accounts/ui/VerifyDialog.h"
#include "app/ui/ClosePrompt.h"

#include <QApplication>

bool QtDialogs::confirmBookPassword()
{
    if (!ctx_)
        return false;
    VerifyDialog dialog(*ctx_, QApplication::activeWindow());
    return dialog.exec() == QDialog::Accepted;
}

ClosePromptResult QtDialogs::askClose()
{
    ClosePrompt prompt(QApplication::activeWindow());
    prompt.exec();
    return prompt.answer();
}
