/*
 * Edits the open book's guard switches and the program-wide operation-log switch, and offers a
 * button that asks for the log viewer. The constructor fills the check boxes from ctx_.settings
 * and the running log state. save stores both together, updates ctx_ only on success, writes a log
 * entry and closes the window.
 */
#include "admin/ui/SuperManagementDialog.h"

#include "admin/ui/AdministrationMessages.h"
#include "app/AppContext.h"
#include "common/Prompter.h"
#include "common/TextCodec.h"
#include "common/ui/Form.h"
#include "common/ui/Icons.h"
#include "storage/ProgramSettings.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QPushButton>

SuperManagementDialog::SuperManagementDialog(AppContext& ctx, QWidget* parent) : QDialog(parent), ctx_(ctx)
{
    setWindowTitle(QStringLiteral("账本超级管理"));
    setWindowIcon(Icons::app());
    Form::fixSize(this, 269, 311);

    using K = Form::Kind;
    Ui& u = ui_;
    Form::place(this,
                {
                    {&u.guards, "分组框1", K::GroupBox, {8, 8, 247, 128}, "高级权限（操作时需要输入账本登录密码）"},
                    {&u.guardEdit, "选择框1", K::CheckBox, {31, 25, 88, 24}, "修改收支", nullptr, &u.guards},
                    {&u.guardDelete, "选择框2", K::CheckBox, {31, 57, 88, 24}, "删除收支", nullptr, &u.guards},
                    {&u.guardCompareChart, "选择框3", K::CheckBox, {31, 89, 88, 24}, "收支图表", nullptr, &u.guards},
                    {&u.guardItemChart, "选择框4", K::CheckBox, {127, 25, 88, 24}, "项目图表", nullptr, &u.guards},
                    {&u.guardExport, "选择框5", K::CheckBox, {127, 57, 88, 24}, "导出表格", nullptr, &u.guards},
                    {&u.guardPrint, "选择框8", K::CheckBox, {127, 89, 88, 24}, "打印本页", nullptr, &u.guards},
                    {&u.logOn, "选择框6", K::CheckBox, {8, 143, 136, 24}, "开启操作日志"},
                    {&u.logViewer, "超级按钮1", K::Button, {167, 147, 88, 16}, "管理操作日志"},
                    {&u.lockAddTime, "选择框7", K::CheckBox, {8, 173, 144, 24}, "锁定添加收支的时间"},
                    {&u.save, "超级按钮2", K::Button, {63, 216, 136, 56}, "保存设置"},
                });
    u.save->setDefault(true);
    connect(u.save, &QPushButton::clicked, this, &SuperManagementDialog::save);
    // This dialog is passed as the parent, so the viewer opens over it rather than over the
    // settings window.
    connect(u.logViewer, &QPushButton::clicked, this, [this] { emit logViewerRequested(this); });

    // Each pair links a box to a bool field of AccountSettings through a member pointer, so
    // loading and saving share one table.
    for (const auto& [box, field] : bookSwitches())
        box->setChecked(ctx_.settings.*field);
    // The switch as the program runs with it, read from set.ini at start-up.
    u.logOn->setChecked(ctx_.log.enabled());
}

std::array<SuperManagementDialog::Switch, 7> SuperManagementDialog::bookSwitches() const
{
    return {{
        {ui_.guardEdit, &AccountSettings::guardEdit},
        {ui_.guardDelete, &AccountSettings::guardDelete},
        {ui_.guardCompareChart, &AccountSettings::guardCompareChart},
        {ui_.guardItemChart, &AccountSettings::guardItemChart},
        {ui_.guardExport, &AccountSettings::guardExport},
        {ui_.lockAddTime, &AccountSettings::lockAddTime},
        {ui_.guardPrint, &AccountSettings::guardPrint},
    }};
}

bool SuperManagementDialog::save()
{
    // A copy is edited, so a failed or stopped save leaves ctx_.settings as it was.
    AccountSettings next = ctx_.settings;
    for (const auto& [box, field] : bookSwitches())
        next.*field = box->isChecked();
    const bool logOn = ui_.logOn->isChecked();

    using Result = ProgramSettings::SaveResult;
    // saveSteps_ is passed through, so a test can stop the save between its steps.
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
    // A stopped save shows no message.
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
    // accept closes the window only after a successful save.
    accept();
    return true;
}
