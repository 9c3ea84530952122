#include "ledger/ui/ImportMappingDialog.h"

#include "common/Prompter.h"
#include "common/ui/Form.h"
#include "common/ui/Icons.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>

namespace {

constexpr int FirstRows = 50;

QStringList words(const QString& text)
{
    QStringList out;
    for (const QString& w : text.split(QRegularExpression(QStringLiteral("[,，、\\s]+")), Qt::SkipEmptyParts))
        out << w;
    return out;
}

}  // namespace

ImportMappingDialog::ImportMappingDialog(Prompter& prompter, const StatementFile::Table& table,
                                         const ImportMapping& mapping, QWidget* parent)
    : QDialog(parent), prompter_(prompter)
{
    setObjectName(QStringLiteral("导入列设置窗口"));
    setWindowTitle(QStringLiteral("设置账单的列"));
    setWindowIcon(Icons::app());
    using K = Form::Kind;
    Form::place(this, {
                          {&ui_.file, "文件标签", K::Label, {12, 8, 536, 24}},
                          {{}, "标签1", K::Label, {12, 40, 96, 24}, "表头所在行："},
                          {&ui_.headerRow, "表头行", K::Custom, {108, 40, 80, 24}, "", "表头所在行"},
                          {{}, "标签2", K::Label, {290, 40, 80, 24}, "文件编码："},
                          {&ui_.encoding, "编码", K::List, {370, 40, 170, 24}, "自动识别|UTF-8|GB18030", "文件编码"},
                          {{}, "标签3", K::Label, {12, 72, 96, 24}, "日期列："},
                          {&ui_.time, "日期列", K::List, {108, 72, 170, 24}, "", "日期列"},
                          {{}, "标签4", K::Label, {290, 72, 80, 24}, "时间列："},
                          {&ui_.clock, "时间列", K::List, {370, 72, 170, 24}, "", "时间列"},
                          {{}, "标签5", K::Label, {12, 104, 96, 24}, "金额列："},
                          {&ui_.amount, "金额列", K::List, {108, 104, 170, 24}, "", "金额列"},
                          {{}, "标签6", K::Label, {290, 104, 80, 24}, "收支方向列："},
                          {&ui_.direction, "收支方向列", K::List, {370, 104, 170, 24}, "", "收支方向列"},
                          {{}, "标签7", K::Label, {12, 136, 96, 24}, "收入列："},
                          {&ui_.income, "收入列", K::List, {108, 136, 170, 24}, "", "收入列"},
                          {{}, "标签8", K::Label, {290, 136, 80, 24}, "支出列："},
                          {&ui_.expense, "支出列", K::List, {370, 136, 170, 24}, "", "支出列"},
                          {{}, "标签9", K::Label, {12, 168, 96, 24}, "表示收入的词："},
                          {&ui_.incomeWords, "收入词", K::Edit, {108, 168, 170, 24}, "", "表示收入的词"},
                          {{}, "标签10", K::Label, {290, 168, 80, 24}, "表示支出的词："},
                          {&ui_.expenseWords, "支出词", K::Edit, {370, 168, 170, 24}, "", "表示支出的词"},
                          {{}, "标签11", K::Label, {12, 200, 96, 24}, "收支类别列："},
                          {&ui_.category, "类别列", K::List, {108, 200, 170, 24}, "", "收支类别列"},
                          {{}, "标签12", K::Label, {290, 200, 80, 24}, "收支账户列："},
                          {&ui_.account, "账户列", K::List, {370, 200, 170, 24}, "", "收支账户列"},
                          {{}, "标签13", K::Label, {12, 232, 96, 24}, "交易对方列："},
                          {&ui_.counterparty, "对方列", K::List, {108, 232, 170, 24}, "", "交易对方列"},
                          {{}, "标签14", K::Label, {290, 232, 80, 24}, "备注列："},
                          {&ui_.note, "备注列", K::List, {370, 232, 170, 24}, "", "备注列"},
                          {{}, "标签15", K::Label, {12, 264, 96, 24}, "流水号列："},
                          {&ui_.number, "流水号列", K::List, {108, 264, 170, 24}, "", "流水号列"},
                          {&ui_.positiveIsExpense,
                           "信用卡",
                           K::CheckBox,
                           {290, 264, 250, 24},
                           "正数是支出（信用卡账单）",
                           "正数是支出（信用卡账单）"},
                          {&ui_.hint, "说明", K::Label, {12, 296, 528, 48}},
                          {&ui_.ok, "确定", K::Button, {336, 356, 96, 32}, "确定"},
                          {&ui_.cancel, "取消", K::Button, {444, 356, 96, 32}, "取消"},
                      });
    Form::fixSize(this, 552, 400);
    ui_.hint->setWordWrap(true);
    ui_.hint->setText(QStringLiteral(
        "金额可以取自一个带正负号的金额列，或者分开的收入列和支出列，或者金额列加收支方向列（方向列里的词"
        "按上面填写的词判断收入或支出）。这些设置会按表头记住，下次导入同样的表格时直接使用。"));
    ui_.ok->setDefault(true);
    connect(ui_.ok, &QPushButton::clicked, this, &ImportMappingDialog::accept);
    connect(ui_.cancel, &QPushButton::clicked, this, &ImportMappingDialog::reject);

    ui_.file->setText(QStringLiteral("文件：") + table.fileName);
    const bool csv = table.format == StatementFile::Format::Csv;
    ui_.encoding->setEnabled(csv);
    ui_.encoding->setCurrentIndex(csv && table.encoding == StatementFile::Encoding::Gb18030 ? 2 : 0);
    if (!csv)
        ui_.encoding->setToolTip(QStringLiteral("表格文件不需要选择编码"));
    setTable(table);
    setMapping(mapping);
    connect(ui_.headerRow, &QSpinBox::valueChanged, this, [this] { fillColumns(); });
    connect(ui_.encoding, &QComboBox::activated, this, [this] { emit encodingChanged(encoding()); });
}

void ImportMappingDialog::setTable(const StatementFile::Table& table)
{
    firstRows_.clear();
    for (size_t i = 0; i < table.rows.size() && i < size_t(FirstRows); ++i)
        firstRows_.push_back(table.rows[i].cells);
    ui_.headerRow->setRange(1, std::max<int>(1, int(firstRows_.size())));
    fillColumns();
}

const QStringList& ImportMappingDialog::titleRow() const
{
    static const QStringList none;
    const size_t i = size_t(ui_.headerRow->value() - 1);
    return i < firstRows_.size() ? firstRows_[i] : none;
}

std::vector<ImportMappingDialog::ColumnBox> ImportMappingDialog::columnBoxes() const
{
    return {{ui_.time, &ImportMapping::time},
            {ui_.clock, &ImportMapping::clock},
            {ui_.amount, &ImportMapping::amount},
            {ui_.direction, &ImportMapping::direction},
            {ui_.income, &ImportMapping::income},
            {ui_.expense, &ImportMapping::expense},
            {ui_.category, &ImportMapping::category},
            {ui_.account, &ImportMapping::account},
            {ui_.counterparty, &ImportMapping::counterparty},
            {ui_.note, &ImportMapping::note},
            {ui_.number, &ImportMapping::number}};
}

// Each drop-down offers （无） and the columns of the title row by number and title; the choices stay by index.
void ImportMappingDialog::fillColumns()
{
    const QStringList& titles = titleRow();
    QStringList items{QStringLiteral("（无）")};
    for (qsizetype c = 0; c < titles.size(); ++c)
        items << QStringLiteral("第%1列 %2").arg(c + 1).arg(titles[c].trimmed());
    for (const ColumnBox& column : columnBoxes()) {
        QComboBox* box = column.box;
        const int chosen = box->currentIndex();
        box->clear();
        box->addItems(items);
        box->setCurrentIndex(chosen >= 0 && chosen < box->count() ? chosen : 0);
    }
}

void ImportMappingDialog::setMapping(const ImportMapping& m)
{
    if (m.headerRow >= 0)
        ui_.headerRow->setValue(m.headerRow + 1);
    fillColumns();
    for (const ColumnBox& column : columnBoxes()) {
        const int chosen = m.*column.field + 1;
        column.box->setCurrentIndex(chosen < column.box->count() ? chosen : 0);
    }
    ui_.incomeWords->setText(m.incomeWords.join(QStringLiteral("，")));
    ui_.expenseWords->setText(m.expenseWords.join(QStringLiteral("，")));
    ui_.positiveIsExpense->setChecked(m.positiveIsExpense);
}

ImportMapping ImportMappingDialog::mapping() const
{
    ImportMapping m;
    m.headerRow = ui_.headerRow->value() - 1;
    for (const ColumnBox& column : columnBoxes())
        m.*column.field = column.box->currentIndex() - 1;
    m.incomeWords = words(ui_.incomeWords->text());
    m.expenseWords = words(ui_.expenseWords->text());
    m.positiveIsExpense = ui_.positiveIsExpense->isChecked();
    return m;
}

StatementFile::Encoding ImportMappingDialog::encoding() const
{
    switch (ui_.encoding->currentIndex()) {
    case 1:
        return StatementFile::Encoding::Utf8;
    case 2:
        return StatementFile::Encoding::Gb18030;
    default:
        return StatementFile::Encoding::Auto;
    }
}

void ImportMappingDialog::accept()
{
    if (!mapping().usable()) {
        prompter_.warn(Titles::Warning, QStringLiteral("请选择日期列，以及金额列，或者收入列和支出列，然后再确定。"));
        return;
    }
    QDialog::accept();
}
