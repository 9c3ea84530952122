/*
 * Runs the free print window: a fixed table of controls for the printed columns, title, font,
 * paper, orientation, rows per page, ruling and row height, filled from the saved page settings on
 * construction. 打印预览 checks the controls into a PrintPageSettings kept as pending_, shows a busy
 * label and starts a 30 ms single-shot timer. Going back to the event loop first lets the label be
 * painted before makePreview does the slow work. makePreview saves the settings if asked, builds
 * the column job and the printer, and hands both to runner_, which opens a modal PrintPreview that
 * paints through PrintLayout::print.
 */
#include "common/ui/FreePrintDialog.h"

#include "app/AppContext.h"
#include "common/Prompter.h"
#include "common/ui/Form.h"
#include "common/ui/Icons.h"
#include "common/ui/PrintPreview.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QTimer>

namespace {

// The 16 by 16 picture beside each line-type radio button: its ruling in small.
QPixmap rulingPicture(int style)
{
    // Every picture has a border and a header line at y 4. Style 1 adds both row and column lines,
    // 3 adds row lines only, 4 adds column lines only, and 2 adds nothing.
    QPixmap picture(16, 16);
    picture.fill(Qt::white);
    QPainter p(&picture);
    p.setPen(Qt::black);
    // With a one-pixel pen this outline covers pixels 0 to 15, the whole 16 by 16 picture.
    p.drawRect(0, 0, 15, 15);
    const bool rowLines = style == 1 || style == 3;
    const bool columnLines = style == 1 || style == 4;
    p.drawLine(0, 4, 15, 4);
    if (rowLines) {
        p.drawLine(0, 8, 15, 8);
        p.drawLine(0, 12, 15, 12);
    }
    if (columnLines) {
        p.drawLine(5, 0, 5, 15);
        p.drawLine(10, 0, 10, 15);
    }
    return picture;
}

// A whole number from low to high, blanks around it allowed.
std::optional<int> wholeNumber(const QString& text, int low, int high)
{
    bool ok = false;
    const QString t = text.trimmed();
    const int v = t.toInt(&ok);
    // toInt alone accepts a sign, so the digit pattern also refuses "+5" or "-3". Example with 1
    // to 9999: " 20 " gives 20, while "0", "10000", "" and "2.5" give nothing.
    if (!ok || !QRegularExpression(QStringLiteral("^[0-9]+$")).match(t).hasMatch() || v < low || v > high)
        return std::nullopt;
    return v;
}

}  // namespace

FreePrintDialog::FreePrintDialog(AppContext& ctx, ExportTable table, QWidget* parent)
    : QDialog(parent), ctx_(ctx), table_(std::move(table))
{
    setWindowTitle(FreePrintTexts::Caption);
    setWindowIcon(Icons::app());
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    Form::fixSize(this, 414, 283);

    // The column titles become the check list's items, joined by "|"; the byte array stays alive
    // through place, which reads its text.
    const QByteArray titles = table_.titles.join(QLatin1Char('|')).toUtf8();
    using K = Form::Kind;
    Ui& u = ui_;
    // Table order is also tab order. The line-type pictures have no parent row, so their rects are
    // in dialog coordinates, not group box ones. The busy label comes last so that it is created
    // above the others.
    Form::place(this, {
                          {&u.columnsGroup, "分组框1", K::GroupBox, {8, 9, 121, 223}, "打印列选择"},
                          {&u.columns,
                           "选择列表框",
                           K::CheckList,
                           {8, 15, 104, 200},
                           titles.constData(),
                           "打印列选择",
                           &u.columnsGroup},
                          {&u.all, "全部选择框", K::CheckBox, {8, 234, 56, 16}, "全选"},
                          {&u.titleLabel, "标签1", K::Label, {144, 23, 48, 22}, "打印标题"},
                          {&u.title, "标题编辑框", K::Edit, {200, 23, 194, 22}, "", "打印标题"},
                          {&u.fontLabel, "标签5", K::Label, {144, 58, 48, 22}, "标题字体"},
                          {&u.font, "字体编辑框", K::Edit, {200, 58, 55, 22}, "黑体,22", "标题字体"},
                          {&u.chooseFont, "按钮3", K::Button, {256, 58, 22, 22}, ">>"},
                          {&u.paperLabel, "标签2", K::Label, {288, 58, 48, 22}, "打印纸型"},
                          {&u.paper,
                           "纸型组合框",
                           K::List,
                           {339, 58, 57, 22},
                           "#A3纸|#A4纸|#A5纸|#B4纸|#B5纸|#四开|#十六开|#三十二开",
                           "打印纸型"},
                          {&u.orientationLabel, "标签4", K::Label, {144, 93, 47, 22}, "打印方向"},
                          {&u.orientation, "打印方向组合框", K::List, {199, 93, 80, 22}, "#纵向|#横向", "打印方向"},
                          {&u.rowsLabel, "标签3", K::Label, {290, 93, 48, 22}, "每页行数"},
                          {&u.rows, "行数编辑框", K::Edit, {339, 93, 56, 22}, "20", "每页行数"},
                          {&u.linesGroup, "分组框2", K::GroupBox, {144, 127, 252, 43}, "线条类别:"},
                          {&u.lines[0], "线型1", K::RadioButton, {16, 17, 41, 19}, "", "线型1", &u.linesGroup},
                          {&u.lines[1], "线型2", K::RadioButton, {71, 17, 46, 19}, "", "线型2", &u.linesGroup},
                          {&u.lines[2], "线型3", K::RadioButton, {131, 17, 41, 19}, "", "线型3", &u.linesGroup},
                          {&u.lines[3], "线型4", K::RadioButton, {186, 17, 46, 19}, "", "线型4", &u.linesGroup},
                          {&u.pictures[0], "图片框1", K::Label, {178, 145, 16, 16}},
                          {&u.pictures[1], "图片框2", K::Label, {233, 145, 16, 16}},
                          {&u.pictures[2], "图片框3", K::Label, {293, 145, 16, 16}},
                          {&u.pictures[3], "图片框4", K::Label, {348, 145, 16, 16}},
                          {&u.fontSizeLabel, "标签6", K::Label, {147, 183, 51, 16}, "字体大小:"},
                          {&u.fontSize, "字体大小", K::Edit, {205, 183, 33, 16}, "20", "字体大小"},
                          {&u.fontSizeNote, "标签14", K::Label, {242, 183, 49, 16}, "(可为空)"},
                          {&u.rowHeightLabel, "标签8", K::Label, {307, 183, 32, 16}, "行高"},
                          {&u.rowHeight, "编辑框1", K::Edit, {339, 183, 56, 16}, "45", "行高"},
                          {&u.save, "保存配置", K::CheckBox, {144, 220, 80, 16}, "保存配置"},
                          {&u.preview, "按钮1", K::Button, {219, 216, 80, 25}, "打印预览(&P)"},
                          {&u.cancel, "按钮2", K::Button, {320, 215, 80, 25}, "取消(&E)"},
                          {&u.busy, "标签7", K::Label, {24, 112, 352, 24}, "正在生成打印预览>>"},
                      });

    // Read-only: the text changes only through the ">>" button or the loaded settings.
    u.font->setReadOnly(true);
    // The narrow box gives its text the room of its inner margin; a longer font name is whole in the tool tip.
    u.font->setTextMargins(-1, 0, -1, 0);
    // Each change copies the whole text into the tool tip and scrolls the box back to its start,
    // so a long name shows its beginning; the call below covers the initial text.
    const auto showFont = [edit = u.font] {
        edit->setToolTip(edit->text());
        edit->setCursorPosition(0);
    };
    connect(u.font, &QLineEdit::textChanged, this, showFont);
    showFont();
    // The box keeps its narrow design width: a narrower arrow leaves room for "A4纸", and the list opens as
    // wide as its items.
    Form::compactDropDown(u.paper);
    // The pop-up list is at least as wide as its widest item plus 24 pixels, while the closed box
    // keeps its table width.
    u.paper->view()->setMinimumWidth(u.paper->view()->sizeHintForColumn(0) + 24);
    u.rows->setAlignment(Qt::AlignCenter);
    for (int i = 0; i < 4; ++i) {
        // Picture i shows line style i + 1, the same as radio button i.
        u.pictures[i]->setPixmap(rulingPicture(i + 1));
        // A radio button without a caption reacts to its small circle only; its picture chooses it too.
        u.pictures[i]->installEventFilter(this);
    }
    // At most two digits, typed or pasted; the validator also lets the box be empty, which
    // settingsFromControls reads as no font size.
    u.fontSize->setMaxLength(2);
    u.fontSize->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,2}")), this));
    u.fontSize->setAlignment(Qt::AlignCenter);
    u.rowHeight->setAlignment(Qt::AlignCenter);
    u.busy->setAlignment(Qt::AlignCenter);
    u.busy->setFrameShape(QFrame::Box);
    u.busy->setAutoFillBackground(true);
    // Hidden until startPreview shows it; the runner and makePreview hide it again.
    u.busy->hide();
    for (QLabel* l :
         {u.titleLabel, u.fontLabel, u.paperLabel, u.orientationLabel, u.rowsLabel, u.fontSizeLabel, u.rowHeightLabel})
        l->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // Buddies pass focus from each label to its control when the label's mnemonic is used.
    u.titleLabel->setBuddy(u.title);
    u.paperLabel->setBuddy(u.paper);
    u.orientationLabel->setBuddy(u.orientation);
    u.rowsLabel->setBuddy(u.rows);
    u.fontSizeLabel->setBuddy(u.fontSize);
    u.rowHeightLabel->setBuddy(u.rowHeight);

    // A second 打印预览 click before the timer fires restarts the 30 ms wait with the newer pending_,
    // so only one preview follows.
    timer_ = new QTimer(this);
    timer_->setObjectName(QStringLiteral("时钟2"));
    timer_->setSingleShot(true);
    timer_->setInterval(30);
    connect(timer_, &QTimer::timeout, this, &FreePrintDialog::makePreview);

    connect(u.all, &QCheckBox::clicked, this, &FreePrintDialog::checkAll);
    connect(u.chooseFont, &QPushButton::clicked, this, &FreePrintDialog::chooseTitleFont);
    // Enter in any edit starts the preview.
    u.preview->setDefault(true);
    connect(u.preview, &QPushButton::clicked, this, &FreePrintDialog::startPreview);
    connect(u.cancel, &QPushButton::clicked, this, &QDialog::reject);

    // Opens a modal PrintPreview over this dialog for the printer, with the job built again from
    // the same pending_ that makePreview used; the busy label is hidden just before exec.
    runner_ = [this](QPrinter& printer, const std::function<void(QPrinter*)>& paint) {
        PrintPreview preview(printer, job(pending_), paint, this);
        preview.setWindowTitle(FreePrintTexts::PreviewCaption);
        ui_.busy->hide();
        preview.exec();
    };

    // Runs last, once every control and connection exists; setChecked on 全选 does not emit clicked,
    // so the loaded column checks stay as they are.
    showSettings(PrintPageSettings::read(ctx_.dataDir));
}

FreePrintDialog::~FreePrintDialog() = default;

bool FreePrintDialog::eventFilter(QObject* watched, QEvent* event)
{
    // A left-button release on picture i clicks radio button i, which checks it and emits its
    // signals as a user click would; the event is consumed, and everything else goes to the base
    // filter.
    if (event->type() == QEvent::MouseButtonRelease && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        for (int i = 0; i < 4; ++i) {
            if (watched == ui_.pictures[i]) {
                ui_.lines[i]->click();
                return true;
            }
        }
    }
    return QDialog::eventFilter(watched, event);
}

void FreePrintDialog::showSettings(const PrintPageSettings& s)
{
    for (int i = 0; i < ui_.columns->count(); ++i) {
        QListWidgetItem* item = ui_.columns->item(i);
        // A column is checked when its title is among the saved names; saved names that are not in
        // the current list are ignored.
        item->setCheckState(s.printColumns.contains(item->text()) ? Qt::Checked : Qt::Unchecked);
    }
    ui_.all->setChecked(s.selectAll);
    ui_.title->setText(s.title);
    ui_.font->setText(s.titleFont);
    ui_.paper->setCurrentIndex(s.paper);
    ui_.orientation->setCurrentIndex(s.orientation);
    ui_.rows->setText(QString::number(s.rowsPerPage));
    ui_.rowHeight->setText(QString::number(s.rowHeight));
    // The saved style is clamped to 1..4, so 0 selects 线型1 and 7 selects 线型4; the buttons share a
    // group box, so checking one clears the others.
    ui_.lines[std::clamp(s.lineStyle, 1, 4) - 1]->setChecked(true);
    ui_.fontSize->setText(s.fontSize ? QString::number(*s.fontSize) : QString());
    ui_.save->setChecked(s.saveSettings);
}

void FreePrintDialog::checkAll(bool checked)
{
    for (int i = 0; i < ui_.columns->count(); ++i)
        ui_.columns->item(i)->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
}

void FreePrintDialog::chooseTitleFont()
{
    const QString chosen = ctx_.prompter.chooseFont(ui_.font->text());
    // An empty answer from the prompter counts as cancel and keeps the current font.
    if (!chosen.isEmpty())
        ui_.font->setText(chosen);
}

std::optional<PrintPageSettings> FreePrintDialog::settingsFromControls()
{
    PrintPageSettings s;
    for (int i = 0; i < ui_.columns->count(); ++i) {
        if (ui_.columns->item(i)->checkState() == Qt::Checked)
            s.printColumns << ui_.columns->item(i)->text();
    }
    if (s.printColumns.isEmpty()) {
        ctx_.prompter.warn(Titles::Warning, FreePrintTexts::NoColumns);
        return std::nullopt;
    }
    const auto refuse = [this](QLineEdit* box, const QString& message) {
        ctx_.prompter.warn(Titles::Warning, message);
        box->selectAll();
        box->setFocus();
    };
    const std::optional<int> rows = wholeNumber(ui_.rows->text(), 1, 9999);
    if (!rows) {
        refuse(ui_.rows, FreePrintTexts::BadRows);
        return std::nullopt;
    }
    const std::optional<int> height = wholeNumber(ui_.rowHeight->text(), 1, 9999);
    if (!height) {
        refuse(ui_.rowHeight, FreePrintTexts::BadRowHeight);
        return std::nullopt;
    }
    // A blank font size means none; any other text must parse, so "0" is refused.
    if (ui_.fontSize->text().trimmed().isEmpty()) {
        s.fontSize.reset();
    } else {
        s.fontSize = wholeNumber(ui_.fontSize->text(), 1, 99);
        if (!s.fontSize) {
            refuse(ui_.fontSize, FreePrintTexts::BadFontSize);
            return std::nullopt;
        }
    }
    s.rowsPerPage = *rows;
    s.rowHeight = *height;
    s.title = ui_.title->text();
    s.titleFont = ui_.font->text();
    // A box with no current item reports -1, which is stored as 0, the first choice.
    s.paper = std::max(0, ui_.paper->currentIndex());
    s.orientation = std::max(0, ui_.orientation->currentIndex());
    // Stays 1 when no radio button is checked.
    s.lineStyle = 1;
    for (int i = 0; i < 4; ++i) {
        if (ui_.lines[i]->isChecked())
            s.lineStyle = i + 1;
    }
    s.saveSettings = ui_.save->isChecked();
    s.selectAll = ui_.all->isChecked();
    return s;
}

PrintLayout::Job FreePrintDialog::job(const PrintPageSettings& settings) const
{
    PrintLayout::Job job{table_, {}, settings};
    // Column indices follow the table's own order, not the order of printColumns; a title that
    // appears twice in the table is printed both times.
    for (int c = 0; c < table_.titles.size(); ++c) {
        if (settings.printColumns.contains(table_.titles[c]))
            job.columns << c;
    }
    return job;
}

std::unique_ptr<QPrinter> FreePrintDialog::makePrinter(const PrintPageSettings& settings)
{
    // The output format stays as Qt chose it: a real printer when there is one, otherwise PDF; the print
    // dialog offers "Print to File (PDF)" either way.
    auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    const QPageLayout layout = PrintLayout::pageLayout(settings);
    // When the printer refuses the whole layout, its page size and orientation are still set one
    // by one, and its margins stay as they were.
    if (!printer->setPageLayout(layout)) {
        printer->setPageSize(layout.pageSize());
        printer->setPageOrientation(layout.orientation());
    }
    QString name = settings.title.trimmed();
    // Path separators, reserved file-name characters and dots become underscores; for example "
    // 账目/本月.表 " becomes "账目_本月_表".
    name.replace(QRegularExpression(QStringLiteral("[\\\\/:*?\"<>|.]")), QStringLiteral("_"));
    // An empty or all-blank title falls back to the dialog caption.
    printer->setDocName(name.isEmpty() ? FreePrintTexts::Caption : name);
    return printer;
}

void FreePrintDialog::startPreview()
{
    // Checking happens at once, with any warning shown here; only the settings are kept, and the
    // slow work waits for the timer.
    const std::optional<PrintPageSettings> settings = settingsFromControls();
    if (!settings)
        return;
    pending_ = *settings;
    ui_.busy->show();
    // Raised above the other controls, which it overlaps.
    ui_.busy->raise();
    timer_->start();
}

void FreePrintDialog::makePreview()
{
    // A failed save warns with the error text appended but does not stop the preview.
    if (pending_.saveSettings) {
        QString error;
        if (!PrintPageSettings::write(ctx_.dataDir, pending_, &error))
            ctx_.prompter.warn(Titles::Warning, FreePrintTexts::SaveFailed + error);
    }
    const PrintLayout::Job printJob = job(pending_);
    // The printer lives only for this call, so runner_ must be done with it before returning, as
    // the modal exec is.
    const std::unique_ptr<QPrinter> printer = makePrinter(pending_);
    // Each paint request draws the whole job onto the printer the preview passes in.
    runner_(*printer, [this, printJob](QPrinter* target) {
        PrintLayout::print(*target, printJob);
        ui_.busy->hide();
    });
    // Hides the label again after the runner returns, even when it never painted.
    ui_.busy->hide();
}
