#include "ledger/ui/StatementImportWindow.h"

#include "app/AppContext.h"
#include "common/OptionLists.h"
#include "common/Prompter.h"
#include "common/ui/EntryGrid.h"
#include "common/ui/Form.h"
#include "common/ui/Icons.h"
#include "ledger/ui/ImportMappingDialog.h"
#include "ledger/ui/StatementImportModel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

using namespace StatementImport;

namespace {

// How many skipped lines the tool tip lists; the text says how many there are in all.
constexpr int SkippedListed = 200;

Lists readLists(const QString& dataDir)
{
    return {OptionLists::read(dataDir, OptionLists::List::Category),
            OptionLists::read(dataDir, OptionLists::List::Account)};
}

}  // namespace

StatementImportWindow::StatementImportWindow(AppContext& ctx, QWidget* parent)
    : EntryGridWindow(ctx, parent), memory_(ImportMemory::read(ctx.dataDir))
{
    setObjectName(QStringLiteral("导入账单窗口"));
    setWindowTitle(QStringLiteral("导入账单"));
    Form::fixSize(this, Width, WindowHeight, Form::Buttons::Minimize);

    using K = Form::Kind;
    Form::place(this, {
                          {&ui_.pick, "选择账单", K::Button, {8, 6, 112, 30}, "选择账单文件"},
                          {&ui_.progress, "进度", K::Label, {128, 8, 440, 24}},
                      });
    model_ = new StatementImportModel(this);
    placeFrame(
        {
            .link = QStringLiteral("访问松果记账本官方网站"),
            .gridAccessible = "账单交易",
            .columnWidths = {36, 140, 76, 60, 60, 66, 52, 140},
            .listColumns = {{StatementImportModel::gridColumn(Category), OptionLists::List::Category},
                            {StatementImportModel::gridColumn(Account), OptionLists::List::Account},
                            {StatementImportModel::gridColumn(Handler), OptionLists::List::Handler},
                            {StatementImportModel::gridColumn(Note), OptionLists::List::Note}},
            .toolBar = {8, 407, 528, 60},
            .continuousName = "选择框1",
            .continuousText = "连续",
            .continuousAccessible = "连续",
            .saveName = "导入按钮",
            .saveText = "导入勾选",
        },
        model_);
    // Importing is one step; there is no next batch to go on to.
    findChild<QCheckBox*>(QStringLiteral("选择框1"))->hide();
    Form::place(this, {
                          {&ui_.selection, "所选行标签", K::Label, {8, 474, 56, 24}, "所选行："},
                          {&ui_.tick, "勾选所选", K::Button, {64, 472, 64, 28}, "勾选"},
                          {&ui_.untick, "取消勾选", K::Button, {132, 472, 72, 28}, "不勾选"},
                          {&ui_.category, "类别框", K::EditableList, {216, 474, 120, 24}, "", "所选行的收支类别"},
                          {&ui_.setCategory, "设置类别", K::Button, {340, 472, 96, 28}, "设为此类别"},
                          {&ui_.skipped, "跳过行", K::Label, {448, 474, 344, 24}},
                      });
    ui_.pick->setIcon(Icons::glyph(QStringLiteral("入"), QColor(0, 128, 128)));
    ui_.pick->setAutoDefault(false);
    for (QPushButton* b : {ui_.tick, ui_.untick, ui_.setCategory})
        b->setAutoDefault(false);
    ui_.category->addItems(OptionLists::read(ctx_.dataDir, OptionLists::List::Category));
    ui_.category->setCurrentIndex(-1);
    ui_.skipped->setTextFormat(Qt::PlainText);

    progressTimer_ = new QTimer(this);
    progressTimer_->setInterval(100);
    connect(progressTimer_, &QTimer::timeout, this, &StatementImportWindow::showProgress);
    connect(ui_.pick, &QPushButton::clicked, this, &StatementImportWindow::pickFiles);
    connect(ui_.tick, &QPushButton::clicked, this, [this] { tickSelected(true); });
    connect(ui_.untick, &QPushButton::clicked, this, [this] { tickSelected(false); });
    connect(ui_.setCategory, &QPushButton::clicked, this, &StatementImportWindow::setSelectedCategory);
    connect(model_, &StatementImportModel::fieldEdited, this, &StatementImportWindow::remember);
    connect(model_, &StatementImportModel::tickedCountChanged, this, [this] {
        if (!isLoading())
            showSummary();
    });
    connect(model_, &QAbstractItemModel::modelReset, this, [this] {
        if (!isLoading())
            showSummary();
    });

    startGrid();
    showSummary();
}

StatementImportWindow::~StatementImportWindow()
{
    if (progress_)
        progress_->cancelled = true;
}

void StatementImportWindow::pickFiles()
{
    const QStringList paths = ctx_.prompter.openFileNames(
        QStringLiteral("选择要导入的账单文件"),
        QStringLiteral(
            "账单文件 (*.csv *.xls *.xlsx);;CSV表格 (*.csv);;XLS表格 (*.xls);;XLSX表格 (*.xlsx);;所有文件 (*)"));
    if (paths.isEmpty())
        return;
    // Changes made in the preview go only when the user agrees; the rows themselves can be read again.
    if (!isLoading() && !mayDropEdits(QStringLiteral("选择新的账单后，")))
        return;
    load(paths);
}

bool StatementImportWindow::mayDropEdits(const QString& when)
{
    grid()->finishEditing();
    return !model_->edited() ||
           ctx_.prompter.ask(Titles::Warning,
                             when + QStringLiteral("在预览中改过的内容将不会保留，这些记录还没有导入。确定吗？"));
}

void StatementImportWindow::reject()
{
    // Closing during an import would lose its message and log entry.
    if (isSaving() || !mayDropEdits(QStringLiteral("关闭窗口后，")))
        return;
    QDialog::reject();
}

void StatementImportWindow::load(const QStringList& paths)
{
    if (progress_)
        progress_->cancelled = true;
    for (ImportMappingDialog* d : findChildren<ImportMappingDialog*>())
        d->deleteLater();
    waitingForMapping_.clear();
    grid()->cancelEditing();
    model_->reset(0);

    auto progress = std::make_shared<Progress>();
    for (const QString& path : paths)
        progress->names << QFileInfo(path).fileName();
    progress_ = progress;
    loading_ = 1;
    showProgress();
    progressTimer_->start();

    Database* db = &ctx_.readDb;
    const qint64 bookId = ctx_.book.id;
    const QString dataDir = ctx_.dataDir;
    load_.run(
        ctx_.background, this,
        [db, bookId, dataDir, paths, progress] {
            auto out = std::make_shared<std::vector<Loaded>>();
            const Lists lists = readLists(dataDir);
            const ImportMemory memory = ImportMemory::read(dataDir);
            for (int i = 0; i < paths.size() && !progress->cancelled; ++i) {
                progress->file = i;
                progress->percent = 0;
                progress->rows = -1;
                StatementFile::Result read =
                    StatementFile::read(paths[i], StatementFile::Encoding::Auto, [progress](qint64 done, qint64 total) {
                        progress->percent = total > 0 ? int(done * 100 / total) : 0;
                        return !progress->cancelled.load();
                    });
                Loaded file{paths[i], {}, {}};
                if (!read.table) {
                    file.result.error = read.error;
                    out->push_back(std::move(file));
                    continue;
                }
                progress->rows = int(read.table->rows.size());
                file.result = StatementImport::preview(*read.table, *db, bookId, lists, memory);
                if (file.result.needsMapping)
                    file.table = std::make_shared<StatementFile::Table>(std::move(*read.table));
                out->push_back(std::move(file));
            }
            return out;
        },
        [this](const std::shared_ptr<std::vector<Loaded>>& files) { loaded(std::move(*files)); });
}

void StatementImportWindow::showProgress()
{
    if (!progress_ || !isLoading())
        return;
    const int file = progress_->file;
    const QString name = progress_->names.value(file);
    const int rows = progress_->rows;
    QString text = progress_->names.size() > 1 ? QStringLiteral("（%1/%2）").arg(file + 1).arg(progress_->names.size())
                                               : QString();
    if (rows < 0)
        text += QStringLiteral("正在读取“%1”……%2%").arg(name).arg(progress_->percent.load());
    else
        text += QStringLiteral("已读取“%1”%2 行，正在识别并与账本核对……").arg(name).arg(rows);
    ui_.progress->setText(text);
}

void StatementImportWindow::loaded(std::vector<Loaded> files)
{
    loading_ = 0;
    progressTimer_->stop();
    QStringList errors;
    std::vector<Preview> previews;
    for (Loaded& f : files) {
        if (!f.result.error.isEmpty())
            errors << f.result.error;
        else if (f.result.needsMapping)
            waitingForMapping_.push_back(std::move(f));
        else if (f.result.preview)
            previews.push_back(std::move(*f.result.preview));
    }
    model_->addPreviews(std::move(previews));
    showSummary();
    grid()->setCurrentIndex(model_->index(0, StatementImportModel::gridColumn(Category)));
    if (!errors.isEmpty())
        ctx_.prompter.warn(Titles::Warning, errors.join(QLatin1Char('\n')));
    askNextMapping();
}

// Tables that are no known statement are mapped one after another, each previewed once it is.
void StatementImportWindow::askNextMapping()
{
    if (waitingForMapping_.empty())
        return;
    const Loaded& file = waitingForMapping_.front();
    auto* dialog = new ImportMappingDialog(ctx_.prompter, *file.table, file.result.mapping, this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    const QString path = file.path;
    connect(dialog, &ImportMappingDialog::encodingChanged, this,
            [this, dialog, path](StatementFile::Encoding encoding) { rereadForMapping(dialog, path, encoding); });
    connect(dialog, &QDialog::accepted, this, [this, dialog] {
        const ImportMapping mapping = dialog->mapping();
        memory_.setMapping(dialog->titleRow(), mapping);
        memoryDirty_ = true;
        writeMemory();
        Loaded chosen = std::move(waitingForMapping_.front());
        waitingForMapping_.erase(waitingForMapping_.begin());
        mapped(chosen, mapping);
    });
    connect(dialog, &QDialog::rejected, this, [this] {
        waitingForMapping_.erase(waitingForMapping_.begin());
        askNextMapping();
    });
    dialog->open();
}

void StatementImportWindow::rereadForMapping(ImportMappingDialog* dialog, const QString& path,
                                             StatementFile::Encoding encoding)
{
    dialog->setEnabled(false);
    runInBackground(
        ctx_.background, dialog, [path, encoding] { return StatementFile::read(path, encoding); },
        [this, dialog](const StatementFile::Result& read) {
            dialog->setEnabled(true);
            if (!read.table) {
                ctx_.prompter.warn(Titles::Warning, read.error);
                return;
            }
            if (!waitingForMapping_.empty())
                waitingForMapping_.front().table = std::make_shared<StatementFile::Table>(*read.table);
            dialog->setTable(*read.table);
        },
        AtExit::Drop);
}

void StatementImportWindow::mapped(const Loaded& file, const ImportMapping& mapping)
{
    loading_ = 1;
    auto progress = std::make_shared<Progress>();
    progress->names << file.table->fileName;
    progress->rows = int(file.table->rows.size());
    progress_ = progress;
    showProgress();
    Database* db = &ctx_.readDb;
    const qint64 bookId = ctx_.book.id;
    const QString dataDir = ctx_.dataDir;
    load_.run(
        ctx_.background, this,
        [db, bookId, dataDir, table = file.table, mapping] {
            auto out = std::make_shared<std::vector<Loaded>>();
            Loaded one{{},
                       StatementImport::preview(*table, *db, bookId, readLists(dataDir), ImportMemory::read(dataDir),
                                                &mapping),
                       {}};
            out->push_back(std::move(one));
            return out;
        },
        [this](const std::shared_ptr<std::vector<Loaded>>& files) { loaded(std::move(*files)); });
}

void StatementImportWindow::showSummary()
{
    if (model_->fileCount() == 0) {
        ui_.progress->setText(QStringLiteral("请点击“选择账单文件”，可以一次选择多个微信、支付宝或银行账单。"));
    } else {
        QStringList kinds, counts;
        for (int f = 0; f < model_->fileCount(); ++f) {
            const StatementImportModel::File& file = model_->file(f);
            QString stated;
            if (file.statedCount >= 0)
                stated = QStringLiteral("账单写明共%1笔，读到%2笔").arg(file.statedCount).arg(file.rowCount);
            kinds << QStringLiteral("%1（%2）").arg(file.name, sourceName(file.layout)) +
                         (stated.isEmpty() ? QString() : QStringLiteral("：") + stated);
            // Rows the user deleted from a statement leave it saying more than it holds: worth a word, not a refusal.
            if (file.statedCount >= 0 && file.statedCount != file.rowCount)
                counts << (model_->fileCount() > 1 ? QStringLiteral("“%1”").arg(file.name) : QString()) + stated;
        }
        QString text = QStringLiteral("共 %1 笔交易，已勾选 %2 笔").arg(model_->rowCount()).arg(model_->tickedCount());
        if (!counts.isEmpty())
            text += QStringLiteral("（") + counts.join(QStringLiteral("；")) + QStringLiteral("）");
        ui_.progress->setText(text);
        ui_.progress->setToolTip(kinds.join(QLatin1Char('\n')));
    }
    QStringList lines;
    int count = 0;
    for (int f = 0; f < model_->fileCount(); ++f) {
        for (const Skipped& s : model_->file(f).skipped) {
            if (++count <= SkippedListed)
                lines << QStringLiteral("%1 第%2行：%3").arg(model_->file(f).name).arg(s.line).arg(s.reason);
        }
    }
    if (count > SkippedListed)
        lines << QStringLiteral("……共 %1 行").arg(count);
    QStringList shortList;
    for (int f = 0; f < model_->fileCount() && shortList.size() < 8; ++f) {
        for (const Skipped& s : model_->file(f).skipped) {
            if (shortList.size() >= 8)
                break;
            shortList << QString::number(s.line);
        }
    }
    ui_.skipped->setText(count == 0 ? QString()
                                    : QStringLiteral("跳过 %1 行不是交易的内容（第 %2 行%3）")
                                          .arg(count)
                                          .arg(shortList.join(QStringLiteral("、")))
                                          .arg(count > shortList.size() ? QStringLiteral("等") : QString()));
    ui_.skipped->setToolTip(lines.join(QLatin1Char('\n')));
}

QList<int> StatementImportWindow::selectedRows() const
{
    QList<int> rows;
    QSet<int> seen;
    for (const QItemSelectionRange& range : grid()->selectionModel()->selection()) {
        for (int r = range.top(); r <= range.bottom(); ++r) {
            if (!seen.contains(r)) {
                seen.insert(r);
                rows << r;
            }
        }
    }
    std::sort(rows.begin(), rows.end());
    return rows;
}

void StatementImportWindow::tickSelected(bool ticked)
{
    grid()->finishEditing();
    const QList<int> rows = selectedRows();
    if (rows.isEmpty()) {
        ctx_.prompter.warn(Titles::Warning, QStringLiteral("请先在表格中选择要勾选或取消勾选的行！"));
        return;
    }
    model_->setTicked(rows, ticked);
}

void StatementImportWindow::setSelectedCategory()
{
    grid()->finishEditing();
    const QList<int> rows = selectedRows();
    if (rows.isEmpty()) {
        ctx_.prompter.warn(Titles::Warning, QStringLiteral("请先在表格中选择要设置类别的行！"));
        return;
    }
    const QString category = ui_.category->currentText().trimmed();
    for (int r : rows)
        model_->setCell(r, StatementImportModel::gridColumn(Category), category);
}

// A choice the user makes in the preview is offered again for the same statement category, counterparty or
// payment method next time.
void StatementImportWindow::remember(int row, int field, const QString& text)
{
    const QString value = text.trimmed();
    if (value.isEmpty())
        return;
    const QString name = memoryKey(model_->file(model_->fileOf(row)).layout);
    const StatementImport::Row& r = model_->row(row);
    switch (field) {
    case Category:
        if (memory_.categoryForStatementCategory(name, r.statementCategory) == value &&
            memory_.categoryForCounterparty(r.counterparty) == value)
            return;
        rememberCategory(memory_, name, r, value);
        break;
    case Account:
        if (r.paymentMethod.isEmpty() || memory_.account(name, r.paymentMethod) == value)
            return;
        memory_.setAccount(name, r.paymentMethod, value);
        break;
    case Handler:
        if (memory_.handler(name) == value)
            return;
        memory_.setHandler(name, value);
        break;
    default:
        return;
    }
    if (!memoryDirty_) {
        memoryDirty_ = true;
        // Many rows changed at once are written once.
        QTimer::singleShot(0, this, &StatementImportWindow::writeMemory);
    }
}

void StatementImportWindow::writeMemory()
{
    if (!memoryDirty_)
        return;
    memoryDirty_ = false;
    QString error;
    if (!memory_.write(ctx_.dataDir, &error))
        ctx_.prompter.warn(Titles::Warning, QStringLiteral("无法保存导入时的选择：") + error);
}

void StatementImportWindow::saveEntries()
{
    if (isLoading()) {
        ctx_.prompter.warn(Titles::Warning, QStringLiteral("正在读取账单，请等读取完成后再导入！"));
        return;
    }
    const QList<FileBatch> batches = model_->tickedBatches();
    if (batches.isEmpty()) {
        ctx_.prompter.warn(Titles::Warning, QStringLiteral("请先勾选要导入的记录！"));
        return;
    }
    const Check checked = check(batches);
    if (!checked.ok) {
        warnAtCell(checked.gridRow, StatementImportModel::gridColumn(checked.column), checked.message);
        return;
    }
    const int uncategorised = withoutCategory(batches);
    if (uncategorised > 0 &&
        !ctx_.prompter.ask(Titles::Warning,
                           QStringLiteral("有 %1 笔勾选的记录没有填写收支类别，确定要导入吗？").arg(uncategorised)))
        return;
    Database* db = &ctx_.accountDb;
    const qint64 bookId = ctx_.book.id;
    storeInBackground([db, bookId, batches] { return store(*db, bookId, batches); },
                      [this, batches](const Stored& result) { stored(result, batches); });
}

void StatementImportWindow::stored(const Stored& result, const QList<FileBatch>& batches)
{
    if (!result.ok) {
        ctx_.prompter.warn(Titles::Warning, QStringLiteral("导入失败，没有导入任何记录：") + result.error);
        return;
    }
    for (const QString& content : result.logContents)
        ctx_.writeLog(LogItem, content);
    model_->markImported(batches);
    emit recordsImported();
    ctx_.prompter.inform(Titles::Success, QStringLiteral("已成功导入 %1 笔记录！").arg(result.count));
}
