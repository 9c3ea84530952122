#include "app/ui/QtDialogs.h"

#include "accounts/ui/AccountsEntry.h"
#include "app/ui/ClosePrompt.h"

#include <QApplication>

bool QtDialogs::confirmBookPassword()
{
    if (!ctx_)
        return false;
    return ::confirmBookPassword(*ctx_, QApplication::activeWindow());
}

ClosePromptResult QtDialogs::askClose()
{
    ClosePrompt prompt(QApplication::activeWindow());
    prompt.exec();
    return prompt.answer();
}
