/*
 * Tests Form::place, which builds child widgets from a table of rows, and
 * Form::centredFramePosition. Each row holds the address of a typed slot to fill, an object name,
 * a kind, a geometry, an optional text and accessible name, and optionally the address of the slot
 * of a parent made in an earlier row. The checks cover parenting into group boxes, tab controls
 * and pages; setup by kind such as echo mode, editability, check states and date format; tab order
 * following table order; and where a window frame lands in the screen's free area.
 */
#include "common/ui/Form.h"

#include <QComboBox>
#include <QDateEdit>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QToolButton>

class FormTest : public QObject {
    Q_OBJECT
private slots:
    void buildsTheTableIntoWidgets();
    void placesTheTableIntoTypedSlots();
    void placesPagesRelativeToTheirTabControl();
    void centresAFrameInTheFreeArea_data();
    void centresAFrameInTheFreeArea();
};

void FormTest::buildsTheTableIntoWidgets()
{
    // Slots start null and place fills each one through the address in its row, so a slot still
    // null afterwards means its row was not built.
    struct {
        QGroupBox* group = nullptr;
        QRadioButton* first = nullptr;
        QRadioButton* inGroup = nullptr;
        QRadioButton* outside = nullptr;
        QComboBox* rows = nullptr;
        QLineEdit* password = nullptr;
        QListWidget* columns = nullptr;
    } ui;
    QWidget window;
    using K = Form::Kind;
    // A row names its parent by the address of that parent's slot (&ui.group), not by a widget, so
    // it can be written before any widget exists.
    Form::place(&window,
                {
                    {&ui.group, "分组框1", K::GroupBox, {8, 8, 152, 192}, "登录账本后"},
                    {&ui.first, "单选框1", K::RadioButton, {16, 25, 120, 24}, "加载所有记录", nullptr, &ui.group},
                    {&ui.inGroup, "单选框2", K::RadioButton, {16, 57, 120, 24}, "加载今天的账目", nullptr, &ui.group},
                    {&ui.outside, "单选框3", K::RadioButton, {16, 25, 120, 24}, "退出程序"},
                    {&ui.rows, "组合框1", K::EditableList, {40, 236, 88, 20}, "5|10|30", "添加收支默认表格行数"},
                    {&ui.password, "编辑框1", K::PasswordEdit, {133, 16, 224, 32}, "", "密码"},
                    {&ui.columns, "选择列表框", K::CheckList, {8, 15, 104, 200}, "序号|时间", "打印列选择"},
                });
    // Five direct children: the group, the radio button outside it, the combo box, the password
    // edit and the check list; the two grouped radio buttons belong to the group instead.
    QCOMPARE(window.findChildren<QWidget*>(Qt::FindDirectChildrenOnly).size(), 5);
    QCOMPARE(ui.inGroup->parentWidget(), ui.group);
    // Geometry is taken relative to the parent group box, not to the window.
    QCOMPARE(ui.inGroup->geometry(), QRect(16, 57, 120, 24));
    QCOMPARE(ui.inGroup->text(), QStringLiteral("加载今天的账目"));
    QCOMPARE(window.findChild<QGroupBox*>("分组框1")->title(), QStringLiteral("登录账本后"));

    // Radio buttons are exclusive within their group only.
    ui.first->setChecked(true);
    // ui.outside has the same geometry as the first radio button but sits on the window, so it
    // forms an exclusive set of its own.
    ui.outside->setChecked(true);
    ui.inGroup->setChecked(true);
    // Checking inGroup cleared first, its partner in the group, but left outside checked.
    QVERIFY(!ui.first->isChecked());
    QVERIFY(ui.outside->isChecked());

    // The text "5|10|30" is split on '|' into three items, and none is selected, so the editable
    // box starts at index -1.
    QCOMPARE(ui.rows->count(), 3);
    QCOMPARE(ui.rows->itemText(2), QStringLiteral("30"));
    QVERIFY(ui.rows->isEditable());
    QCOMPARE(ui.rows->currentIndex(), -1);
    QCOMPARE(ui.rows->accessibleName(), QStringLiteral("添加收支默认表格行数"));
    QCOMPARE(ui.password->echoMode(), QLineEdit::Password);

    // A check list takes its items from the same '|' split; each item can be checked by the user
    // and starts unchecked.
    QCOMPARE(ui.columns->count(), 2);
    QCOMPARE(ui.columns->item(1)->text(), QStringLiteral("时间"));
    QCOMPARE(ui.columns->item(1)->checkState(), Qt::Unchecked);
    QVERIFY(ui.columns->item(1)->flags() & Qt::ItemIsUserCheckable);
}

namespace {

// A widget of the window's own, made by the table like the standard kinds.
class Marker : public QLabel {
    Q_OBJECT
public:
    // A K::Custom row builds a widget of its slot's own type; the check of own->text() shows that
    // this constructor was used, with the window as parent.
    explicit Marker(QWidget* parent) : QLabel(QStringLiteral("自制"), parent) {}
};

}  // namespace

void FormTest::placesTheTableIntoTypedSlots()
{
    struct {
        QGroupBox* group = nullptr;
        QRadioButton* inGroup = nullptr;
        QRadioButton* outside = nullptr;
        QLineEdit* password = nullptr;
        QDateEdit* day = nullptr;
        QTableView* list = nullptr;
        QToolButton* plus = nullptr;
        Marker* own = nullptr;
    } ui;
    QWidget window;
    using K = Form::Kind;
    Form::place(&window,
                {
                    {&ui.group, "分组框1", K::GroupBox, {8, 8, 152, 192}, "登录账本后"},
                    {&ui.inGroup, "单选框1", K::RadioButton, {16, 25, 120, 24}, "加载所有记录", nullptr, &ui.group},
                    {&ui.outside, "单选框3", K::RadioButton, {16, 25, 120, 24}, "退出程序"},
                    {&ui.password, "编辑框1", K::PasswordEdit, {133, 16, 224, 32}, "", "密码"},
                    {&ui.day, "日期框1", K::DateEdit, {1, 2, 100, 20}, "", "开始日期"},
                    {&ui.list, "列表框1", K::Table, {0, 30, 300, 200}},
                    {&ui.plus, "超级按钮2", K::ToolButton, {236, 47, 20, 20}, "+"},
                    {&ui.own, "标签9", K::Custom, {5, 5, 50, 20}},
                    {{}, "标签1", K::Label, {0, 0, 10, 10}, "无名"},
                });
    // Every typed slot, including the custom one, was filled.
    QVERIFY(ui.group && ui.inGroup && ui.outside && ui.password && ui.day && ui.list && ui.plus && ui.own);
    QCOMPARE(ui.inGroup->parentWidget(), ui.group);
    // Without a parent address, a row goes on the window even when its geometry equals that of a
    // grouped one.
    QCOMPARE(ui.outside->parentWidget(), &window);
    QCOMPARE(ui.inGroup->geometry(), QRect(16, 25, 120, 24));
    QCOMPARE(ui.inGroup->objectName(), QStringLiteral("单选框1"));
    QCOMPARE(ui.password->echoMode(), QLineEdit::Password);
    QCOMPARE(ui.password->accessibleName(), QStringLiteral("密码"));
    // The DateEdit kind shows dates as yyyy-MM-dd.
    QCOMPARE(ui.day->displayFormat(), QStringLiteral("yyyy-MM-dd"));
    QCOMPARE(ui.plus->text(), QStringLiteral("+"));
    QCOMPARE(ui.own->text(), QStringLiteral("自制"));
    QVERIFY(window.findChild<QLabel*>(QStringLiteral("标签1")));
    // Table order is the tab order.
    QCOMPARE(ui.inGroup->nextInFocusChain(), ui.outside);
}

void FormTest::placesPagesRelativeToTheirTabControl()
{
    struct {
        QTabWidget* tabs = nullptr;
        QWidget* first = nullptr;
        QLineEdit* name = nullptr;
        QWidget* second = nullptr;
        QLabel* header = nullptr;
        QRadioButton* choice = nullptr;
    } ui;
    QWidget window;
    // Sized to hold the 300 by 200 tab control at (4, 8).
    window.resize(400, 300);
    using K = Form::Kind;
    // Page rows take no geometry: their text becomes the tab label, their parent address names the
    // tab control, and pages are added in table order, so second is tab 1.
    Form::place(&window, {
                             {&ui.tabs, "tabs", K::Tabs, {4, 8, 300, 200}},
                             {&ui.first, "first", K::Page, {}, "登录账本", nullptr, &ui.tabs},
                             {&ui.name, "name", K::Edit, {88, 87, 100, 20}, "", "账户名", &ui.first},
                             {&ui.second, "second", K::Page, {}, "添加账户", nullptr, &ui.tabs},
                             {&ui.header, "header", K::Label, {200, 0, 96, 24}, "口号", nullptr, &ui.tabs},
                             {&ui.choice, "choice", K::RadioButton, {60, 47, 80, 24}, "甲", nullptr, &ui.second},
                         });
    QCOMPARE(ui.tabs->geometry(), QRect(4, 8, 300, 200));
    QCOMPARE(ui.tabs->count(), 2);
    QCOMPARE(ui.tabs->tabText(1), QStringLiteral("添加账户"));
    QCOMPARE(ui.tabs->widget(1), ui.second);
    QCOMPARE(ui.second->objectName(), QStringLiteral("second"));
    // A control whose parent address is a page becomes a child of that page.
    QCOMPARE(ui.name->parentWidget(), ui.first);
    QCOMPARE(ui.name->accessibleName(), QStringLiteral("账户名"));
    // A control beside the tab bar belongs to the tab control itself.
    QCOMPARE(ui.header->parentWidget(), ui.tabs);
    // A control given the tab control as parent keeps its geometry relative to the tab control
    // itself.
    QCOMPARE(ui.header->geometry(), QRect(200, 0, 96, 24));

    // The pages start below the tab bar, wherever the style puts it; the rows' places hold on every page.
    window.show();
    // Pages get their real offset below the tab bar only once the window is shown and laid out, so
    // the checks below wait for exposure.
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    for (int page = 0; page < 2; ++page) {
        ui.tabs->setCurrentIndex(page);
        // The origin of the current page lies below the tab control's top, under the tab bar.
        QVERIFY(ui.tabs->currentWidget()->mapTo(ui.tabs, QPoint(0, 0)).y() > 0);
        QWidget* control = page == 0 ? static_cast<QWidget*>(ui.name) : ui.choice;
        const QRect want = page == 0 ? QRect(88, 87, 100, 20) : QRect(60, 47, 80, 24);
        // A control on a page keeps its row's geometry relative to the tab control rather than the
        // page: mapped back to the tab control, it lands exactly on that rectangle.
        QCOMPARE(QRect(control->mapTo(ui.tabs, QPoint(0, 0)), control->size()), want);
    }
}

void FormTest::centresAFrameInTheFreeArea_data()
{
    QTest::addColumn<QSize>("frame");
    QTest::addColumn<QRect>("available");
    QTest::addColumn<QPoint>("topLeft");
    // (1366 − 1007) / 2 = 179.5 gives 179 and (900 − 675) / 2 = 112.5 gives 112: the half pixel is
    // dropped.
    QTest::newRow("whole screen") << QSize(1007, 675) << QRect(0, 0, 1366, 900) << QPoint(179, 112);
    // A panel along the top or a second screen on the left moves the free area.
    QTest::newRow("below a panel") << QSize(344, 549) << QRect(0, 30, 1366, 870) << QPoint(511, 190);
    // x = 1920 + (1280 − 802) / 2 = 2159; y = (1024 − 521) / 2 = 251.5, which gives 251.
    QTest::newRow("second screen") << QSize(802, 521) << QRect(1920, 0, 1280, 1024) << QPoint(2159, 251);
    // Larger than the free area: the title bar stays on the screen.
    QTest::newRow("too large") << QSize(1007, 675) << QRect(0, 24, 800, 576) << QPoint(0, 24);
}

void FormTest::centresAFrameInTheFreeArea()
{
    QFETCH(QSize, frame);
    QFETCH(QRect, available);
    QFETCH(QPoint, topLeft);
    QCOMPARE(Form::centredFramePosition(frame, available), topLeft);
}

QTEST_MAIN(FormTest)
#include "tst_form.moc"
