/*
 * A dialog that reads statement files in the background, previews their transactions in a
 * StatementImportModel shown through a StatementImportFilter, and stores the ticked ones.
 * pickFiles starts load, which reads and previews every file with a shared Progress that a 100 ms
 * timer shows. loaded then reports errors, appends previews to the model and queues tables that
 * need a column mapping; askNextMapping asks for these one at a time, and mapped previews each
 * mapping through loaded again. changeMapping rereads one shown file and remapped replaces its
 * rows. Choices edited in the preview, and the window size, are kept in memory_ and written to the
 * data directory. saveEntries stores the ticked batches in the background, and stored marks the
 * rows as imported.
 */
#include "ledger/ui/StatementImportWindow.h"

#include "app/AppContext.h"
#include "common/Clock.h"
#include "common/OptionLists.h"
#include "common/Prompter.h"
#include "common/ui/EntryGrid.h"
#include "common/ui/Form.h"
#include "common/ui/Icons.h"
#include "common/ui/StatementImportModel.h"
#include "ledger/ui/ImportMappingDialog.h"
#include "planning/Budgets.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QToolBar>

using namespace StatementImport;

namespace {

// The narrowest each column gets, whatever its texts: room for a category typed or picked into an empty one.
const QList<int> ColumnWidths{36, 140, 76, 60, 60, 60, 66, 52, 140};

// How many skipped lines the tool tip lists; the text says how many there are in all.
constexpr int SkippedListed = 200;

// Reads the category and account option lists fresh from the data directory; each background job
// calls this itself.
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
    // The frame's fixed border undone: this window is sized by the user.
    setMinimumSize(MinimumSize);
    // Lifts the fixed maximum so the user can enlarge the window.
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    setWindowFlags(windowType() | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint |
                   Qt::WindowCloseButtonHint);
    setSizeGripEnabled(true);

    using K = Form::Kind;
    Form::place(this, {
                          {&ui_.pick, "选择账单", K::Button, {8, 6, 112, 30}, "选择账单文件"},
                          {&ui_.progress, "进度", K::Label, {128, 8, 440, 24}},
                      });
    model_ = new StatementImportModel(this);
    filter_ = new StatementImportFilter(model_, this);
    placeFrame(
        {
            .link = QStringLiteral("访问松果记账本官方网站"),
            .gridAccessible = "账单交易",
            .columnWidths = ColumnWidths,
            .listColumns = StatementImportModel::listColumns(),
            .toolBar = {8, 407, 528, 60},
            .gridTools = false,
            .continuousName = "选择框1",
            .continuousText = "连续",
            .continuousAccessible = "连续",
            .saveName = "导入按钮",
            .saveText = "导入勾选",
        },
        model_, filter_);
    // Importing is one step; there is no next batch to go on to.
    findChild<QCheckBox*>(QStringLiteral("选择框1"))->hide();
    Form::place(this, {
                          {&ui_.detail, "详情", K::Label, {8, 402, 784, 24}},
                          {&ui_.selection, "所选行标签", K::Label, {8, 474, 56, 24}, "所选行："},
                          {&ui_.tick, "勾选所选", K::Button, {64, 472, 64, 28}, "勾选"},
                          {&ui_.untick, "取消勾选", K::Button, {132, 472, 72, 28}, "不勾选"},
                          {&ui_.category, "类别框", K::EditableList, {216, 474, 120, 24}, "", "所选行的收支类别"},
                          {&ui_.setCategory, "设置类别", K::Button, {340, 472, 96, 28}, "设为此类别"},
                          {&ui_.show, "筛选标签", K::Label, {448, 474, 40, 24}, "显示："},
                          {&ui_.filter, "筛选框", K::List, {488, 474, 96, 24}, "", "显示哪些行"},
                          {&ui_.changeMapping, "更改列设置", K::Button, {592, 472, 100, 28}, "更改列设置"},
                          {&ui_.skipped, "跳过行", K::Label, {448, 440, 344, 24}},
                      });
    ui_.filter->addItems(StatementImportFilter::names());
    ui_.changeMapping->setToolTip(QStringLiteral("重新设置当前行所在文件的各列是什么，并按新的设置重新读取"));
    ui_.pick->setIcon(Icons::glyph(QStringLiteral("入"), QColor(0, 128, 128)));
    ui_.pick->setAutoDefault(false);
    for (QPushButton* b : {ui_.tick, ui_.untick, ui_.setCategory, ui_.changeMapping})
        b->setAutoDefault(false);
    ui_.category->setMinimumWidth(120);
    ui_.category->addItems(OptionLists::read(ctx_.dataDir, OptionLists::List::Category));
    // With no item chosen, the box's text stays empty until the user picks or types a category.
    ui_.category->setCurrentIndex(-1);
    ui_.skipped->setTextFormat(Qt::PlainText);
    ui_.detail->setTextFormat(Qt::PlainText);
    ui_.detail->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layOut();

    // The worker thread only writes into Progress; this timer reads it on the GUI thread every 100
    // ms to update the label.
    progressTimer_ = new QTimer(this);
    progressTimer_->setInterval(100);
    connect(progressTimer_, &QTimer::timeout, this, &StatementImportWindow::showProgress);
    connect(ui_.pick, &QPushButton::clicked, this, &StatementImportWindow::pickFiles);
    connect(ui_.tick, &QPushButton::clicked, this, [this] { tickSelected(true); });
    connect(ui_.untick, &QPushButton::clicked, this, [this] { tickSelected(false); });
    connect(ui_.setCategory, &QPushButton::clicked, this, &StatementImportWindow::setSelectedCategory);
    connect(ui_.changeMapping, &QPushButton::clicked, this, &StatementImportWindow::changeMapping);
    connect(ui_.filter, &QComboBox::currentIndexChanged, this, &StatementImportWindow::applyFilter);
    connect(model_, &StatementImportModel::fieldEdited, this, &StatementImportWindow::remember);
    connect(model_, &StatementImportModel::tickRefused, this, &StatementImportWindow::refuseTick);
    // While a read is running, the progress label shows the read's progress, and a summary would
    // overwrite it.
    connect(model_, &StatementImportModel::tickedCountChanged, this, [this] {
        if (!isLoading())
            showSummary();
    });
    connect(model_, &QAbstractItemModel::modelReset, this, [this] {
        if (!isLoading())
            showSummary();
    });
    connect(model_, &QAbstractItemModel::dataChanged, this, [this](const QModelIndex& first, const QModelIndex& last) {
        // Ticking a hundred thousand rows changes them one by one; only the current one is shown.
        const int current = filter_->mapToSource(grid()->currentIndex()).row();
        if (current >= first.row() && current <= last.row())
            showCurrent();
    });
    connect(grid()->selectionModel(), &QItemSelectionModel::currentChanged, this, &StatementImportWindow::showCurrent);
    connect(filter_, &QAbstractItemModel::modelReset, this, &StatementImportWindow::showCurrent);

    startGrid();
    showSummary();
    // The remembered size, or the design size, is kept within the screen's free area and never
    // below MinimumSize. For example, 1600x1000 on a screen offering 1366x728 becomes 1366x728.
    const QSize remembered = memory_.windowSize();
    QSize size = remembered.isValid() ? remembered : DesignSize;
    if (const QScreen* screen = this->screen())
        size = size.boundedTo(screen->availableGeometry().size());
    resize(size.expandedTo(MinimumSize));
}

// The grid takes what the window gives beyond what its controls need.
void StatementImportWindow::layOut()
{
    for (QLabel* label : {ui_.progress, ui_.skipped, ui_.detail}) {
        // Long texts are cut off (their whole is in the tool tip), never widen the window.
        label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        label->setMinimumWidth(80);
    }
    auto* top = new QHBoxLayout;
    top->addWidget(ui_.pick);
    top->addWidget(ui_.progress, 1);
    top->addWidget(linkLabel());

    auto* rows = new QHBoxLayout;
    rows->addWidget(ui_.selection);
    rows->addWidget(ui_.tick);
    rows->addWidget(ui_.untick);
    rows->addWidget(ui_.category);
    rows->addWidget(ui_.setCategory);
    rows->addSpacing(16);
    rows->addWidget(ui_.show);
    rows->addWidget(ui_.filter);
    rows->addSpacing(16);
    rows->addWidget(ui_.changeMapping);
    rows->addStretch(1);

    auto* bottom = new QHBoxLayout;
    bottom->addWidget(toolBar());
    bottom->addWidget(ui_.skipped, 1);
    bottom->addWidget(saveButton());
    saveButton()->setMinimumSize(136, 48);

    // The window itself takes this layout, and the grid gets the only vertical stretch.
    auto* all = new QVBoxLayout(this);
    all->setContentsMargins(8, 6, 8, 6);
    all->setSpacing(6);
    all->addLayout(top);
    all->addWidget(grid(), 1);
    all->addWidget(ui_.detail);
    all->addLayout(rows);
    all->addLayout(bottom);

    setTabOrder(ui_.pick, grid());
    setTabOrder(grid(), ui_.tick);
    setTabOrder(ui_.tick, ui_.untick);
    setTabOrder(ui_.untick, ui_.category);
    setTabOrder(ui_.category, ui_.setCategory);
    setTabOrder(ui_.setCategory, ui_.filter);
    setTabOrder(ui_.filter, ui_.changeMapping);
    setTabOrder(ui_.changeMapping, saveButton());
}

StatementImportWindow::~StatementImportWindow()
{
    // The job keeps its own shared_ptr to the Progress, so the flag stays valid after the window
    // is gone; the read callbacks see it and stop.
    if (progress_)
        progress_->cancelled = true;
}

void StatementImportWindow::pickFiles()
{
    const QStringList paths = ctx_.prompter.openFileNames(
        QStringLiteral("选择要导入的账单文件"),
        QStringLiteral(
            "账单文件 (*.csv *.xls *.xlsx);;CSV表格 (*.csv);;XLS表格 (*.xls);;XLSX表格 (*.xlsx);;所有文件 (*)"));
    // Choosing no file leaves the current preview untouched.
    if (paths.isEmpty())
        return;
    // Changes made in the preview go only when the user agrees; the rows themselves can be read again.
    if (!isLoading() && !mayDropEdits(QStringLiteral("选择新的账单后，")))
        return;
    load(paths);
}

bool StatementImportWindow::mayDropEdits(const QString& when)
{
    // A cell still open in its editor is committed first, so its change counts as an edit.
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

void StatementImportWindow::done(int result)
{
    // For a maximized or full-screen window the normal size is remembered instead, so reopening
    // does not start at screen size.
    const QSize size = isMaximized() || isFullScreen() ? normalGeometry().size() : this->size();
    if (size.isValid() && size != memory_.windowSize()) {
        memory_.setWindowSize(size);
        // A size not kept is no reason to hold the user up with a message.
        if (memory_.write(ctx_.dataDir))
            memoryDirty_ = false;
    }
    EntryGridWindow::done(result);
}

void StatementImportWindow::startProgress(const QStringList& names)
{
    // Any earlier job is told to stop, and the new Progress is a separate object, so that job's
    // writes never show in the label.
    if (progress_)
        progress_->cancelled = true;
    auto progress = std::make_shared<Progress>();
    progress->names = names;
    progress_ = progress;
    loading_ = 1;
    showProgress();
    progressTimer_->start();
}

void StatementImportWindow::load(const QStringList& paths)
{
    // Mapping dialogs left over from an earlier pick are closed, and their queue is dropped along
    // with the shown rows and sources.
    for (ImportMappingDialog* d : findChildren<ImportMappingDialog*>())
        d->deleteLater();
    waitingForMapping_.clear();
    grid()->cancelEditing();
    model_->reset(0);
    sources_.clear();

    QStringList names;
    for (const QString& path : paths)
        names << QFileInfo(path).fileName();
    startProgress(names);
    // The job captures copies and a database pointer only, so nothing in the window is touched
    // from the worker thread.
    std::shared_ptr<Progress> progress = progress_;
    Database* db = &ctx_.readDb;
    const qint64 bookId = ctx_.book.id;
    const QString dataDir = ctx_.dataDir;
    load_.run(
        ctx_.background, this,
        [db, bookId, dataDir, paths, progress] {
            auto out = std::make_shared<std::vector<Loaded>>();
            const Lists lists = readLists(dataDir);
            const ImportMemory memory = ImportMemory::read(dataDir);
            // Cancelling stops before the next file, and files not reached are left out of the
            // result.
            for (int i = 0; i < paths.size() && !progress->cancelled; ++i) {
                progress->file = i;
                progress->percent = 0;
                // A row count of -1 tells showProgress the file is still being read; a real count
                // switches the text to the checking stage.
                progress->rows = -1;
                StatementFile::Result read =
                    StatementFile::read(paths[i], StatementFile::Encoding::Auto, [progress](qint64 done, qint64 total) {
                        // Integer percent of the file read, for example 3 of 4 units gives 75; an
                        // unknown total gives 0. Returning false asks the reader to stop once the
                        // read is cancelled.
                        progress->percent = total > 0 ? int(done * 100 / total) : 0;
                        return !progress->cancelled.load();
                    });
                Loaded file{paths[i], {}, {}};
                // An unreadable file is kept with its error, so loaded can report it.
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
    // With several files a position prefix is added; for example, index 1 of 3 shows 2/3.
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
    // Handles both a first load and a single mapped file; previews are appended after any already
    // shown.
    loading_ = 0;
    progressTimer_->stop();
    QStringList errors;
    std::vector<Preview> previews;
    for (Loaded& f : files) {
        if (!f.result.error.isEmpty()) {
            errors << f.result.error;
        } else if (f.result.needsMapping) {
            waitingForMapping_.push_back(std::move(f));
        } else if (f.result.preview) {
            sources_.push_back(
                {f.path, f.encoding, f.result.preview->layout ? std::nullopt : std::optional(f.result.mapping)});
            previews.push_back(std::move(*f.result.preview));
        }
    }
    model_->addPreviews(std::move(previews));
    fitColumns();
    showSummary();
    grid()->setCurrentIndex(gridIndex(0, StatementImportModel::gridColumn(Category)));
    if (!errors.isEmpty())
        ctx_.prompter.warn(Titles::Warning, errors.join(QLatin1Char('\n')));
    // Any errors are reported first, then the next queued table is offered for mapping.
    askNextMapping();
}

// Each column as wide as its texts, judged by the first rows: measuring a hundred thousand would take seconds.
void StatementImportWindow::fitColumns()
{
    constexpr int Measured = 300;
    constexpr int Widest = 360;
    QHeaderView* header = grid()->horizontalHeader();
    // Contents are measured over the first 300 rows only.
    header->setResizeContentsPrecision(Measured);
    for (int column = 0; column < StatementImportModel::ColumnCount - 1; ++column) {
        grid()->resizeColumnToContents(column);
        // Each width is held between the column's minimum from ColumnWidths and 360. For example,
        // a measured 90 becomes 140 for column 1, and 500 becomes 360. The last column is left as
        // it is.
        header->resizeSection(column, std::clamp(header->sectionSize(column), ColumnWidths.value(column), Widest));
    }
}

// Tables that are no known statement are mapped one after another, each previewed once it is.
void StatementImportWindow::askNextMapping()
{
    if (waitingForMapping_.empty())
        return;
    const Loaded& file = waitingForMapping_.front();
    // Only the front of the queue gets a dialog; each later table waits for it to close.
    auto* dialog = new ImportMappingDialog(ctx_.prompter, *file.table, file.result.mapping, this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    const QString path = file.path;
    connect(dialog, &ImportMappingDialog::encodingChanged, this,
            [this, dialog, path](StatementFile::Encoding encoding) { rereadForMapping(dialog, path, encoding); });
    // Accepting remembers the mapping under the dialog's title row and writes it at once. The
    // entry leaves the queue before mapped runs, and mapped ends in loaded, which calls
    // askNextMapping for the next table.
    connect(dialog, &QDialog::accepted, this, [this, dialog] {
        const ImportMapping mapping = dialog->mapping();
        memory_.setMapping(dialog->titleRow(), mapping);
        memoryDirty_ = true;
        writeMemory();
        Loaded chosen = std::move(waitingForMapping_.front());
        chosen.encoding = dialog->encoding();
        waitingForMapping_.erase(waitingForMapping_.begin());
        mapped(chosen, mapping);
    });
    // A refused table is dropped without a preview, and the next one is asked about.
    connect(dialog, &QDialog::rejected, this, [this] {
        waitingForMapping_.erase(waitingForMapping_.begin());
        askNextMapping();
    });
    dialog->open();
}

void StatementImportWindow::rereadForMapping(ImportMappingDialog* dialog, const QString& path,
                                             StatementFile::Encoding encoding)
{
    // The dialog is disabled until the reread in the new encoding arrives.
    dialog->setEnabled(false);
    runInBackground(
        ctx_.background, dialog, [path, encoding] { return StatementFile::read(path, encoding); },
        [this, dialog, path](const StatementFile::Result& read) {
            dialog->setEnabled(true);
            if (!read.table) {
                ctx_.prompter.warn(Titles::Warning, read.error);
                return;
            }
            // The queued table is replaced only if the queue front is still this file, so the
            // later preview uses the text read in the chosen encoding.
            if (!waitingForMapping_.empty() && waitingForMapping_.front().path == path)
                waitingForMapping_.front().table = std::make_shared<StatementFile::Table>(*read.table);
            dialog->setTable(*read.table);
        },
        AtExit::Drop);
}

void StatementImportWindow::mapped(const Loaded& file, const ImportMapping& mapping)
{
    startProgress({file.table->fileName});
    // The table is already in memory, so the row count is known and the label starts at the
    // checking stage.
    progress_->rows = int(file.table->rows.size());
    showProgress();
    Database* db = &ctx_.readDb;
    const qint64 bookId = ctx_.book.id;
    const QString dataDir = ctx_.dataDir;
    load_.run(
        ctx_.background, this,
        [db, bookId, dataDir, table = file.table, path = file.path, encoding = file.encoding, mapping] {
            auto out = std::make_shared<std::vector<Loaded>>();
            Loaded one{path,
                       StatementImport::preview(*table, *db, bookId, readLists(dataDir), ImportMemory::read(dataDir),
                                                &mapping),
                       {},
                       encoding};
            out->push_back(std::move(one));
            return out;
        },
        [this](const std::shared_ptr<std::vector<Loaded>>& files) { loaded(std::move(*files)); });
}

int StatementImportWindow::currentFile() const
{
    const QModelIndex current = grid()->currentIndex();
    // Falls back to file 0 when no cell is current.
    if (!current.isValid() || model_->fileCount() == 0)
        return 0;
    return model_->fileOf(filter_->mapToSource(current).row());
}

void StatementImportWindow::changeMapping()
{
    grid()->finishEditing();
    if (isLoading()) {
        ctx_.prompter.warn(Titles::Warning, QStringLiteral("正在读取账单，请等读取完成后再更改列设置！"));
        return;
    }
    if (model_->fileCount() == 0) {
        ctx_.prompter.warn(Titles::Warning, QStringLiteral("请先选择要导入的账单文件！"));
        return;
    }
    // The rows themselves are not kept twice: the file is read again for its first rows.
    const int index = currentFile();
    const Source source = sources_[size_t(index)];
    startProgress({QFileInfo(source.path).fileName()});
    std::shared_ptr<Progress> progress = progress_;
    load_.run(
        ctx_.background, this,
        [source, progress] {
            return std::make_shared<StatementFile::Result>(
                StatementFile::read(source.path, source.encoding, [progress](qint64 done, qint64 total) {
                    progress->percent = total > 0 ? int(done * 100 / total) : 0;
                    return !progress->cancelled.load();
                }));
        },
        [this, index](const std::shared_ptr<StatementFile::Result>& read) {
            // This result does not pass through loaded, so the loading state is ended here.
            loading_ = 0;
            progressTimer_->stop();
            showSummary();
            if (!read->table) {
                ctx_.prompter.warn(Titles::Warning, read->error);
                return;
            }
            askMapping(index, *read->table);
        });
}

void StatementImportWindow::askMapping(int fileIndex, const StatementFile::Table& table)
{
    const Source& source = sources_[size_t(fileIndex)];
    // A known statement's columns as a generic table's would be guessed: the user changes what is wrong.
    const ImportMapping start = source.mapping ? *source.mapping : StatementImport::guessMapping(table);
    auto* dialog = new ImportMappingDialog(ctx_.prompter, table, start, this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    const QString path = source.path;
    // Only a generic table's mapping is remembered by title row for later files.
    const bool generic = !model_->file(fileIndex).layout;
    connect(dialog, &ImportMappingDialog::encodingChanged, this,
            [this, dialog, path](StatementFile::Encoding encoding) { rereadForMapping(dialog, path, encoding); });
    connect(dialog, &QDialog::accepted, this, [this, dialog, fileIndex, path, generic] {
        const ImportMapping mapping = dialog->mapping();
        if (generic) {
            memory_.setMapping(dialog->titleRow(), mapping);
            memoryDirty_ = true;
            writeMemory();
        }
        // The preview's edits to this file are lost only if the user agrees; refusing keeps the
        // shown rows.
        if (model_->edited(fileIndex) &&
            !ctx_.prompter.ask(Titles::Warning,
                               QStringLiteral("按新的列设置重新读取“%1”后，在预览中对它改过的内容将不会保留，"
                                              "这些记录还没有导入。确定吗？")
                                   .arg(model_->file(fileIndex).name)))
            return;
        remapped(fileIndex, Loaded{path, {}, {}, dialog->encoding()}, mapping);
    });
    dialog->open();
}

// Rereads the one file in the dialog's encoding and previews it with the new mapping, then swaps
// its rows in place of the old ones.
void StatementImportWindow::remapped(int fileIndex, Loaded file, const ImportMapping& mapping)
{
    grid()->cancelEditing();
    startProgress({model_->file(fileIndex).name});
    std::shared_ptr<Progress> progress = progress_;
    Database* db = &ctx_.readDb;
    const qint64 bookId = ctx_.book.id;
    const QString dataDir = ctx_.dataDir;
    load_.run(
        ctx_.background, this,
        [db, bookId, dataDir, file, mapping, progress] {
            auto out = std::make_shared<Loaded>(file);
            const StatementFile::Result read = StatementFile::read(file.path, file.encoding);
            if (!read.table) {
                out->result.error = read.error;
                return out;
            }
            progress->rows = int(read.table->rows.size());
            out->result = StatementImport::preview(*read.table, *db, bookId, readLists(dataDir),
                                                   ImportMemory::read(dataDir), &mapping);
            return out;
        },
        [this, fileIndex, mapping](const std::shared_ptr<Loaded>& read) {
            loading_ = 0;
            progressTimer_->stop();
            if (!read->result.preview) {
                showSummary();
                ctx_.prompter.warn(Titles::Warning, read->result.error);
                return;
            }
            // The mapping is now recorded even for a known statement, so the next change starts
            // from it.
            sources_[size_t(fileIndex)] = {read->path, read->encoding, mapping};
            model_->replaceFile(fileIndex, std::move(*read->result.preview));
            fitColumns();
            showSummary();
            // The first row of the file is the sum of the row counts of the files before it. For
            // example, with files of 120 and 80 rows, file 1 starts at row 120.
            int first = 0;
            for (int f = 0; f < fileIndex; ++f)
                first += model_->file(f).rowCount;
            if (first < model_->rowCount())
                grid()->setCurrentIndex(gridIndex(first, StatementImportModel::gridColumn(Category)));
        });
}

void StatementImportWindow::applyFilter()
{
    grid()->finishEditing();
    // An empty box reports -1; this clamps it to the first entry.
    filter_->setShow(StatementImportFilter::Show(std::max(0, ui_.filter->currentIndex())));
    showSummary();
}

// The whole of the current row's note, which its cell cuts off, with where the row came from and its status.
void StatementImportWindow::showCurrent()
{
    const QModelIndex current = filter_->mapToSource(grid()->currentIndex());
    if (!current.isValid()) {
        ui_.detail->clear();
        ui_.detail->setToolTip({});
        return;
    }
    const int r = current.row();
    const QString status = model_->cell(r, StatementImportModel::Status);
    // Row numbers are shown one-based: model row 2 is shown as row 3.
    QString text = QStringLiteral("第%1行：来自“%2”第%3行")
                       .arg(r + 1)
                       .arg(model_->file(model_->fileOf(r)).name)
                       .arg(model_->row(r).line);
    if (!status.isEmpty())
        text += QStringLiteral("，") + status;
    const QString note = model_->cell(r, StatementImportModel::gridColumn(Note));
    if (!note.isEmpty())
        text += QStringLiteral("　备注：") + note;
    ui_.detail->setText(text);
    ui_.detail->setToolTip(text);
}

void StatementImportWindow::refuseTick(const QList<int>& rows)
{
    ctx_.prompter.warn(
        Titles::Warning,
        QStringLiteral("第%1行不计收支（如转账、充值），请先把金额填到“收入”或“支出”列，再勾选。")
                .arg(rows.front() + 1) +
            (rows.size() > 1 ? QStringLiteral("所选行中这样的行共有 %1 行，没有勾选。").arg(rows.size()) : QString()));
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
            // A statedCount of -1 means the statement stated no total, and then no comparison is
            // shown.
            if (file.statedCount >= 0)
                stated = QStringLiteral("账单写明共%1笔，读到%2笔").arg(file.statedCount).arg(file.rowCount);
            kinds << QStringLiteral("%1（%2）").arg(file.name, sourceName(file.layout)) +
                         (stated.isEmpty() ? QString() : QStringLiteral("：") + stated);
            // Rows the user deleted from a statement leave it saying more than it holds: worth a word, not a refusal.
            if (file.statedCount >= 0 && file.statedCount != file.rowCount)
                counts << (model_->fileCount() > 1 ? QStringLiteral("“%1”").arg(file.name) : QString()) + stated;
        }
        // One file is named with what it was read as; several are listed in the tool tip.
        QString text = model_->fileCount() == 1
                           ? QStringLiteral("%1（%2）：").arg(model_->file(0).name, sourceName(model_->file(0).layout))
                           : QStringLiteral("%1 个文件：").arg(model_->fileCount());
        text += QStringLiteral("共 %1 笔交易，已勾选 %2 笔").arg(model_->rowCount()).arg(model_->tickedCount());
        // The number of rows shown is added only while the filter hides some rows.
        if (filter_->show() != StatementImportFilter::Show::All)
            text += QStringLiteral("，显示 %1 笔").arg(filter_->rowCount());
        if (!counts.isEmpty())
            text += QStringLiteral("（") + counts.join(QStringLiteral("；")) + QStringLiteral("）");
        ui_.progress->setText(text);
        ui_.progress->setToolTip(kinds.join(QLatin1Char('\n')));
    }
    QStringList lines;
    int count = 0;
    for (int f = 0; f < model_->fileCount(); ++f) {
        for (const Skipped& s : model_->file(f).skipped) {
            // The tool tip lists at most 200 skipped lines, then a line with the total.
            if (++count <= SkippedListed)
                lines << QStringLiteral("%1 第%2行：%3").arg(model_->file(f).name).arg(s.line).arg(s.reason);
        }
    }
    if (count > SkippedListed)
        lines << QStringLiteral("……共 %1 行").arg(count);
    QStringList shortList;
    // The label names at most the first 8 skipped line numbers across all files, and adds a
    // trailing word when there are more. For example, 12 skipped lines name the first 8.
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
        for (int shown = range.top(); shown <= range.bottom(); ++shown) {
            // The grid's rows through the filter; the model's are what changes.
            const int r = filter_->mapToSource(filter_->index(shown, 0)).row();
            // A selection spanning several columns repeats its rows, so the set keeps each model
            // row once.
            if (!seen.contains(r)) {
                seen.insert(r);
                rows << r;
            }
        }
    }
    // Rows are returned in ascending model order, whatever order they were selected in.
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
    // An empty box sets an empty category on every selected row.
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
    // Choices are keyed by the file's layout, so each kind of statement keeps its own.
    const QString name = memoryKey(model_->file(model_->fileOf(row)).layout);
    const StatementImport::Row& r = model_->row(row);
    switch (field) {
    case Category:
        // A category is left alone only when both the statement-category memory and the
        // counterparty memory already give this value.
        if (memory_.categoryForStatementCategory(name, r.statementCategory) == value &&
            memory_.categoryForCounterparty(r.counterparty) == value)
            return;
        rememberCategory(memory_, name, r, value);
        break;
    case Account:
        // An account is remembered against the row's payment method, so a row without one has
        // nothing to key it by.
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
    // The flag is cleared before writing, so a failed write is not retried until the next change.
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
        // If the failing row is hidden by the filter, the filter box falls back to its first entry
        // before the cell is pointed at.
        if (!gridIndex(checked.gridRow, 0).isValid())
            ui_.filter->setCurrentIndex(0);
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
    const QDate today = ctx_.clock.today();
    // Stores on the account database in the background. Budget changes are gathered only after a
    // successful store, from each row's time, category and expense; an expense that cannot be
    // parsed counts as 0.
    storeInBackground(
        [db, bookId, batches, today] {
            const Stored stored = store(*db, bookId, batches);
            std::vector<Budgets::Change> changes;
            if (stored.ok) {
                for (const FileBatch& file : batches) {
                    for (const QStringList& cells : file.rows)
                        changes.push_back({cells.value(Time).trimmed(), cells.value(Category).trimmed(),
                                           Money::parse(cells.value(Expense)).value_or(0)});
                }
            }
            return std::pair{stored,
                             stored.ok ? Budgets::noticesAfterSave(*db, bookId, today, changes) : QStringList()};
        },
        [this, batches](const std::pair<Stored, QStringList>& result) {
            stored(result.first, batches, result.second);
        });
}

void StatementImportWindow::stored(const Stored& result, const QList<FileBatch>& batches,
                                   const QStringList& budgetNotices)
{
    // On failure no record was stored, so the rows stay ticked and can be imported again.
    if (!result.ok) {
        ctx_.prompter.warn(Titles::Warning, QStringLiteral("导入失败，没有导入任何记录：") + result.error);
        return;
    }
    for (const QString& content : result.logContents)
        ctx_.writeLog(LogItem, content);
    // Only after a successful store are the rows unticked and marked imported, which also stops
    // closing from warning about them.
    model_->markImported(batches);
    emit recordsImported(budgetNotices);
    ctx_.prompter.inform(
        Titles::Success,
        Budgets::withNotices(budgetNotices, QStringLiteral("已成功导入 %1 笔记录！").arg(result.count)));
}
