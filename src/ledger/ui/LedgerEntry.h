#pragma once

// The ledger's windows as the shell reaches them: the main window of an open book, which signals when it asks to
// close or to end the program.
#include "ledger/ui/MainWindow.h"
