/*
 * Builds fixed-layout windows from tables of rows, then sets their frames and where they open.
 * place walks the rows in order. It makes each widget through create, or through the slot's own
 * class for Kind::Custom, then fills the slot, names the widget and sets its geometry. A lookup of
 * the slots already built finds each row's parent, so a parent row must come before its children.
 * Pages of a tab control get a PagePlacer, which reapplies each child's rect, given relative to
 * the tab control, whenever the page moves or resizes. centreOnScreen places a window using a
 * guessed frame and hands it to CentreWhenFramed, which corrects the position on the first paint
 * and then deletes itself.
 */
#include "common/ui/Form.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDateTimeEdit>
#include <QEvent>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPlainTextEdit>
#include <QProxyStyle>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QStyleFactory>
#include <QStyleOptionComboBox>
#include <QTabWidget>
#include <QTableView>
#include <QToolButton>

#include <algorithm>

namespace Form {

namespace {

// Proxy style that narrows a combo box's arrow area to Arrow plus Frame pixels and its text margin
// to Margin; every other control and sub-control is left to the wrapped base style.
class CompactComboStyle : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;

    // Both rects are worked out left to right and mirrored by visualRect for right-to-left
    // layouts. Example: a box 57 wide at x 0 has right() 56, so the arrow starts at 56-2-11+1 = 44
    // and is 13 wide. The edit field runs from x 2 with width 57-2-11-2 = 42, so it ends at 43,
    // just before the arrow, and loses 2 pixels at the top and bottom.
    QRect subControlRect(ComplexControl control, const QStyleOptionComplex* option, SubControl part,
                         const QWidget* widget) const override
    {
        if (control != CC_ComboBox)
            return QProxyStyle::subControlRect(control, option, part, widget);
        const QRect r = option->rect;
        switch (part) {
        case SC_ComboBoxArrow:
            return visualRect(option->direction, r,
                              QRect(r.right() - Frame - Arrow + 1, r.top(), Arrow + Frame, r.height()));
        case SC_ComboBoxEditField:
            return visualRect(
                option->direction, r,
                QRect(r.left() + Margin, r.top() + Frame, r.width() - Margin - Arrow - Frame, r.height() - 2 * Frame));
        default:
            return QProxyStyle::subControlRect(control, option, part, widget);
        }
    }

    // The style leaves out its arrow where the box is narrow: the arrow is drawn here, after a thin rule.
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                            const QWidget* widget) const override
    {
        // The base style draws first, so the rule and the glyph below are painted over whatever it
        // left in the arrow area.
        QProxyStyle::drawComplexControl(control, option, painter, widget);
        if (control != CC_ComboBox)
            return;
        // Calls this class's own subControlRect, so the rule and the glyph line up with the
        // narrowed arrow area.
        const QRect arrow = subControlRect(control, option, SC_ComboBoxArrow, widget);
        painter->save();
        painter->setPen(option->palette.color(QPalette::Mid));
        // A vertical rule on the arrow area's left edge, inset 4 pixels at the top and bottom, in
        // the palette's Mid colour; save and restore keep the pen change out of the later glyph
        // drawing.
        painter->drawLine(arrow.left(), arrow.top() + 4, arrow.left(), arrow.bottom() - 4);
        painter->restore();
        // The glyph loses 2 pixels on each side, so the 13-wide arrow area from the example gets a
        // 9-wide arrow.
        QStyleOption glyph(*option);
        glyph.rect = arrow.adjusted(2, 0, -2, 0);
        drawPrimitive(PE_IndicatorArrowDown, &glyph, painter, widget);
    }

private:
    // Pixel sizes used by subControlRect: the frame inset, the arrow width and the text's left
    // margin.
    static constexpr int Frame = 2, Arrow = 11, Margin = 2;
};

// Before a window is shown its frame can only be guessed; once it is painted, the window manager has put the
// frame around it and the guess is put right.
class CentreWhenFramed : public QObject {
public:
    // Parented to the window, so it is destroyed with the window even if no paint ever arrives.
    explicit CentreWhenFramed(QWidget* window) : QObject(window) { window->installEventFilter(this); }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Only the first paint is acted on: the filter removes itself and schedules its own
        // deletion before moving, so later paints, including those the move causes, pass straight
        // through.
        if (event->type() == QEvent::Paint) {
            auto* window = static_cast<QWidget*>(watched);
            window->removeEventFilter(this);
            deleteLater();
            const QRect frame = window->frameGeometry();
            // The centred position is worked out again from the real frame size on the window's
            // current screen; the window moves only when that differs from where it already is.
            const QPoint at = centredFramePosition(frame.size(), window->screen()->availableGeometry());
            if (frame.topLeft() != at)
                window->move(at);
        }
        // Never consumes the event, so the paint itself goes ahead.
        return false;
    }
};

// Dynamic property under which a control on a page keeps its rect relative to the tab control.
const char* const OnTabs = "formRectOnTabs";

// Keeps the controls of a page where their rows put them relative to the tab control: the page's own
// position depends on the style's tab bar and is known only once the tab control is laid out.
class PagePlacer : public QObject {
public:
    // Watches both the page and its parent, the tab control's page stack, because a move or resize
    // of either can shift where the page sits inside the tab control.
    explicit PagePlacer(QWidget* page) : QObject(page), page_(page)
    {
        page->installEventFilter(this);
        if (QWidget* stack = page->parentWidget())
            stack->installEventFilter(this);
    }

    void place()
    {
        // The page's parent is the stack inside the tab widget, so the tab widget is two levels
        // up; when that chain is not there, nothing is placed.
        auto* tabs = qobject_cast<QTabWidget*>(page_->parentWidget() ? page_->parentWidget()->parentWidget() : nullptr);
        if (!tabs)
            return;
        // The page's top-left corner in tab-control coordinates. Example: a page at (4, 25) puts a
        // child stored as (10, 40, 80, 22) at (6, 15) on the page.
        const QPoint offset = page_->mapTo(tabs, QPoint(0, 0));
        // Only direct children that carry the property are moved; controls inside a group box on
        // the page keep their own geometry.
        for (QWidget* child : page_->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            const QVariant rect = child->property(OnTabs);
            if (rect.isValid())
                child->setGeometry(rect.toRect().translated(-offset));
        }
    }

    // Recomputes every child's position on each move or resize, and returns false so the watched
    // widgets still get those events.
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Move || event->type() == QEvent::Resize)
            place();
        return false;
    }

private:
    QWidget* page_;
};

// Makes the widget for one built-in kind under parent. For Kind::Page it also hands back the new
// page's PagePlacer through placer; for every other kind it leaves placer untouched. It returns
// null for Custom, and for a Page whose parent is not a tab control.
QWidget* create(Kind kind, const QString& text, QWidget* parent, PagePlacer** placer)
{
    switch (kind) {
    case Kind::Label:
        return new QLabel(text, parent);
    case Kind::Button:
        return new QPushButton(text, parent);
    case Kind::Edit: {
        auto* edit = new QLineEdit(parent);
        edit->setText(text);
        return edit;
    }
    case Kind::PasswordEdit: {
        auto* edit = new QLineEdit(parent);
        edit->setEchoMode(QLineEdit::Password);
        // Every style shows "*", as the program always has.
        edit->setStyleSheet(QStringLiteral("QLineEdit { lineedit-password-character: 42; }"));
        return edit;
    }
    case Kind::List:
    case Kind::EditableList: {
        auto* box = new QComboBox(parent);
        box->setEditable(kind == Kind::EditableList);
        // An empty text gives no items at all; "a|b" gives the two items a and b.
        if (!text.isEmpty())
            box->addItems(text.split(QLatin1Char('|')));
        // An editable box starts with no current item and an empty edit text, while a plain list
        // shows its first item.
        if (box->isEditable())
            box->setCurrentIndex(-1);
        return box;
    }
    case Kind::CheckBox:
        return new QCheckBox(text, parent);
    case Kind::RadioButton:
        return new QRadioButton(text, parent);
    case Kind::GroupBox:
        return new QGroupBox(text, parent);
    case Kind::DateTimeEdit: {
        auto* edit = new QDateTimeEdit(parent);
        edit->setDisplayFormat(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        edit->setCalendarPopup(true);
        return edit;
    }
    case Kind::TextEdit: {
        auto* edit = new QPlainTextEdit(parent);
        edit->setPlainText(text);
        return edit;
    }
    case Kind::CheckList: {
        auto* list = new QListWidget(parent);
        if (!text.isEmpty())
            list->addItems(text.split(QLatin1Char('|')));
        for (int i = 0; i < list->count(); ++i) {
            QListWidgetItem* item = list->item(i);
            // Makes each item checkable by the user without being editable; setCheckState then
            // gives it a visible, unchecked box.
            item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
            item->setCheckState(Qt::Unchecked);
        }
        return list;
    }
    case Kind::DateEdit: {
        auto* edit = new QDateEdit(parent);
        edit->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
        edit->setCalendarPopup(true);
        return edit;
    }
    case Kind::Table: {
        auto* view = new QTableView(parent);
        view->setSelectionBehavior(QAbstractItemView::SelectRows);
        view->setEditTriggers(QAbstractItemView::NoEditTriggers);
        view->verticalHeader()->hide();
        return view;
    }
    case Kind::Tabs:
        return new QTabWidget(parent);
    case Kind::Page: {
        auto* tabs = qobject_cast<QTabWidget*>(parent);
        if (!tabs)
            return nullptr;
        // The page is made without a parent because addTab moves it into the tab widget's stack;
        // this is why the row's parent must be a QTabWidget.
        auto* page = new QWidget;
        tabs->addTab(page, text);
        *placer = new PagePlacer(page);
        return page;
    }
    case Kind::ToolButton: {
        auto* button = new QToolButton(parent);
        button->setText(text);
        return button;
    }
    case Kind::Custom:
        return nullptr;
    }
    return nullptr;
}

}  // namespace

// Rows are built strictly in table order, so the order in which widgets are created, and with it
// the default tab order, matches the table.
void place(QWidget* form, std::initializer_list<Row> rows)
{
    // Maps each filled slot's address to its widget, so a later row's parent, which is the address
    // of an earlier slot, finds that widget.
    QHash<const void*, QWidget*> built;
    // Maps each page to its placer; a row whose parent is a page keeps its rect as a property
    // instead of setting its geometry.
    QHash<QWidget*, PagePlacer*> pages;
    for (const Row& row : rows) {
        QWidget* parent = form;
        if (row.parent) {
            parent = built.value(row.parent);
            if (!parent)
                qFatal("form control %s names a parent not built before it", row.name);
        }
        PagePlacer* placer = nullptr;
        QWidget* w = row.kind == Kind::Custom ? row.slot.makeOwn(parent)
                                              : create(row.kind, QString::fromUtf8(row.text), parent, &placer);
        if (!w && row.kind == Kind::Page)
            qFatal("form page %s names no tab control as its parent", row.name);
        if (!w)
            qFatal("form control %s: its class has no (QWidget* parent) constructor", row.name);
        // A failure here is a class mismatch, for example a Kind::Label row with a QPushButton*
        // slot; a row without a slot always passes.
        if (!row.slot.fill(w))
            qFatal("form control %s: its kind does not fit the class of its slot", row.name);
        w->setObjectName(QString::fromUtf8(row.name));
        // Children of a page are placed at once, so they are right even if the page never moves or
        // resizes again.
        if (PagePlacer* onPage = pages.value(parent)) {
            w->setProperty(OnTabs, row.rect);
            onPage->place();
        } else if (placer) {
            pages.insert(w, placer);
        } else {
            w->setGeometry(row.rect);
        }
        if (row.accessible)
            w->setAccessibleName(QString::fromUtf8(row.accessible));
        // Only rows with a slot can be named later as a parent.
        if (row.slot.target())
            built.insert(row.slot.target(), w);
    }
}

void fixSize(QWidget* window, int width, int height, Buttons buttons)
{
    window->setFixedSize(width, height);
    // The fixed size keeps the window manager from resizing or maximising it; on Windows the hint also gives
    // the thin border of a fixed-size dialog.
    Qt::WindowFlags flags = window->windowType() | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                            Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint;
    if (buttons == Buttons::Minimize)
        flags |= Qt::WindowMinimizeButtonHint;
    window->setWindowFlags(flags);
}

void compactDropDown(QComboBox* box)
{
    // A style of the box's own: the application's style is shared, and a style sheet leaves the arrow a sliver.
    auto* style = new CompactComboStyle(QStyleFactory::create(box->style()->name()));
    // setStyle does not take ownership; parenting the style to the box deletes it, and its base
    // style with it, when the box goes.
    style->setParent(box);
    box->setStyle(style);
}

// Each axis is centred on its own and the offset is clamped at 0. Example: a 420x320 frame in a
// 1920x1040 area at (0, 0) goes to (750, 360); a frame 2000 wide gets x 0.
QPoint centredFramePosition(QSize frame, const QRect& available)
{
    const int x = available.x() + std::max(0, (available.width() - frame.width()) / 2);
    const int y = available.y() + std::max(0, (available.height() - frame.height()) / 2);
    return {x, y};
}

void centreOnScreen(QWidget* window)
{
    // The owner is the top-level window of the parent, so a window parented to an inner widget
    // still centres on that window's screen.
    QWidget* owner = window->parentWidget() ? window->parentWidget()->window() : nullptr;
    QScreen* screen = owner ? owner->screen() : QGuiApplication::primaryScreen();
    // With no screen the window stays where it is and no correction is installed.
    if (!screen)
        return;
    QMargins frame;
    // Margins are measured only on a visible owner; otherwise they stay zero and the first
    // placement uses the client size alone. Example: a 31-pixel title bar and 8-pixel borders give
    // margins (8, 31, 8, 8), which grow a 414x283 window to 430x322.
    if (owner && owner->isVisible()) {
        const QRect outer = owner->frameGeometry();
        const QRect inner = owner->geometry();
        frame = QMargins(inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
                         outer.bottom() - inner.bottom());
    }
    const QSize size = window->size().grownBy(frame);
    window->move(centredFramePosition(size, screen->availableGeometry()));
    // Owned by the window, it corrects the position on the first paint, once the real frame is
    // known.
    new CentreWhenFramed(window);
}

}  // namespace Form
