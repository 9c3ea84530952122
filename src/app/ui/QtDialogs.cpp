/*
 * Answers the dialog interface with real modal windows, each owned by whichever application window
 * is active when called.
 */
#include "app/ui/QtDialogs.h"

#include "accounts/ui/AccountsEntry.h"
#include "app/ui/ClosePrompt.h"

#include <QApplication>

bool QtDialogs::confirmBookPassword(AppContext& ctx)
{
    return ::confirmBookPassword(ctx, QApplication::activeWindow());
}

ClosePromptResult QtDialogs::askClose()
{
    ClosePrompt prompt(QApplication::activeWindow());
    // exec blocks until the prompt closes, so answer() then reads the user's final choice.
    prompt.exec();
    return prompt.answer();
}
