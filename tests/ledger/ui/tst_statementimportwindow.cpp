#include "app/ui/MainWindow.h"
#include "common/OptionLists.h"
#include "common/TextCodec.h"
#include "common/ui/EntryGrid.h"
#include "common/ui/StatementImportModel.h"
#include "ledger/ImportMemory.h"
#include "ledger/ui/ImportMappingDialog.h"
#include "ledger/ui/StatementImportWindow.h"
#include "support/TestSupport.h"
#include "support/ui/UiSupport.h"

#include <QAbstractProxyModel>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTableWidget>
#include <QTest>
#include <QToolBar>

using namespace StatementImport;

namespace {

// A WeChat Pay statement written from its published layout, with made-up payments: one row for each rule that
// decides a tick, and a blank line and a total below the table.
const QByteArray WeChat =
    QByteArrayLiteral("\xEF\xBB\xBF") +
    QStringLiteral(
        "微信支付账单明细,,,,,,,,,,\n"
        "微信昵称：[测试],,,,,,,,,,\n"
        "起始时间：[2023-03-01 00:00:00] 终止时间：[2023-03-31 23:59:59],,,,,,,,,,\n"
        "共7笔记录,,,,,,,,,,\n"
        "----------------------微信支付账单明细列表--------------------,,,,,,,,,,\n"
        "交易时间,交易类型,交易对方,商品,收/支,金额(元),支付方式,当前状态,交易单号,商户单号,备注\n"
        "2023-03-01 12:01:02,商户消费,某某餐厅,午餐,支出,¥25.00,零钱,支付成功,4200001234567890\t,/,/\n"
        "2023-03-02 09:00:00,转账,张三,/,收入,\"¥1,234.50\",/,已存入零钱,1000050001\t,/,/\n"
        "2023-03-03 10:00:00,零钱提现,/,/,/,¥50.00,零钱,提现已到账,1000050002\t,/,/\n"
        "2023-03-04 10:00:00,商户消费,某商店,水果,支出,¥9.90,零钱,已全额退款,4200001234567891\t,/,/\n"
        "2023-03-05 10:00:00,商户消费,某商店,饮料,支出,¥3.00,零钱,交易关闭,4200001234567892\t,/,/\n"
        "2023-03-06 10:00:00,商户消费,某商店,饮料,支出,¥0.00,零钱,支付成功,4200001234567893\t,/,/\n"
        "2023-03-07 10:00:00,商户消费,某书店,书,支出,¥40.00,零钱,支付成功,4200009999999999\t,/,/\n"
        "\n"
        "合计,,,,,,,,,,\n")
        .toUtf8();

// A bank's table, GB18030, with date and time in two columns and separate income and expense columns.
const QString Bank = QStringLiteral(
    "某银行交易明细\n"
    "交易日期,交易时间,摘要,收入金额,支出金额,对方户名\n"
    "2023/3/1,9:05,工资,\"8,000.00\",,某公司\n"
    "2023/3/2,18:30:01,消费,,35.50,某饭店\n");

// A logged-in book with the log on, option lists, and an open import window.
struct Fixture {
    Fixture()
    {
        env.ctx->log.setEnabled(true);
        book = env.addBook(u"家庭"_qs);
        env.login(book, u"家庭"_qs);
        QVERIFY(OptionLists::writeText(env.ctx->dataDir, OptionLists::List::Category, u"餐饮\n交通\n工资"_qs));
        QVERIFY(OptionLists::writeText(env.ctx->dataDir, OptionLists::List::Account, u"现金\n零钱"_qs));
        // A payment imported before: its number is in a note of the book.
        insertLedgerRow(
            env.ctx->accountDb, book,
            {u"2023-03-07 10:00:00"_qs, u"餐饮"_qs, 0, 40, u"零钱"_qs, u"书 · 某书店 · 微信 4200009999999999"_qs});
        window = std::make_unique<StatementImportWindow>(*env.ctx);
        window->show();
        model = window->previewModel();
    }

    QString write(const QString& name, const QByteArray& bytes)
    {
        const QString path = env.root() + u'/' + name;
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
            qFatal("fixture not written");
        return path;
    }

    // Picks the files through the window's button and waits until they are read.
    void pick(const QStringList& paths)
    {
        env.prompter.openNames.push_back(paths);
        QTest::mouseClick(child<QPushButton>(*window, "选择账单"), Qt::LeftButton);
        QTRY_VERIFY(!window->isLoading());
    }

    void pressImport()
    {
        QTest::mouseClick(child<QPushButton>(*window, "导入按钮"), Qt::LeftButton);
        QTRY_VERIFY(!window->isSaving());
    }

    // "tick status|time|category|income|expense|account|note" of each preview row.
    QStringList rows() const
    {
        QStringList out;
        for (int r = 0; r < model->rowCount(); ++r) {
            const QStringList f = model->fields(r);
            out << (model->ticked(r) ? u"✓ "_qs : u"✗ "_qs) + model->cell(r, StatementImportModel::Status) + u'|' +
                       QStringList{f[Time], f[Category], f[Income], f[Expense], f[Account], f[Note]}.join(u'|');
        }
        return out;
    }

    QStringList stored()
    {
        QStringList out;
        env.ctx->accountDb.query(u"SELECT addtime, lb, q1, q2, fl, bs FROM main_tuvo WHERE userid = ? ORDER BY id"_qs,
                                 {book}, [&](const ::Row& r) {
                                     out << QStringList{r.text("addtime"),
                                                        r.text("lb"),
                                                        QString::number(r.real("q1")),
                                                        QString::number(r.real("q2")),
                                                        r.text("fl"),
                                                        r.text("bs")}
                                                .join(u'|');
                                     return true;
                                 });
        return out;
    }

    QStringList logRows()
    {
        QStringList out;
        env.ctx->logDb.query(u"SELECT name, nl FROM log_sorali WHERE name = '导入账单' ORDER BY id"_qs, {},
                             [&](const ::Row& r) {
                                 out << r.text("name") + u'|' + r.text("nl");
                                 return true;
                             });
        return out;
    }

    QModelIndex cell(int row, int field) const { return model->index(row, StatementImportModel::gridColumn(field)); }
    // The grid's index of a model row, as the filter shows it.
    QModelIndex shown(int row, int column) const
    {
        return static_cast<QAbstractProxyModel*>(window->grid()->model())->mapFromSource(model->index(row, column));
    }
    void selectShown(int first, int last)
    {
        const QAbstractItemModel* grid = window->grid()->model();
        window->grid()->selectionModel()->select(QItemSelection(grid->index(first, 1), grid->index(last, 1)),
                                                 QItemSelectionModel::ClearAndSelect);
    }
    void screenshot(QWidget* w, const QString& name)
    {
        if (qEnvironmentVariableIsSet("SONGGUO_SCREENSHOTS"))
            w->grab().save(qEnvironmentVariable("SONGGUO_SCREENSHOTS") + u'/' + name);
    }

    TestEnv env;
    qint64 book = 0;
    std::unique_ptr<StatementImportWindow> window;
    StatementImportModel* model = nullptr;
};

}  // namespace

class StatementImportWindowTest : public QObject {
    Q_OBJECT
private slots:
    void opensFromToolbarAndMenu();
    void weChatPreview();
    void importStoresTickedRowsOnceAndLogs();
    void badCellsStoreNothing_data();
    void badCellsStoreNothing();
    void refusedFilesAreNamed();
    void statedCountIsShown();
    void laterPickReplacesEarlier();
    void bankTableIsMappedAndRemembered();
    void tableThatIsNoStatementIsSaidSo();
    void escapeAsksOnlyForChangedCells();
    void neutralRowIsTickedOnlyWithADirection();
    void filterShowsTheChosenRows();
    void changedMappingReadsTheFileAgain();
    void windowIsSizedByTheUserAndRemembersIt();
};

void StatementImportWindowTest::opensFromToolbarAndMenu()
{
    TestEnv env;
    const qint64 book = env.addBook(u"家庭"_qs);
    // Every password switch on: importing asks what adding records asks, which is nothing.
    AccountSettings s = AccountSettings::unknown();
    s.known = true;
    QVERIFY(AccountSettings::write(env.ctx->accountDb, book, s));
    env.login(book, u"家庭"_qs);
    MainWindow w(*env.ctx);
    w.show();
    QAction* import = w.findChild<QAction*>(u"导入账单"_qs);
    QVERIFY(import);
    QCOMPARE(w.recordMenu()->actions().value(1), import);
    import->trigger();
    QVERIFY(env.dialogs.calls.isEmpty());
    auto* window = w.findChild<StatementImportWindow*>();
    QVERIFY(window);
    QTRY_VERIFY(window->isVisible());
    QCOMPARE(window->windowTitle(), u"导入账单"_qs);
}

// Each rule of a tick shows in the grid, with the drop-downs of the add-records grid and the skipped lines.
void StatementImportWindowTest::weChatPreview()
{
    Fixture f;
    f.pick({f.write(u"微信账单.csv"_qs, WeChat)});
    QCOMPARE(f.env.prompter.messages.front().kind, u"open"_qs);
    QCOMPARE(f.rows(), (QStringList{
                           u"✓ |2023-03-01 12:01:02|||25|零钱|午餐 · 某某餐厅 · 微信 4200001234567890"_qs,
                           u"✓ |2023-03-02 09:00:00||1234.5|||张三 · 微信 1000050001"_qs,
                           u"✗ 不计收支|2023-03-03 10:00:00||||零钱|微信 1000050002"_qs,
                           u"✗ 已退款|2023-03-04 10:00:00|||9.9|零钱|水果 · 某商店 · 微信 4200001234567891"_qs,
                           u"✗ 交易关闭或失败|2023-03-05 10:00:00|||3|零钱|饮料 · 某商店 · 微信 4200001234567892"_qs,
                           u"✗ 金额为0|2023-03-06 10:00:00|||0|零钱|饮料 · 某商店 · 微信 4200001234567893"_qs,
                           u"✗ 已存在|2023-03-07 10:00:00|餐饮||40|零钱|书 · 某书店 · 微信 4200009999999999"_qs,
                       }));
    QCOMPARE(f.model->data(f.model->index(0, StatementImportModel::Tick), Qt::CheckStateRole).toInt(), Qt::Checked);
    QCOMPARE(child<QLabel>(*f.window, "进度")->text(), u"微信账单.csv（微信支付账单）：共 7 笔交易，已勾选 2 笔"_qs);
    auto* skipped = child<QLabel>(*f.window, "跳过行");
    QCOMPARE(skipped->text(), u"跳过 2 行不是交易的内容（第 14、15 行）"_qs);
    QCOMPARE(skipped->toolTip(), u"微信账单.csv 第14行：空行\n微信账单.csv 第15行：不是交易记录"_qs);
    auto* delegate = f.window->findChild<EntryGridDelegate*>();
    QCOMPARE(delegate->choices(StatementImportModel::gridColumn(Category)),
             (QStringList{u"餐饮"_qs, u"交通"_qs, u"工资"_qs}));
    QCOMPARE(delegate->choices(StatementImportModel::gridColumn(Account)), (QStringList{u"现金"_qs, u"零钱"_qs}));

    // A row can be ticked by its box or with the selected rows; the status column is not typed into.
    QVERIFY(f.model->setData(f.model->index(3, StatementImportModel::Tick), Qt::Checked, Qt::CheckStateRole));
    QVERIFY(!(f.model->flags(f.model->index(3, StatementImportModel::Status)) & Qt::ItemIsEditable));
    f.selectShown(4, 5);
    QTest::mouseClick(child<QPushButton>(*f.window, "勾选所选"), Qt::LeftButton);
    QCOMPARE(f.model->tickedCount(), 5);
    QCOMPARE(child<QLabel>(*f.window, "进度")->text(), u"微信账单.csv（微信支付账单）：共 7 笔交易，已勾选 5 笔"_qs);

    // The note is cut off in its cell: whole in its tool tip and in the line below the grid.
    QCOMPARE(f.model->data(f.cell(0, Note), Qt::ToolTipRole).toString(), u"午餐 · 某某餐厅 · 微信 4200001234567890"_qs);
    f.window->grid()->setCurrentIndex(f.shown(3, StatementImportModel::gridColumn(Category)));
    QCOMPARE(child<QLabel>(*f.window, "详情")->text(),
             u"第4行：来自“微信账单.csv”第10行，已退款　备注：水果 · 某商店 · 微信 4200001234567891"_qs);

    for (const QSize size : {QSize(1280, 800), StatementImportWindow::DesignSize}) {
        f.window->resize(size);
        QCoreApplication::processEvents();
        f.screenshot(f.window.get(), u"statement-import-%1x%2.png"_qs.arg(size.width()).arg(size.height()));
    }
}

void StatementImportWindowTest::importStoresTickedRowsOnceAndLogs()
{
    Fixture f;
    QSignalSpy imported(f.window.get(), &StatementImportWindow::recordsImported);
    const QString path = f.write(u"微信账单.csv"_qs, WeChat);
    f.pick({path});
    // A category typed into the grid, as its drop-down leaves it, is stored and remembered for the counterparty.
    QVERIFY(f.model->setData(f.cell(0, Category), u"交通"_qs, Qt::EditRole));
    // The rows without a category are counted first; no stores nothing.
    f.pressImport();
    QCOMPARE(f.env.prompter.messages.back().kind, u"ask"_qs);
    QCOMPARE(f.env.prompter.lastText(), u"有 1 笔勾选的记录没有填写收支类别，确定要导入吗？"_qs);
    QCOMPARE(f.stored().size(), 1);

    f.env.prompter.answers = {true};
    f.pressImport();
    QCOMPARE(f.stored(), (QStringList{
                             u"2023-03-07 10:00:00|餐饮|0|40|零钱|书 · 某书店 · 微信 4200009999999999"_qs,
                             u"2023-03-01 12:01:02|交通|0|25|零钱|午餐 · 某某餐厅 · 微信 4200001234567890"_qs,
                             u"2023-03-02 09:00:00||1234.5|0||张三 · 微信 1000050001"_qs,
                         }));
    QCOMPARE(f.logRows(), QStringList{u"导入账单|共 2 笔，+1234.5元，-25元，来自 微信账单.csv"_qs});
    QCOMPARE(f.env.prompter.lastTitle(), Titles::Success);
    QCOMPARE(f.env.prompter.lastText(), u"已成功导入 2 笔记录！"_qs);
    QCOMPARE(imported.count(), 1);
    QCOMPARE(f.model->cell(0, StatementImportModel::Status), u"已导入"_qs);
    QCOMPARE(f.model->tickedCount(), 0);
    QCOMPARE(ImportMemory::read(f.env.ctx->dataDir).categoryForCounterparty(u"某某餐厅"_qs), u"交通"_qs);

    // The same file again: every row is in the book already and nothing is offered.
    f.pick({path});
    QCOMPARE(f.model->tickedCount(), 0);
    QCOMPARE(f.model->cell(0, StatementImportModel::Status), u"已存在"_qs);
    QCOMPARE(f.model->cell(1, StatementImportModel::Status), u"已存在"_qs);
    f.pressImport();
    QCOMPARE(f.env.prompter.lastText(), u"请先勾选要导入的记录！"_qs);
    QCOMPARE(f.stored().size(), 3);
    QCOMPARE(f.logRows().size(), 1);
}

void StatementImportWindowTest::badCellsStoreNothing_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("field");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("message");
    QTest::newRow("time") << 1 << int(Time) << "2023-02-30 10:00:00"
                          << "第2行的“时间”不是有效的时间（例如 2023-03-01 09:05:33），请改正后再导入。";
    QTest::newRow("amount") << 1 << int(Income) << "12元"
                            << "第2行的“收入”不是有效的金额，请改正后再导入。";
}

void StatementImportWindowTest::badCellsStoreNothing()
{
    QFETCH(int, row);
    QFETCH(int, field);
    QFETCH(QString, text);
    QFETCH(QString, message);
    Fixture f;
    QApplication::setActiveWindow(f.window.get());
    QVERIFY(QTest::qWaitForWindowActive(f.window.get()));
    f.pick({f.write(u"微信账单.csv"_qs, WeChat)});
    QVERIFY(f.model->setData(f.cell(row, field), text, Qt::EditRole));
    f.pressImport();
    QCOMPARE(f.env.prompter.lastText(), message);
    QCOMPARE(f.window->grid()->currentIndex(), f.shown(row, StatementImportModel::gridColumn(field)));
    QCOMPARE(f.stored().size(), 1);
    QVERIFY(f.logRows().isEmpty());
    // The keys after the warning mend the named cell, though the import button was clicked.
    typeKeys(u"12"_qs);
    pressKey(Qt::Key_Return);
    QCOMPARE(f.model->data(f.cell(row, field), Qt::EditRole).toString(), u"12"_qs);
}

// Files that cannot be imported are named with their line; the others are shown.
void StatementImportWindowTest::refusedFilesAreNamed()
{
    Fixture f;
    f.pick({f.write(u"空的.csv"_qs, {}),
            f.write(u"没有表格.csv"_qs, u"微信支付账单明细\n微信昵称：[测试]\n"_qs.toUtf8()),
            f.write(u"引号.csv"_qs, QByteArray(WeChat).replace("张三,/,收入", "张三,\"/,收入")),
            f.write(u"微信账单.csv"_qs, WeChat)});
    QCOMPARE(f.model->rowCount(), 7);
    const auto warnings = std::count_if(f.env.prompter.messages.begin(), f.env.prompter.messages.end(),
                                        [](const ScriptedPrompter::Message& m) { return m.kind == u"warn"_qs; });
    QCOMPARE(warnings, 1);
    const QString text = f.env.prompter.lastText();
    QCOMPARE(f.env.prompter.lastTitle(), Titles::Warning);
    QVERIFY2(text.contains(u"空的.csv"_qs), qPrintable(text));
    QVERIFY2(text.contains(u"文件“没有表格.csv”第2行"_qs), qPrintable(text));
    // Refused for the quote where it opened, not for a count or a later line.
    QVERIFY2(text.contains(u"文件“引号.csv”第8行：引号没有闭合"_qs), qPrintable(text));
}

void StatementImportWindowTest::statedCountIsShown()
{
    Fixture f;
    f.pick({f.write(u"微信账单.csv"_qs, QByteArray(WeChat).replace("共7笔记录", "共9笔记录"))});
    QCOMPARE(f.model->rowCount(), 7);
    auto* progress = child<QLabel>(*f.window, "进度");
    QCOMPARE(progress->text(), u"微信账单.csv（微信支付账单）：共 7 笔交易，已勾选 2 笔（账单写明共9笔，读到7笔）"_qs);
    QCOMPARE(progress->toolTip(), u"微信账单.csv（微信支付账单）：账单写明共9笔，读到7笔"_qs);

    // A count that agrees is no news.
    f.window->load({f.write(u"微信账单.csv"_qs, WeChat)});
    QTRY_VERIFY(!f.window->isLoading());
    QCOMPARE(progress->text(), u"微信账单.csv（微信支付账单）：共 7 笔交易，已勾选 2 笔"_qs);
}

void StatementImportWindowTest::laterPickReplacesEarlier()
{
    Fixture f;
    const QString first = f.write(u"一.csv"_qs, WeChat);
    const QString second = f.write(
        u"二.csv"_qs,
        *TextCodec::toGb18030(QStringLiteral(
            "支付宝交易记录明细查询\n"
            "------------------------支付宝（中国）网络技术有限公司  电子客户回单------------------------\n"
            "交易时间,交易分类,交易对方,对方账号,商品说明,收/支,金额,收/付款方式,交易状态,交易订单号,商家订单号,备注,\n"
            "2023-03-01 08:00:00,餐饮,早餐店,/,包子,支出,6.50,余额宝,交易成功,2023030122001400001,/,,\n")));
    f.window->load({first});
    f.window->load({second});
    QTRY_VERIFY(!f.window->isLoading());
    QCOMPARE(f.model->fileCount(), 1);
    QCOMPARE(f.model->file(0).name, u"二.csv"_qs);
    QCOMPARE(f.rows(), QStringList{u"✓ |2023-03-01 08:00:00|餐饮||6.5||包子 · 早餐店 · 支付宝 2023030122001400001"_qs});
}

// A table that is no known statement asks what its columns mean, with the guess filled in; the answer is kept
// for the next file of the same layout.
void StatementImportWindowTest::bankTableIsMappedAndRemembered()
{
    Fixture f;
    const QString path = f.write(u"银行.csv"_qs, *TextCodec::toGb18030(Bank));
    f.pick({path});
    QCOMPARE(f.model->rowCount(), 0);
    ImportMappingDialog* dialog = nullptr;
    QTRY_VERIFY((dialog = f.window->findChild<ImportMappingDialog*>()) && dialog->isVisible());
    QCOMPARE(child<QSpinBox>(*dialog, "表头行")->value(), 2);
    QCOMPARE(child<QComboBox>(*dialog, "编码")->currentText(), u"GB18030"_qs);
    if (qEnvironmentVariableIsSet("SONGGUO_SCREENSHOTS"))
        dialog->grab().save(qEnvironmentVariable("SONGGUO_SCREENSHOTS") + QStringLiteral("/import-mapping.png"));
    const QList<std::pair<const char*, QString>> guessed{
        {"日期列", u"第1列 交易日期"_qs}, {"时间列", u"第2列 交易时间"_qs}, {"收入列", u"第4列 收入金额"_qs},
        {"支出列", u"第5列 支出金额"_qs}, {"备注列", u"第3列 摘要"_qs},     {"对方列", u"第6列 对方户名"_qs},
        {"金额列", u"（无）"_qs},
    };
    for (const auto& [name, text] : guessed)
        QCOMPARE(child<QComboBox>(*dialog, name)->currentText(), text);
    // The file's first rows show, the title row marked and the chosen columns named.
    auto* rows = child<QTableWidget>(*dialog, "文件前几行");
    QCOMPARE(rows->rowCount(), 4);
    QCOMPARE(rows->verticalHeaderItem(1)->text(), u"2 表头"_qs);
    QCOMPARE(rows->horizontalHeaderItem(0)->text(), u"第1列·日期"_qs);
    QCOMPARE(rows->horizontalHeaderItem(5)->text(), u"第6列·对方"_qs);
    QCOMPARE(rows->item(3, 4)->text(), u"35.50"_qs);
    QVERIFY(!child<QLabel>(*dialog, "说明")->text().startsWith(u"这个表格"_qs));

    // Without a date column the mapping is refused, and the dialog stays.
    auto* date = child<QComboBox>(*dialog, "日期列");
    date->setCurrentIndex(0);
    QCOMPARE(rows->horizontalHeaderItem(0)->text(), u"第1列"_qs);
    QTest::mouseClick(child<QPushButton>(*dialog, "确定"), Qt::LeftButton);
    QVERIFY(dialog->isVisible());
    QVERIFY(f.env.prompter.lastText().startsWith(u"请选择日期列"_qs));
    date->setCurrentIndex(1);
    QTest::mouseClick(child<QPushButton>(*dialog, "确定"), Qt::LeftButton);
    QTRY_COMPARE(f.model->rowCount(), 2);
    QCOMPARE(f.rows(), (QStringList{u"✓ |2023-03-01 09:05:00||8000|||工资 · 某公司"_qs,
                                    u"✓ |2023-03-02 18:30:01|||35.5||消费 · 某饭店"_qs}));
    f.env.prompter.answers = {true};
    f.pressImport();
    QCOMPARE(f.stored().size(), 3);

    // Next time: no question, and the rows stored already are offered unticked.
    f.pick({path});
    QVERIFY(!f.window->findChild<ImportMappingDialog*>());
    QCOMPARE(f.rows(), (QStringList{u"✗ 可能重复|2023-03-01 09:05:00||8000|||工资 · 某公司"_qs,
                                    u"✗ 可能重复|2023-03-02 18:30:01|||35.5||消费 · 某饭店"_qs}));
}

// A shopping list has no dates and amounts: the dialog still opens, saying that it does not look like a statement.
void StatementImportWindowTest::tableThatIsNoStatementIsSaidSo()
{
    Fixture f;
    f.pick({f.write(u"购物清单.csv"_qs, u"商品,备注\n苹果,红的\n梨,大的\n"_qs.toUtf8())});
    ImportMappingDialog* dialog = nullptr;
    QTRY_VERIFY((dialog = f.window->findChild<ImportMappingDialog*>()) && dialog->isVisible());
    QVERIFY2(
        child<QLabel>(*dialog, "说明")->text().startsWith(u"这个表格里找不到像日期和金额的列，看起来不是账单。"_qs),
        qPrintable(child<QLabel>(*dialog, "说明")->text()));
    QCOMPARE(child<QTableWidget>(*dialog, "文件前几行")->item(1, 0)->text(), u"苹果"_qs);
}

// Esc closes the preview at once: its rows can be read again. Only cells the user changed are asked about, in
// words of importing; the same for picking other files.
void StatementImportWindowTest::escapeAsksOnlyForChangedCells()
{
    Fixture f;
    const auto asks = [&f] {
        return std::count_if(f.env.prompter.messages.begin(), f.env.prompter.messages.end(),
                             [](const ScriptedPrompter::Message& m) { return m.kind == u"ask"_qs; });
    };
    const QString wechat = f.write(u"微信账单.csv"_qs, WeChat);
    f.pick({wechat});
    QVERIFY(f.model->rowCount() > 0);
    f.window->reject();
    QCOMPARE(asks(), 0);
    QVERIFY(!f.window->isVisible());

    f.window->show();
    f.pick({wechat});
    QCOMPARE(asks(), 0);
    QVERIFY(f.model->setData(f.cell(0, Category), u"餐饮费"_qs, Qt::EditRole));
    f.env.prompter.answers = {false};
    f.window->reject();
    QCOMPARE(f.env.prompter.lastText(), u"关闭窗口后，在预览中改过的内容将不会保留，这些记录还没有导入。确定吗？"_qs);
    QVERIFY(f.window->isVisible());
    f.env.prompter.answers = {false};
    f.pick({wechat});
    QVERIFY(f.env.prompter.lastText().startsWith(u"选择新的账单后，"_qs));
    QCOMPARE(f.model->data(f.cell(0, Category), Qt::EditRole).toString(), u"餐饮费"_qs);
    f.env.prompter.answers = {true};
    f.window->reject();
    QVERIFY(!f.window->isVisible());
}

// A transfer or a top-up has no direction of its own: ticked as it stands it would be stored as neither, or
// worse as spending. The user gives it one first.
void StatementImportWindowTest::neutralRowIsTickedOnlyWithADirection()
{
    Fixture f;
    f.pick({f.write(u"微信账单.csv"_qs, WeChat)});
    const int neutral = 2;
    QCOMPARE(f.model->data(f.model->index(neutral, StatementImportModel::Neutral), Qt::DisplayRole).toString(),
             u"50"_qs);
    const QString refused = u"第3行不计收支（如转账、充值），请先把金额填到“收入”或“支出”列，再勾选。"_qs;
    f.model->setData(f.model->index(neutral, StatementImportModel::Tick), Qt::Checked, Qt::CheckStateRole);
    QCOMPARE(f.env.prompter.lastText(), refused);
    QVERIFY(!f.model->ticked(neutral));
    // With the rows around it the others are ticked all the same.
    f.selectShown(neutral, neutral + 1);
    QTest::mouseClick(child<QPushButton>(*f.window, "勾选所选"), Qt::LeftButton);
    QCOMPARE(f.env.prompter.lastText(), refused);
    QVERIFY(!f.model->ticked(neutral));
    QVERIFY(f.model->ticked(neutral + 1));

    QVERIFY(f.model->setData(f.cell(neutral, Income), u"50"_qs, Qt::EditRole));
    QVERIFY(
        f.model->data(f.model->index(neutral, StatementImportModel::Neutral), Qt::DisplayRole).toString().isEmpty());
    const auto warnings = f.env.prompter.messages.size();
    f.model->setData(f.model->index(neutral, StatementImportModel::Tick), Qt::Checked, Qt::CheckStateRole);
    QVERIFY(f.model->ticked(neutral));
    QCOMPARE(f.env.prompter.messages.size(), warnings);
}

void StatementImportWindowTest::filterShowsTheChosenRows()
{
    Fixture f;
    f.pick({f.write(u"微信账单.csv"_qs, WeChat)});
    auto* filter = child<QComboBox>(*f.window, "筛选框");
    const QList<std::pair<QString, int>> shown{
        {u"将导入"_qs, 2}, {u"未勾选"_qs, 5}, {u"已存在"_qs, 1}, {u"全部"_qs, 7}};
    for (const auto& [name, rows] : shown) {
        filter->setCurrentText(name);
        QCOMPARE(f.window->grid()->model()->rowCount(), rows);
    }
    // The row shown first under 已存在 is the last of the file: ticking it there ticks that row, and it stays in
    // view until the next choice.
    filter->setCurrentText(u"已存在"_qs);
    f.selectShown(0, 0);
    QTest::mouseClick(child<QPushButton>(*f.window, "勾选所选"), Qt::LeftButton);
    QVERIFY(f.model->ticked(6));
    QCOMPARE(f.model->tickedCount(), 3);
    QCOMPARE(child<QLabel>(*f.window, "进度")->text(),
             u"微信账单.csv（微信支付账单）：共 7 笔交易，已勾选 3 笔，显示 1 笔"_qs);
    filter->setCurrentText(u"未勾选"_qs);
    QCOMPARE(f.window->grid()->model()->rowCount(), 4);
}

// A table mapped wrongly is put right from the preview: the file is read again with the new columns, and the
// other files' rows, with what the user changed in them, stay.
void StatementImportWindowTest::changedMappingReadsTheFileAgain()
{
    Fixture f;
    f.pick({f.write(u"微信账单.csv"_qs, WeChat), f.write(u"银行.csv"_qs, *TextCodec::toGb18030(Bank))});
    ImportMappingDialog* dialog = nullptr;
    QTRY_VERIFY((dialog = f.window->findChild<ImportMappingDialog*>()) && dialog->isVisible());
    child<QComboBox>(*dialog, "收入列")->setCurrentIndex(5);
    child<QComboBox>(*dialog, "支出列")->setCurrentIndex(4);
    QTest::mouseClick(child<QPushButton>(*dialog, "确定"), Qt::LeftButton);
    QTRY_COMPARE(f.model->rowCount(), 9);
    QCOMPARE(f.rows().mid(7), (QStringList{u"✓ |2023-03-01 09:05:00|||8000||工资 · 某公司"_qs,
                                           u"✓ |2023-03-02 18:30:01||35.5|||消费 · 某饭店"_qs}));
    QVERIFY(f.model->setData(f.cell(0, Category), u"交通"_qs, Qt::EditRole));

    f.window->grid()->setCurrentIndex(f.shown(8, 1));
    QCOMPARE(f.window->currentFile(), 1);
    QTest::mouseClick(child<QPushButton>(*f.window, "更改列设置"), Qt::LeftButton);
    QTRY_VERIFY((dialog = f.window->findChild<ImportMappingDialog*>()) && dialog->isVisible());
    QCOMPARE(child<QComboBox>(*dialog, "收入列")->currentText(), u"第5列 支出金额"_qs);
    child<QComboBox>(*dialog, "收入列")->setCurrentIndex(4);
    child<QComboBox>(*dialog, "支出列")->setCurrentIndex(5);
    QTest::mouseClick(child<QPushButton>(*dialog, "确定"), Qt::LeftButton);
    QTRY_VERIFY(!f.window->isLoading());
    QCOMPARE(f.rows().mid(7), (QStringList{u"✓ |2023-03-01 09:05:00||8000|||工资 · 某公司"_qs,
                                           u"✓ |2023-03-02 18:30:01|||35.5||消费 · 某饭店"_qs}));
    QCOMPARE(f.model->cell(0, StatementImportModel::gridColumn(Category)), u"交通"_qs);
    QCOMPARE(f.model->fileCount(), 2);
    const QStringList titles = Bank.split(u'\n')[1].split(u',');
    QCOMPARE(ImportMemory::read(f.env.ctx->dataDir).mapping(titles)->income, 3);

    // A known statement's columns start from a guess.
    f.window->grid()->setCurrentIndex(f.shown(0, 1));
    QTest::mouseClick(child<QPushButton>(*f.window, "更改列设置"), Qt::LeftButton);
    QTRY_VERIFY((dialog = f.window->findChild<ImportMappingDialog*>()) && dialog->isVisible());
    QCOMPARE(child<QComboBox>(*dialog, "日期列")->currentText(), u"第1列 交易时间"_qs);
    QCOMPARE(child<QComboBox>(*dialog, "金额列")->currentText(), u"第6列 金额(元)"_qs);
    f.screenshot(dialog, u"import-mapping-wechat.png"_qs);
}

void StatementImportWindowTest::windowIsSizedByTheUserAndRemembersIt()
{
    Fixture f;
    QWidget& w = *f.window;
    QCOMPARE(w.size(), StatementImportWindow::DesignSize.boundedTo(w.screen()->availableGeometry().size())
                           .expandedTo(StatementImportWindow::MinimumSize));
    QVERIFY(w.maximumWidth() > 2000 && w.maximumHeight() > 2000);
    // The preview imports what the files hold: nothing to reckon or to empty by hand.
    auto* tools = child<QToolBar>(w, "工具条1");
    QStringList entries;
    for (const QAction* a : tools->actions()) {
        if (!a->isSeparator())
            entries << a->text();
    }
    QCOMPARE(entries, (QStringList{u"收支类别管理"_qs, u"收支账户管理"_qs, u"经手人管理"_qs, u"常用备注管理"_qs}));

    w.resize(780, 500);
    QCoreApplication::processEvents();
    const int narrow = f.window->grid()->width();
    w.resize(800, 560);
    QCoreApplication::processEvents();
    QCOMPARE(f.window->grid()->width(), narrow + 20);
    f.window->reject();
    StatementImportWindow again(*f.env.ctx);
    QCOMPARE(again.size(), QSize(800, 560));
}

QTEST_MAIN(StatementImportWindowTest)
#include "tst_statementimportwindow.moc"
