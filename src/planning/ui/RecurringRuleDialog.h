#pragma once

#include "planning/Recurring.h"

#include <QDialog>

#include <optional>

class AppContext;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QRadioButton;
class QSpinBox;
class QTimeEdit;
class QWidget;

// The form of one 周期规则: what record it makes and when. 确定 closes it only on a rule Recurring::check accepts;
// the caller saves rule().
class RecurringRuleDialog : public QDialog {
    Q_OBJECT
public:
    // A new rule when editing is empty.
    RecurringRuleDialog(AppContext& ctx, const std::optional<Recurring::Rule>& editing = std::nullopt,
                        QWidget* parent = nullptr);

    // The rule as the form has it; id, paused and created come from the rule edited.
    Recurring::Rule rule() const;

public slots:
    void accept() override;

private:
    void fill(const Recurring::Rule& rule);
    void showNeededControls();
    void fitYearlyDay();
    // A new rule's weekday, days and lunar date go with its start date until the user picks one of them.
    void followStart(QDate start);
    bool scheduleChosen_ = false;
    bool following_ = false;

    AppContext& ctx_;
    Recurring::Rule base_;
    struct Ui {
        QComboBox* category;
        QRadioButton* expense;
        QRadioButton* income;
        QLineEdit* amount;
        QComboBox* account;
        QComboBox* handler;
        QLineEdit* note;
        QDateEdit* startDate;
        QTimeEdit* time;
        QComboBox* frequency;
        QWidget* weekly;
        QCheckBox* weekdays[7];
        QWidget* monthly;
        QSpinBox* monthDay;
        QWidget* yearly;
        QSpinBox* yearMonth;
        QSpinBox* yearDay;
        QWidget* lunar;
        QComboBox* lunarMonth;
        QComboBox* lunarDay;
        QComboBox* end;
        QDateEdit* endDate;
        QWidget* count;
        QSpinBox* endCount;
        QCheckBox* confirm;
    } ui_{};
};
