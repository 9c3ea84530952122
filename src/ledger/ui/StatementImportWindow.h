#pragma once

#include "common/ui/Background.h"
#include "common/ui/EntryGridWindow.h"
#include "formats/StatementFile.h"
#include "ledger/ImportMemory.h"
#include "ledger/StatementImport.h"

#include <QSize>
#include <QStringList>

#include <atomic>
#include <memory>
#include <optional>
#include <vector>

class AppContext;
class ImportMappingDialog;
class QComboBox;
class QLabel;
class QPushButton;
class QTimer;
class StatementImportFilter;
class StatementImportModel;

// 导入账单: reads statement files in the background, shows every transaction in a preview the user corrects
// and ticks, and stores the ticked rows in one transaction with one log entry per file. Unlike the add-records
// window it is sized by the user, as a statement's rows want room, and opens at the size it had last.
class StatementImportWindow : public EntryGridWindow {
    Q_OBJECT
public:
    // The main window's size, which the preview opens at the first time.
    static constexpr QSize DesignSize{1020, 700};
    static constexpr QSize MinimumSize{760, 480};

    StatementImportWindow(AppContext& ctx, QWidget* parent = nullptr);
    ~StatementImportWindow() override;

    StatementImportModel* previewModel() const { return model_; }
    bool isLoading() const { return loading_ > 0; }
    // Reads the files and shows them in place of what the preview holds; a read still running is cancelled.
    void load(const QStringList& paths);
    // Esc and the close button: the preview goes, asking first only where the user changed its cells.
    void reject() override;
    void done(int result) override;
    // The file of the grid's current row (the first file where there is none): its index among the files.
    int currentFile() const;

public slots:
    // Asks for one or more files and loads them.
    void pickFiles();
    // The selected rows' tick, and their category.
    void tickSelected(bool ticked);
    void setSelectedCategory();
    // 更改列设置: the current file's columns as the user says, read again with them.
    void changeMapping();

signals:
    // Records were stored: the main window lists again as the book's settings say.
    void recordsImported(const QStringList& budgetNotices);

protected:
    int gridRows() const override { return 0; }
    void saveEntries() override;

private:
    // Asks before changes made in the preview are thrown away; true where there are none.
    bool mayDropEdits(const QString& when);
    // What a worker reports while it reads, for the window to show.
    struct Progress {
        std::atomic<bool> cancelled{false};
        std::atomic<int> file{0};
        std::atomic<int> percent{0};
        std::atomic<int> rows{-1};
        QStringList names;
    };
    // One file as the worker leaves it: its preview, or the table waiting for a mapping, or why it was refused.
    struct Loaded {
        QString path;
        StatementImport::PreviewResult result;
        std::shared_ptr<StatementFile::Table> table;  // kept for the mapping
        StatementFile::Encoding encoding = StatementFile::Encoding::Auto;
    };
    // What reading a file shown in the preview again takes: the rows it gave are too many to keep twice.
    struct Source {
        QString path;
        StatementFile::Encoding encoding = StatementFile::Encoding::Auto;
        std::optional<ImportMapping> mapping;  // a generic table's
    };

    void showProgress();
    void loaded(std::vector<Loaded> files);
    void askNextMapping();
    void mapped(const Loaded& file, const ImportMapping& mapping);
    void rereadForMapping(ImportMappingDialog* dialog, const QString& path, StatementFile::Encoding encoding);
    void startProgress(const QStringList& names);
    void askMapping(int fileIndex, const StatementFile::Table& table);
    void remapped(int fileIndex, Loaded file, const ImportMapping& mapping);
    void layOut();
    void fitColumns();
    void showCurrent();
    void applyFilter();
    void refuseTick(const QList<int>& rows);
    void showSummary();
    void remember(int row, int field, const QString& text);
    void writeMemory();
    QList<int> selectedRows() const;
    void stored(const StatementImport::Stored& result, const QList<StatementImport::FileBatch>& batches,
                const QStringList& budgetNotices);

    struct Ui {
        QPushButton* pick;
        QLabel* progress;
        QLabel* selection;
        QPushButton* tick;
        QPushButton* untick;
        QComboBox* category;
        QPushButton* setCategory;
        QLabel* skipped;
        QLabel* show;
        QComboBox* filter;
        QPushButton* changeMapping;
        QLabel* detail;
    } ui_{};
    StatementImportModel* model_;
    StatementImportFilter* filter_;
    std::vector<Source> sources_;  // one for each file of the model
    QTimer* progressTimer_;
    std::shared_ptr<Progress> progress_;
    LatestLoad load_;
    int loading_ = 0;
    std::vector<Loaded> waitingForMapping_;
    ImportMemory memory_;
    bool memoryDirty_ = false;
};
