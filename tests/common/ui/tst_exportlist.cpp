#include "common/TextCodec.h"
#include "common/ui/ExportList.h"
#include "support/TestSupport.h"
#include "support/WorkbookReaders.h"
#include "support/ui/UiSupport.h"

#include <QDir>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSemaphore>
#include <QTest>

#include <memory>

namespace {

// 20,000 rows; the worker stops at row 5,000 (on each pass over the rows) until the test lets it go on, so
// that the export is surely running (and has reported 4,096 rows) while the test looks at it.
struct HeldTable {
    std::shared_ptr<QSemaphore> gate = std::make_shared<QSemaphore>();
    ExportTable table;
    HeldTable()
    {
        table.titles = {"序号", "备注"};
        table.numericColumns = {0};
        table.rowCount = 20000;
        table.row = [gate = gate](int r) {
            // A failing test never leaves the worker waiting forever.
            if (r == 5000)
                gate->tryAcquire(1, 20000);
            return QStringList{QString::number(r + 1), QStringLiteral("备注%1").arg(r)};
        };
    }
};

}  // namespace

class ExportListTest : public QObject {
    Q_OBJECT
private slots:
    void showsProgressAndEndsAsChosen_data();
    void showsProgressAndEndsAsChosen();
};

void ExportListTest::showsProgressAndEndsAsChosen_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<bool>("cancel");
    QTest::addColumn<QString>("said");  // the last message; empty: the export failed with a warning
    QTest::newRow("csv written") << "账目.csv" << false << "导出表格成功！";
    QTest::newRow("xls written") << "账目.xls" << false << "导出表格成功！";
    QTest::newRow("xlsx written") << "账目.xlsx" << false << "导出表格成功！";
    QTest::newRow("csv cancelled") << "账目.csv" << true << "导出表格已取消。";
    QTest::newRow("xls cancelled") << "账目.xls" << true << "导出表格已取消。";
    QTest::newRow("xlsx cancelled") << "账目.xlsx" << true << "导出表格已取消。";
    QTest::newRow("failed: no such folder") << "无此文件夹/账目.csv" << false << "";
}

// While the export runs its window shows how far it got and the list window answers; a written export logs
// and tells, a cancelled or failed one leaves no file (an old one of that name stays) and logs nothing.
void ExportListTest::showsProgressAndEndsAsChosen()
{
    QFETCH(QString, fileName);
    QFETCH(bool, cancel);
    QFETCH(QString, said);
    TestEnv env;
    env.login(env.addBook("账本"), "账本");
    env.ctx->log.setEnabled(true);
    const QString path = env.root() + "/" + fileName;
    const QString oldFile = env.root() + "/账目.csv";
    QFile old(oldFile);
    QVERIFY(old.open(QIODevice::WriteOnly));
    old.write("old contents");
    old.close();
    QStringList before = QDir(env.root()).entryList(QDir::Files | QDir::Hidden);

    QWidget list;
    list.show();
    HeldTable held;
    env.prompter.fileNames.push_back(path);
    exportList(*env.ctx, &list, held.table, [](const QString& p) { return "导出：" + p; });
    const bool opens = QFileInfo(path).dir().exists();
    if (opens) {
        auto* window = child(list, ExportTexts::ProgressWindow);
        QTRY_VERIFY(window->isVisible());
        auto* text = child<QLabel>(*window, ExportTexts::ProgressText);
        // 4,096 of 20,000 rows; XLS reads its rows twice.
        const QString expected = fileName.endsWith(".xls") ? "已完成10%" : "已完成20%";
        QTRY_COMPARE(text->text(), expected);
        QVERIFY(child<QProgressBar>(*window, ExportTexts::ProgressBar)->value() > 0);
        QVERIFY(list.isEnabled());
        if (cancel)
            QTest::mouseClick(child<QPushButton>(*window, ExportTexts::CancelButton), Qt::LeftButton);
    }
    held.gate->release(2);
    QTRY_VERIFY(env.prompter.messages.size() == 2);
    QVERIFY(!list.findChild<QWidget*>(ExportTexts::ProgressWindow));
    if (said.isEmpty()) {
        QCOMPARE(env.prompter.messages.back().kind, QString("warn"));
        QVERIFY(env.prompter.lastText().startsWith("导出表格失败！"));
    } else {
        QCOMPARE(env.prompter.lastText(), said);
        // Titled with a colon, as every warning of the program.
        if (cancel)
            QCOMPARE(env.prompter.lastTitle(), Titles::Warning);
    }

    const bool written = !cancel && opens;
    QCOMPARE(env.count(env.ctx->logDb, "SELECT COUNT(*) FROM log_sorali WHERE name = '导出表格' AND nl = ?",
                       {"导出：" + path}),
             written ? 1 : 0);
    QStringList after = QDir(env.root()).entryList(QDir::Files | QDir::Hidden);
    if (written) {
        after.removeOne(QFileInfo(path).fileName());
        before.removeOne(QFileInfo(path).fileName());
        const QByteArray bytes = readFileBytes(path);
        if (fileName.endsWith(".csv"))
            QCOMPARE(TextCodec::fromGb18030(bytes).count("\r\n"), 20001);
        else if (fileName.endsWith(".xls"))
            QCOMPARE(readXls(bytes).sheets.value(0).rows.size(), 20001);
        else
            QCOMPARE(readXlsx(bytes).sheets.value(0).rows.size(), 20001);
    }
    QCOMPARE(after, before);
    if (!written || !fileName.endsWith(".csv"))
        QCOMPARE(readFileBytes(oldFile), QByteArray("old contents"));
}

QTEST_MAIN(ExportListTest)
#include "tst_exportlist.moc"
