#include "admin/ui/SuperManagementDialog.h"

#include "admin/ui/AdministrationMessages.h"
#include "app/AppContext.h"
#include "common/Prompter.h"
#include "common/TextCodec.h"
#include "common/ui/Icons.h"
#include "storage/ProgramSettings.h"

#include <QCheckBox>
#include <QPushButton>

namespace {

// The per-book switches by check box.
struct Switch {
    const char* box;
    bool AccountSettings::*field;
};
const Switch BookSwitches[] = {
    {"选择框1", &AccountSettings::guardEdit},         {"选择框2", &AccountSettings::guardDelete},
    {"选择框3", &AccountSettings::guardCompareChart}, {"选择框4", &AccountSettings::guardItemChart},
    {"选择框5", &AccountSettings::guardExport},       {"选择框7", &AccountSettings::lockAddTime},
    {"选择框8", &AccountSettings::guardPrint},
};
const char* const LogSwitchBox = "选择框6";

}  // namespace

SuperManagementDialog::SuperManagementDialog(AppContext& ctx, QWidget* parent) : QDialog(parent), ctx_(ctx)
{
    setWindowTitle(QStringLiteral("账本超级管理"));
    setWindowIcon(Icons::app());
    Form::fixSize(this, 269, 311);

    using K = Form::Kind;
    c_ = Form::build(this, {
                               {"分组框1", K::GroupBox, {8, 8, 247, 128}, "高级权限（操作时需要输入账本登录密码）"},
                               {"选择框1", K::CheckBox, {31, 25, 88, 24}, "修改收支", nullptr, "分组框1"},
                               {"选择框2", K::CheckBox, {31, 57, 88, 24}, "删除收支", nullptr, "分组框1"},
                               {"选择框3", K::CheckBox, {31, 89, 88, 24}, "收支图表", nullptr, "分组框1"},
                               {"选择框4", K::CheckBox, {127, 25, 88, 24}, "项目图表", nullptr, "分组框1"},
                               {"选择框5", K::CheckBox, {127, 57, 88, 24}, "导出表格", nullptr, "分组框1"},
                               {"选择框8", K::CheckBox, {127, 89, 88, 24}, "打印本页", nullptr, "分组框1"},
                               {"选择框6", K::CheckBox, {8, 143, 136, 24}, "开启操作日志"},
                               {"超级按钮1", K::Button, {167, 147, 88, 16}, "管理操作日志"},
                               {"选择框7", K::CheckBox, {8, 173, 144, 24}, "锁定添加收支的时间"},
                               {"超级按钮2", K::Button, {63, 216, 136, 56}, "保存设置"},
                           });
    c_.get<QPushButton>("超级按钮2")->setDefault(true);
    connect(c_.get<QPushButton>("超级按钮2"), &QPushButton::clicked, this, &SuperManagementDialog::save);
    connect(c_.get<QPushButton>("超级按钮1"), &QPushButton::clicked, this, [this] { emit logViewerRequested(this); });

    for (const Switch& s : BookSwitches)
        c_.get<QCheckBox>(QString::fromUtf8(s.box))->setChecked(ctx_.settings.*s.field);
    // The switch as the program runs with it, read from set.ini at start-up.
    c_.get<QCheckBox>(QString::fromUtf8(LogSwitchBox))->setChecked(ctx_.log.enabled());
}

bool SuperManagementDialog::save()
{
    AccountSettings next = ctx_.settings;
    for (const Switch& s : BookSwitches)
        next.*s.field = c_.get<QCheckBox>(QString::fromUtf8(s.box))->isChecked();
    const bool logOn = c_.get<QCheckBox>(QString::fromUtf8(LogSwitchBox))->isChecked();

    using Result = ProgramSettings::SaveResult;
    switch (
        ProgramSettings::saveWithBookSettings(ctx_.accountDb, ctx_.dataDir, ctx_.book.id, next, logOn, saveSteps_)) {
    case Result::Saved:
        break;
    case Result::RowFailed:
        ctx_.prompter.warn(Titles::Warning, AdministrationMessages::SaveFailed);
        return false;
    case Result::FileFailed:
        ctx_.prompter.warn(Titles::Warning, AdministrationMessages::ProgramSettingsFailed);
        return false;
    case Result::Stopped:
        return false;
    }
    ctx_.settings = next;
    // The entry is written while the log is on on either side of the save, so switching it off is recorded.
    if (logOn)
        ctx_.log.setEnabled(true);
    ctx_.writeLog(QStringLiteral("修改设置"), QStringLiteral("修改超级设置"));
    ctx_.log.setEnabled(logOn);
    ctx_.prompter.inform(Titles::Success, AdministrationMessages::Saved);
    accept();
    return true;
}
