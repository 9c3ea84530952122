#pragma once

#include "formats/StatementFile.h"
#include "ledger/ImportMemory.h"

#include <QDialog>

#include <vector>

class Prompter;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTableWidget;

// Says what the columns of a table that is no known statement mean: the title row, the encoding of a CSV file,
// and for each field of a record the column it comes from. It opens with the remembered or guessed mapping.
class ImportMappingDialog : public QDialog {
    Q_OBJECT
public:
    ImportMappingDialog(Prompter& prompter, const StatementFile::Table& table, const ImportMapping& mapping,
                        QWidget* parent = nullptr);

    // The table read again in another encoding: the titles change, the chosen columns stay.
    void setTable(const StatementFile::Table& table);
    ImportMapping mapping() const;
    StatementFile::Encoding encoding() const;
    const QStringList& titleRow() const;

    // Refuses a mapping without a time and a way to the amount.
    void accept() override;

signals:
    void encodingChanged(StatementFile::Encoding encoding);

private:
    // Each column drop-down and the mapping's column it chooses (its item 0 is none, item n column n - 1).
    struct ColumnBox {
        QComboBox* box;
        int ImportMapping::*field;
    };
    std::vector<ColumnBox> columnBoxes() const;
    void layOut();
    void fillColumns();
    // The file's first rows, the title row marked and each chosen column named by its field.
    void showRows();
    void setMapping(const ImportMapping& m);

    Prompter& prompter_;
    std::vector<QStringList> firstRows_;  // the rows a title row may be among
    struct Ui {
        QLabel* file;
        QTableWidget* rows;
        QSpinBox* headerRow;
        QComboBox* encoding;
        QComboBox* time;
        QComboBox* clock;
        QComboBox* amount;
        QComboBox* direction;
        QComboBox* income;
        QComboBox* expense;
        QLineEdit* incomeWords;
        QLineEdit* expenseWords;
        QComboBox* category;
        QComboBox* account;
        QComboBox* counterparty;
        QComboBox* note;
        QComboBox* number;
        QCheckBox* positiveIsExpense;
        QLabel* hint;
        QPushButton* ok;
        QPushButton* cancel;
    } ui_{};
};
