#pragma once

#include "common/GridBatch.h"
#include "common/OptionLists.h"
#include "common/ui/Background.h"

#include <QDialog>
#include <QList>
#include <QModelIndex>
#include <QRect>
#include <QString>

#include <optional>

class AppContext;
class EntryGridDelegate;
class QAbstractItemModel;
class EntryGridModel;
class EntryGridView;
class QCheckBox;
class QLabel;
class QPushButton;
class QToolBar;

// The frame of a window that takes a batch of rows in an entry grid and stores them together: the link at the
// top right, the grid, the toolbar (计算器, an editor for each option list the grid offers, 清空表格), the 连续
// check box and the save button, all at the same pixels in every such window (one the user sizes lays them out
// itself); and the rules they share: the window stays while a save runs, and typed rows go only when the user
// agrees.
//
// A window places its own controls above the grid first (the table order is the tab order), then calls
// placeFrame, and stores its batch in saveEntries.
class EntryGridWindow : public QDialog {
    Q_OBJECT
public:
    // A grid column whose drop-down offers an option list; the toolbar has an editor for each such list.
    struct ListColumn {
        int column;
        OptionLists::List list;
    };

    // What differs between the windows the frame serves.
    struct Frame {
        QString link;                   // caption of the link to the program's site, at the top right
        const char* gridAccessible;     // UTF-8
        QList<int> columnWidths;        // the last column takes the rest
        QList<ListColumn> listColumns;  // also the toolbar's editors, in this order
        QRect toolBar;                  // as wide as its entries
        bool gridTools = true;          // 计算器 and 清空表格 in the toolbar, for a grid the user types into
        const char* continuousName;     // objectName of the 连续 check box
        const char* continuousText;     // its caption
        const char* continuousAccessible;
        const char* saveName;  // objectName of the save button
        const char* saveText;
    };

    static constexpr int Width = 800;
    static constexpr int Height = 500;

    explicit EntryGridWindow(AppContext& ctx, QWidget* parent = nullptr);

    EntryGridView* grid() const { return ui_.grid; }
    bool isSaving() const { return saving_; }

public slots:
    // Checks and stores the batch, unless a save is running; the open editor's text counts.
    void save();
    void clearGrid();
    void startCalculator();
    void editList(OptionLists::List list);
    void reject() override;

protected:
    void closeEvent(QCloseEvent* event) override;

    // Builds the frame's controls after the window's own, and shows model in the grid, or shown where the grid
    // shows it through a filter.
    void placeFrame(const Frame& frame, EntryGridModel* model, QAbstractItemModel* shown = nullptr);
    EntryGridDelegate* gridDelegate() const { return delegate_; }
    // For a window that lays the frame out itself.
    QLabel* linkLabel() const { return ui_.link; }
    QToolBar* toolBar() const { return ui_.toolBar; }
    QPushButton* saveButton() const { return ui_.save; }
    // The grid's index of a row of the model, which the grid may show through a filter; invalid where the
    // filter hides it.
    QModelIndex gridIndex(int row, int column) const;

    // How many empty rows a fresh grid offers.
    virtual int gridRows() const = 0;
    // Stores the batch; the grid's editor is closed by then.
    virtual void saveEntries() = 0;

    // An empty grid of gridRows() rows with the lists read again, the first cell current.
    void startGrid();

    // The rows that hold an entry, their amounts checked against columns; on a bad cell, or without any entry
    // (emptyMessage), a warning and nothing.
    std::optional<GridBatch::Result> checkedBatch(const QList<GridBatch::Column>& columns, const QString& emptyMessage);
    // Warns about the cell at row and column and leaves it current in the grid with the keyboard's focus, so that
    // the user's next keys mend it.
    void warnAtCell(int row, int column, const QString& message);

    // Runs the store on a worker and hands its result to done; the save button is off, and the window stays,
    // until then.
    template <typename Work, typename Done>
    void storeInBackground(Work work, Done done)
    {
        setSaving(true);
        runInBackground(background(), this, std::move(work), [this, done = std::move(done)](auto&&... result) mutable {
            setSaving(false);
            done(std::forward<decltype(result)>(result)...);
        });
    }

    // After a stored batch: with 连续 ticked, straight on to an empty grid; otherwise question asks whether to go
    // on with one.
    enum class Next { Continuous, Again, Close };
    Next nextBatch(const QString& question);

    AppContext& ctx_;

private:
    BackgroundWork& background() const;
    void setSaving(bool saving);
    void addToolBarEntries(const QList<ListColumn>& listColumns, bool gridTools);
    void readOptionLists();

    struct Ui {
        QLabel* link;
        EntryGridView* grid;
        QToolBar* toolBar;
        QCheckBox* continuous;
        QPushButton* save;
    } ui_{};
    EntryGridModel* model_ = nullptr;
    EntryGridDelegate* delegate_ = nullptr;
    QList<ListColumn> listColumns_;
    bool saving_ = false;
};
