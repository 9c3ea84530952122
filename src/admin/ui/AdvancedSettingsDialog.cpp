/*
 * Shows and saves one book's advanced settings: what is loaded after login and after adding, what
 * closing does, automatic backup and the default grid row count. The constructor places
 * fixed-position widgets, then checks the radios chosen in ctx.settings, using each choice's value
 * as its index into the radio array. save() checks the row count and writes a changed copy of
 * ctx.settings to the account database; only after that write succeeds does it replace
 * ctx.settings, log the change and accept. The super management window opens from here, and its
 * log viewer request is passed on as this dialog's own signal.
 */
#include "admin/ui/AdvancedSettingsDialog.h"

#include "admin/ui/AdministrationMessages.h"
#include "admin/ui/SuperManagementDialog.h"
#include "app/AppContext.h"
#include "common/Prompter.h"
#include "common/ui/Form.h"
#include "common/ui/Icons.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

namespace {

template <std::size_t N>
int checkedIndex(QRadioButton* const (&radios)[N], int fallback)
{
    for (std::size_t i = 0; i < N; ++i) {
        if (radios[i]->isChecked())
            return int(i);
    }
    return fallback;
}

}  // namespace

AdvancedSettingsDialog::AdvancedSettingsDialog(AppContext& ctx, QWidget* parent) : QDialog(parent), ctx_(ctx)
{
    setWindowTitle(QStringLiteral("松果记账本 - 高级设置"));
    setWindowIcon(Icons::app());
    Form::fixSize(this, 332, 429);

    using K = Form::Kind;
    Ui& u = ui_;
    Form::place(
        this,
        {
            {&u.login, "分组框1", K::GroupBox, {8, 8, 152, 192}, "登录账本后"},
            {&u.onLogin[0], "单选框1", K::RadioButton, {16, 25, 120, 24}, "加载所有记录", nullptr, &u.login},
            {&u.onLogin[1], "单选框2", K::RadioButton, {16, 57, 120, 24}, "加载今天的账目", nullptr, &u.login},
            {&u.onLogin[2], "单选框3", K::RadioButton, {16, 89, 120, 24}, "加载昨天的账目", nullptr, &u.login},
            {&u.onLogin[3], "单选框4", K::RadioButton, {16, 121, 120, 24}, "加载本月的账目", nullptr, &u.login},
            {&u.onLogin[4], "单选框5", K::RadioButton, {16, 153, 120, 24}, "不自动加载记录", nullptr, &u.login},
            {&u.added, "分组框2", K::GroupBox, {168, 8, 152, 192}, "添加新收支后"},
            {&u.onAdd[0], "单选框10", K::RadioButton, {16, 25, 120, 24}, "加载所有记录", nullptr, &u.added},
            {&u.onAdd[1], "单选框9", K::RadioButton, {16, 57, 120, 24}, "加载今天的账目", nullptr, &u.added},
            {&u.onAdd[2], "单选框8", K::RadioButton, {16, 89, 120, 24}, "加载昨天的账目", nullptr, &u.added},
            {&u.onAdd[3], "单选框7", K::RadioButton, {16, 121, 120, 24}, "加载本月的账目", nullptr, &u.added},
            {&u.onAdd[4], "单选框6", K::RadioButton, {16, 153, 120, 24}, "不自动加载记录", nullptr, &u.added},
            {&u.rowsLabel, "透明标签1", K::Label, {8, 205, 136, 24}, "添加收支默认表格行数："},
            {&u.rows, "组合框1", K::EditableList, {40, 236, 88, 20}, "5|10|30|50|100|300|500", "添加收支默认表格行数"},
            {&u.rowsUnit, "透明标签2", K::Label, {136, 236, 24, 20}, "行"},
            {&u.closing, "分组框3", K::GroupBox, {8, 265, 152, 127}, "关闭软件后"},
            {&u.onClose[0], "单选框11", K::RadioButton, {13, 24, 120, 16}, "最小化到托盘图标", nullptr, &u.closing},
            {&u.onClose[1], "单选框12", K::RadioButton, {13, 47, 120, 16}, "退出程序", nullptr, &u.closing},
            {&u.onClose[2], "单选框13", K::RadioButton, {13, 71, 120, 16}, "提示选择项", nullptr, &u.closing},
            {&u.backup, "选择框1", K::CheckBox, {13, 95, 120, 16}, "自动备份数据", nullptr, &u.closing},
            {&u.superManagement, "超级按钮3", K::Button, {176, 203, 128, 28}, "账本超级管理"},
            {&u.accountInfo, "超级按钮2", K::Button, {176, 232, 128, 28}, "账本信息修改"},
            {&u.save, "超级按钮1", K::Button, {180, 303, 128, 65}, "保存设置"},
        });
    // These picks are replaced below by the stored settings; Qt's auto-exclusive radios keep one
    // checked per group box.
    u.onLogin[1]->setChecked(true);
    u.onAdd[1]->setChecked(true);
    u.onClose[2]->setChecked(true);
    u.rowsLabel->setBuddy(u.rows);
    // A typed count is a value, not a new item of the list.
    u.rows->setInsertPolicy(QComboBox::NoInsert);
    // Enter in the row count saves rather than opening another window.
    u.save->setDefault(true);

    connect(u.save, &QPushButton::clicked, this, &AdvancedSettingsDialog::save);
    connect(u.superManagement, &QPushButton::clicked, this, &AdvancedSettingsDialog::openSuperManagement);
    connect(u.accountInfo, &QPushButton::clicked, this, [this] { emit accountInfoRequested(this); });

    const AccountSettings& s = ctx_.settings;
    // Each stored choice must be a valid index into its array, whose radios follow the choice's
    // values in order.
    u.onLogin[int(s.loadOnLogin)]->setChecked(true);
    u.onAdd[int(s.loadAfterAdd)]->setChecked(true);
    u.onClose[int(s.closeChoice)]->setChecked(true);
    u.backup->setChecked(s.backupOnClose);
    const QString count = QString::number(s.gridRows);
    // A count not in the list gives index -1 and no selected item, and setEditText still shows it;
    // 20, for example, shows as typed text.
    u.rows->setCurrentIndex(u.rows->findText(count));
    u.rows->setEditText(count);
}

AdvancedSettingsDialog::RowCount AdvancedSettingsDialog::parseRowCount(const QString& text)
{
    // " 30 " gives Ok 30; "0", "000", "-5" and "" are invalid; a 25-digit number stays at the cap
    // plus one, so it is capped and never overflows.
    const QString t = text.trimmed();
    if (t.isEmpty())
        return {};
    qint64 value = 0;
    for (const QChar ch : t) {
        // Full-width digits are what a Chinese input method often types.
        if (!ch.isDigit())
            return {};
        // Past the cap the exact value no longer matters, and it must not overflow.
        value = std::min<qint64>(value * 10 + ch.digitValue(), AccountSettings::MaxGridRows + 1);
    }
    if (value < 1)
        return {};
    if (value > AccountSettings::MaxGridRows)
        return {RowCount::Status::Capped, AccountSettings::MaxGridRows};
    return {RowCount::Status::Ok, int(value)};
}

bool AdvancedSettingsDialog::save()
{
    QComboBox* rowsBox = ui_.rows;
    // When the count is invalid, save() returns false and the dialog stays open with the count
    // selected.
    const RowCount count = parseRowCount(rowsBox->currentText());
    if (count.status == RowCount::Status::Invalid) {
        ctx_.prompter.warn(Titles::Warning, AdministrationMessages::RowCountInvalid);
        rowsBox->setFocus();
        rowsBox->lineEdit()->selectAll();
        return false;
    }
    // A capped count is corrected on screen and then saved, not refused.
    if (count.status == RowCount::Status::Capped) {
        ctx_.prompter.warn(Titles::Warning, AdministrationMessages::RowCountCapped);
        rowsBox->setEditText(QString::number(count.rows));
    }

    // Starts from the record in memory, so switches saved by the super management window meanwhile stay.
    AccountSettings next = ctx_.settings;
    next.gridRows = count.rows;
    // The fallback keeps the stored choice when no radio of a group is checked.
    next.loadOnLogin = LoadChoice(checkedIndex(ui_.onLogin, int(next.loadOnLogin)));
    next.loadAfterAdd = LoadChoice(checkedIndex(ui_.onAdd, int(next.loadAfterAdd)));
    next.closeChoice = CloseChoice(checkedIndex(ui_.onClose, int(next.closeChoice)));
    next.backupOnClose = ui_.backup->isChecked();
    QString error;
    // A failed write returns before ctx.settings changes, so the settings in memory still match
    // what was stored before.
    if (!AccountSettings::write(ctx_.accountDb, ctx_.book.id, next, &error)) {
        ctx_.prompter.warn(Titles::Warning, writeFailedMessage(AdministrationMessages::SaveFailed, error));
        return false;
    }
    // The record in memory changes only after the write succeeds; the log entry and the success
    // message follow it.
    ctx_.settings = next;
    ctx_.writeLog(QStringLiteral("修改设置"), QStringLiteral("修改高级设置"));
    ctx_.prompter.inform(Titles::Success, AdministrationMessages::Saved);
    accept();
    return true;
}

void AdvancedSettingsDialog::openSuperManagement()
{
    auto* dialog = new SuperManagementDialog(ctx_, this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // The request is forwarded as this dialog's own signal, which openAdvancedSettings connects to
    // the log viewer.
    connect(dialog, &SuperManagementDialog::logViewerRequested, this, &AdvancedSettingsDialog::logViewerRequested);
    // Modal without a nested event loop: the caller goes on and a test can drive the window.
    dialog->setWindowModality(Qt::ApplicationModal);
    dialog->show();
}
