#pragma once

#include "common/ui/PrintLayout.h"
#include "formats/TableExport.h"
#include "ledger/PrintPageSettings.h"

#include <QDialog>

#include <functional>
#include <memory>
#include <optional>

class AppContext;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPrinter;
class QPushButton;
class QRadioButton;
class QTimer;

// "自由打印": prints the listed rows as a ruled table with the chosen columns, title, paper and layout, through
// a print preview from which the printout (or a PDF file) is made. Shows print.ini's settings when it opens and
// writes them back on 打印预览 only when 保存配置 is ticked.
class FreePrintDialog : public QDialog {
    Q_OBJECT
public:
    // table: the list as it shows, one column per visible list column.
    FreePrintDialog(AppContext& ctx, ExportTable table, QWidget* parent = nullptr);
    ~FreePrintDialog() override;

    // Shows the preview of printer and calls paint for the printout. The default opens PrintPreview modally,
    // which draws only the page it shows; tests put in one that never waits.
    using PreviewRunner = std::function<void(QPrinter& printer, const std::function<void(QPrinter*)>& paint)>;
    void setPreviewRunner(PreviewRunner runner) { runner_ = std::move(runner); }

    // The printer the preview starts from: the settings' paper and orientation, the title as document name
    // (the print dialog's "Print to File (PDF)" proposes a file named after it).
    static std::unique_ptr<QPrinter> makePrinter(const PrintPageSettings& settings);

    // The settings as the controls show them; nullopt, after telling the user, when a box holds bad input.
    std::optional<PrintPageSettings> settingsFromControls();
    // What 打印预览 prints with the given settings: the checked columns in list order.
    PrintLayout::Job job(const PrintPageSettings& settings) const;

public slots:
    // 打印预览: checks the input, shows 标签7 and leaves the rest to 时钟2 so the label is painted first.
    void startPreview();
    // 时钟2: stores the settings when asked to, then shows the preview.
    void makePreview();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showSettings(const PrintPageSettings& settings);
    void chooseTitleFont();
    void checkAll(bool checked);

    AppContext& ctx_;
    ExportTable table_;
    PreviewRunner runner_;
    PrintPageSettings pending_;

    struct Ui {
        QGroupBox* columnsGroup;
        QListWidget* columns;
        QCheckBox* all;
        QLabel* titleLabel;
        QLineEdit* title;
        QLabel* fontLabel;
        QLineEdit* font;
        QPushButton* chooseFont;
        QLabel* paperLabel;
        QComboBox* paper;
        QLabel* orientationLabel;
        QComboBox* orientation;
        QLabel* rowsLabel;
        QLineEdit* rows;
        QGroupBox* linesGroup;
        QRadioButton* lines[4];
        QLabel* pictures[4];
        QLabel* fontSizeLabel;
        QLineEdit* fontSize;
        QLabel* fontSizeNote;
        QLabel* rowHeightLabel;
        QLineEdit* rowHeight;
        QCheckBox* save;
        QPushButton* preview;
        QPushButton* cancel;
        QLabel* busy;
    } ui_{};
    QTimer* timer_ = nullptr;
};

namespace FreePrintTexts {
inline const QString Caption = QStringLiteral("自由打印");
inline const QString PreviewCaption = QStringLiteral("打印预览");
inline const QString NoColumns = QStringLiteral("当前没有可打印的内容，请选择要打印的列。");
inline const QString BadRows = QStringLiteral("每页行数必须是1到9999之间的整数。");
inline const QString BadRowHeight = QStringLiteral("行高必须是1到9999之间的整数。");
inline const QString BadFontSize = QStringLiteral("字体大小必须是1到99之间的整数，或者留空使用标准大小。");
inline const QString SaveFailed = QStringLiteral("保存打印配置失败：");
}  // namespace FreePrintTexts
