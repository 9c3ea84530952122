/*
 * Builds the window where the user tells the statement import which file columns hold which
 * fields. The constructor places the controls, puts them into layouts, keeps up to the first
 * FirstRows rows of the table, and loads the given ImportMapping. fillColumns rebuilds every
 * column drop-down from the chosen header row, and showRows redraws the preview, marking in each
 * column title the fields assigned to it. A drop-down at index 0 means no column and index n means
 * column n−1; setMapping and mapping() apply that same shift to the ImportMapping fields. A change
 * of encoding only emits encodingChanged, and accept keeps the window open while the mapping is
 * not usable.
 */
#include "ledger/ui/ImportMappingDialog.h"

#include "common/Prompter.h"
#include "common/ui/Form.h"
#include "common/ui/Icons.h"
#include "ledger/StatementImport.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTableWidget>

namespace {

// The number of table rows kept for the preview, which also caps the header-row spin box.
constexpr int FirstRows = 50;

// Splits on runs of ASCII commas, full-width commas, enumeration commas and whitespace, dropping
// empty parts. Example: "a, b，c" gives a, b and c.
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
                          {&ui_.rows, "文件前几行", K::Custom, {12, 36, 528, 166}, "", "文件前几行"},
                          {{}, "标签1", K::Label, {12, 210, 96, 24}, "表头所在行："},
                          {&ui_.headerRow, "表头行", K::Custom, {108, 210, 80, 24}, "", "表头所在行"},
                          {{}, "标签2", K::Label, {290, 210, 80, 24}, "文件编码："},
                          {&ui_.encoding, "编码", K::List, {370, 210, 170, 24}, "自动识别|UTF-8|GB18030", "文件编码"},
                          {{}, "标签3", K::Label, {12, 242, 96, 24}, "日期列："},
                          {&ui_.time, "日期列", K::List, {108, 242, 170, 24}, "", "日期列"},
                          {{}, "标签4", K::Label, {290, 242, 80, 24}, "时间列："},
                          {&ui_.clock, "时间列", K::List, {370, 242, 170, 24}, "", "时间列"},
                          {{}, "标签5", K::Label, {12, 274, 96, 24}, "金额列："},
                          {&ui_.amount, "金额列", K::List, {108, 274, 170, 24}, "", "金额列"},
                          {{}, "标签6", K::Label, {290, 274, 80, 24}, "收支方向列："},
                          {&ui_.direction, "收支方向列", K::List, {370, 274, 170, 24}, "", "收支方向列"},
                          {{}, "标签7", K::Label, {12, 306, 96, 24}, "收入列："},
                          {&ui_.income, "收入列", K::List, {108, 306, 170, 24}, "", "收入列"},
                          {{}, "标签8", K::Label, {290, 306, 80, 24}, "支出列："},
                          {&ui_.expense, "支出列", K::List, {370, 306, 170, 24}, "", "支出列"},
                          {{}, "标签9", K::Label, {12, 338, 96, 24}, "表示收入的词："},
                          {&ui_.incomeWords, "收入词", K::Edit, {108, 338, 170, 24}, "", "表示收入的词"},
                          {{}, "标签10", K::Label, {290, 338, 80, 24}, "表示支出的词："},
                          {&ui_.expenseWords, "支出词", K::Edit, {370, 338, 170, 24}, "", "表示支出的词"},
                          {{}, "标签11", K::Label, {12, 370, 96, 24}, "收支类别列："},
                          {&ui_.category, "类别列", K::List, {108, 370, 170, 24}, "", "收支类别列"},
                          {{}, "标签12", K::Label, {290, 370, 80, 24}, "收支账户列："},
                          {&ui_.account, "账户列", K::List, {370, 370, 170, 24}, "", "收支账户列"},
                          {{}, "标签13", K::Label, {12, 402, 96, 24}, "交易对方列："},
                          {&ui_.counterparty, "对方列", K::List, {108, 402, 170, 24}, "", "交易对方列"},
                          {{}, "标签14", K::Label, {290, 402, 80, 24}, "备注列："},
                          {&ui_.note, "备注列", K::List, {370, 402, 170, 24}, "", "备注列"},
                          {{}, "标签15", K::Label, {12, 434, 96, 24}, "流水号列："},
                          {&ui_.number, "流水号列", K::List, {108, 434, 170, 24}, "", "流水号列"},
                          {&ui_.positiveIsExpense,
                           "信用卡",
                           K::CheckBox,
                           {290, 434, 250, 24},
                           "正数是支出（信用卡账单）",
                           "正数是支出（信用卡账单）"},
                          {&ui_.hint, "说明", K::Label, {12, 466, 528, 48}},
                          {&ui_.ok, "确定", K::Button, {336, 526, 96, 32}, "确定"},
                          {&ui_.cancel, "取消", K::Button, {444, 526, 96, 32}, "取消"},
                      });
    // Once the widgets are in layouts, the layouts set their positions and sizes rather than the
    // rectangles given to Form::place.
    layOut();
    ui_.hint->setWordWrap(true);
    QString hint = QStringLiteral(
        "金额可以取自一个带正负号的金额列，或者分开的收入列和支出列，或者金额列加收支方向列（方向列里的词"
        "按上面填写的词判断收入或支出）。这些设置会按表头记住，下次导入同样的表格时直接使用。");
    // When the table does not look like a statement, the warning is put before the usual hint and
    // the text turns red.
    if (!StatementImport::looksLikeStatement(table, mapping.headerRow)) {
        hint = QStringLiteral("这个表格里找不到像日期和金额的列，看起来不是账单。") + hint;
        ui_.hint->setStyleSheet(QStringLiteral("color: #b00000;"));
    }
    ui_.hint->setText(hint);
    ui_.rows->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ui_.rows->setSelectionMode(QAbstractItemView::NoSelection);
    ui_.rows->setWordWrap(false);
    ui_.rows->verticalHeader()->setDefaultSectionSize(22);
    ui_.rows->horizontalHeader()->setDefaultSectionSize(96);
    ui_.ok->setDefault(true);
    connect(ui_.ok, &QPushButton::clicked, this, &ImportMappingDialog::accept);
    connect(ui_.cancel, &QPushButton::clicked, this, &ImportMappingDialog::reject);

    ui_.file->setText(QStringLiteral("文件：") + table.fileName);
    const bool csv = table.format == StatementFile::Format::Csv;
    ui_.encoding->setEnabled(csv);
    // Only a CSV file detected as GB18030 starts at index 2; every other case starts at index 0,
    // automatic detection.
    ui_.encoding->setCurrentIndex(csv && table.encoding == StatementFile::Encoding::Gb18030 ? 2 : 0);
    if (!csv)
        ui_.encoding->setToolTip(QStringLiteral("表格文件不需要选择编码"));
    // setTable comes first because setMapping's header value is clamped to the range that setTable
    // sets, and the drop-downs need firstRows_.
    setTable(table);
    setMapping(mapping);
    // Connected only after setMapping, so loading the mapping does not rebuild the drop-downs
    // again.
    connect(ui_.headerRow, &QSpinBox::valueChanged, this, [this] { fillColumns(); });
    for (const ColumnBox& column : columnBoxes())
        connect(column.box, &QComboBox::currentIndexChanged, this, &ImportMappingDialog::showRows);
    // activated comes only from the user; the dialog leaves reloading the file to whoever handles
    // encodingChanged.
    connect(ui_.encoding, &QComboBox::activated, this, [this] { emit encodingChanged(encoding()); });
}

// The first rows take what room the window has: a wide table shows more of its columns whole.
void ImportMappingDialog::layOut()
{
    auto* fields = new QGridLayout;
    fields->setHorizontalSpacing(6);
    fields->setVerticalSpacing(6);
    // Labels are found by object name: label n pairs with box n−1 in the list below.
    const auto label = [this](int n) { return findChild<QLabel*>(QStringLiteral("标签%1").arg(n)); };
    const QList<QWidget*> boxes{ui_.headerRow, ui_.encoding, ui_.time,         ui_.clock,       ui_.amount,
                                ui_.direction, ui_.income,   ui_.expense,      ui_.incomeWords, ui_.expenseWords,
                                ui_.category,  ui_.account,  ui_.counterparty, ui_.note,        ui_.number};
    for (int i = 0; i < int(boxes.size()); ++i) {
        // Two label-box pairs fit on each grid row, in columns 0-1 and 3-4, with column 2 as a
        // 12-pixel gap. Example: i = 5, the direction box, goes to row 2, column 3, beside label
        // 6.
        const int row = i / 2;
        const int column = i % 2 == 0 ? 0 : 3;
        fields->addWidget(label(i + 1), row, column);
        fields->addWidget(boxes[i], row, column + 1);
    }
    // The fifteen boxes end with row 7, column 0, which leaves row 7's right pair free for the
    // check box.
    fields->addWidget(ui_.positiveIsExpense, 7, 3, 1, 2);
    ui_.headerRow->setMaximumWidth(100);
    fields->setColumnMinimumWidth(2, 12);
    fields->setColumnStretch(1, 1);
    fields->setColumnStretch(4, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(ui_.ok);
    buttons->addWidget(ui_.cancel);
    for (QPushButton* b : {ui_.ok, ui_.cancel})
        b->setMinimumSize(96, 32);

    auto* all = new QVBoxLayout(this);
    all->setContentsMargins(12, 8, 12, 12);
    all->addWidget(ui_.file);
    all->addWidget(ui_.rows, 1);
    all->addLayout(fields);
    all->addWidget(ui_.hint);
    all->addLayout(buttons);

    setSizeGripEnabled(true);
    setMinimumSize(560, 560);
    // The preferred size is shrunk to the screen's available area but never below the 560 × 560
    // minimum.
    QSize size(760, 640);
    if (const QScreen* screen = this->screen())
        size = size.boundedTo(screen->availableGeometry().size());
    resize(size.expandedTo(minimumSize()));
}

void ImportMappingDialog::setTable(const StatementFile::Table& table)
{
    firstRows_.clear();
    for (size_t i = 0; i < table.rows.size() && i < size_t(FirstRows); ++i)
        firstRows_.push_back(table.rows[i].cells);
    // The spin box counts rows from 1 and keeps at least 1 as its top, even for an empty table.
    ui_.headerRow->setRange(1, std::max<int>(1, int(firstRows_.size())));
    fillColumns();
}

const QStringList& ImportMappingDialog::titleRow() const
{
    // A header row beyond the kept rows gives an empty title row, so the drop-downs then offer
    // only （无）.
    static const QStringList none;
    const size_t i = size_t(ui_.headerRow->value() - 1);
    return i < firstRows_.size() ? firstRows_[i] : none;
}

std::vector<ImportMappingDialog::ColumnBox> ImportMappingDialog::columnBoxes() const
{
    // This order must match the fields list in showRows, which labels column titles by the same
    // position.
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
        // The blocker keeps clear and addItems from redrawing the preview once per box; showRows
        // runs once at the end.
        const QSignalBlocker quiet(box);
        const int chosen = box->currentIndex();
        box->clear();
        box->addItems(items);
        // A choice that the new item list cannot hold falls back to （无）. Example: index 8 with
        // only five columns, six items in all, becomes 0.
        box->setCurrentIndex(chosen >= 0 && chosen < box->count() ? chosen : 0);
    }
    showRows();
}

void ImportMappingDialog::showRows()
{
    static const QStringList fields{QStringLiteral("日期"), QStringLiteral("时间"),  QStringLiteral("金额"),
                                    QStringLiteral("方向"), QStringLiteral("收入"),  QStringLiteral("支出"),
                                    QStringLiteral("类别"), QStringLiteral("账户"),  QStringLiteral("对方"),
                                    QStringLiteral("备注"), QStringLiteral("流水号")};
    // The preview is as wide as the widest kept row, and shorter rows get empty cells through
    // value(c).
    qsizetype columns = 0;
    for (const QStringList& row : firstRows_)
        columns = std::max(columns, row.size());
    QTableWidget* table = ui_.rows;
    table->setRowCount(int(firstRows_.size()));
    table->setColumnCount(int(columns));
    const std::vector<ColumnBox> boxes = columnBoxes();
    QStringList titles;
    for (qsizetype c = 0; c < columns; ++c) {
        QString title = QStringLiteral("第%1列").arg(c + 1);
        for (size_t f = 0; f < boxes.size(); ++f) {
            // Example: an amount box at index 3 points at zero-based column 2, so the title reads
            // 第3列·金额.
            if (boxes[f].box->currentIndex() - 1 == c)
                title += QStringLiteral("·") + fields.value(qsizetype(f));
        }
        titles << title;
    }
    table->setHorizontalHeaderLabels(titles);
    // header is zero-based, while the spin box shows it from 1.
    const int header = ui_.headerRow->value() - 1;
    QFont bold = table->font();
    bold.setBold(true);
    for (int r = 0; r < int(firstRows_.size()); ++r) {
        const bool isHeader = r == header;
        auto* number = new QTableWidgetItem(isHeader ? QStringLiteral("%1 表头").arg(r + 1) : QString::number(r + 1));
        table->setVerticalHeaderItem(r, number);
        for (qsizetype c = 0; c < columns; ++c) {
            auto* item = new QTableWidgetItem(firstRows_[size_t(r)].value(c).trimmed());
            item->setToolTip(item->text());
            if (isHeader) {
                item->setFont(bold);
                item->setBackground(QColor(255, 244, 200));
            }
            table->setItem(r, int(c), item);
        }
    }
    // Each column as wide as its texts, within reason: the tool tip holds a long one whole.
    table->resizeColumnsToContents();
    // Each width is kept between 64 and 240 pixels.
    for (int c = 0; c < table->columnCount(); ++c)
        table->setColumnWidth(c, std::clamp(table->columnWidth(c), 64, 240));
    // The header row is scrolled to the top, so the rows below it show first.
    if (header >= 0 && header < table->rowCount())
        table->scrollToItem(table->item(header, 0), QAbstractItemView::PositionAtTop);
}

void ImportMappingDialog::setMapping(const ImportMapping& m)
{
    // A negative header row leaves the spin box where it was.
    if (m.headerRow >= 0)
        ui_.headerRow->setValue(m.headerRow + 1);
    // The items for the chosen header row must exist before the saved indices are chosen below.
    fillColumns();
    for (const ColumnBox& column : columnBoxes()) {
        const QSignalBlocker quiet(column.box);
        // A field of -1 gives index 0, （无）. Example: amount 2 gives index 3, and an index past the
        // items also gives 0.
        const int chosen = m.*column.field + 1;
        column.box->setCurrentIndex(chosen < column.box->count() ? chosen : 0);
    }
    // The blockers stopped per-box redraws, so the preview is drawn once here.
    showRows();
    // Words are joined with a full-width comma, which words() splits again when the mapping is
    // read back.
    ui_.incomeWords->setText(m.incomeWords.join(QStringLiteral("，")));
    ui_.expenseWords->setText(m.expenseWords.join(QStringLiteral("，")));
    ui_.positiveIsExpense->setChecked(m.positiveIsExpense);
}

ImportMapping ImportMappingDialog::mapping() const
{
    ImportMapping m;
    // Back to the mapping's zero-based counting: spin value 1 is row 0, and index 0, （无）, becomes
    // -1.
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
    // The indices follow the items given to the encoding box: 0 automatic, 1 UTF-8, 2 GB18030.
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
    // The window stays open until mapping().usable() accepts the choices.
    if (!mapping().usable()) {
        prompter_.warn(Titles::Warning, QStringLiteral("请选择日期列，以及金额列，或者收入列和支出列，然后再确定。"));
        return;
    }
    QDialog::accept();
}
