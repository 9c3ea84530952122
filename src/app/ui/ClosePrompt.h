#pragma once

#include "common/Dialogs.h"

#include <QDialog>

class QCheckBox;
class QLabel;
class QPushButton;
class QRadioButton;

// 关闭提示：asks whether the main window's close button minimises or exits, and whether to remember it.
class ClosePrompt : public QDialog {
    Q_OBJECT
public:
    explicit ClosePrompt(QWidget* parent = nullptr);

    // Cancel unless 确定 was pressed.
    ClosePromptResult answer() const { return answer_; }

    // The window's outer size, frame included; the client area leaves room for a usual frame.
    static constexpr int OuterWidth = 568;
    static constexpr int OuterHeight = 250;
    static constexpr int ClientWidth = 562;
    static constexpr int ClientHeight = 222;

private:
    void confirm();

    struct Ui {
        QLabel* picture;
        QRadioButton* minimise;
        QRadioButton* exit;
        QCheckBox* remember;
        QPushButton* ok;
        QPushButton* cancel;
    } ui_{};
    ClosePromptResult answer_;
};
