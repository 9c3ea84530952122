#pragma once

#include <QHash>
#include <QRect>
#include <QString>
#include <QWidget>

#include <initializer_list>
#include <type_traits>

// Fixed-layout windows built from their control tables: one row per control with its object name, kind,
// position and text, so a window's code reads like its table.
class QComboBox;

namespace Form {

enum class Kind {
    Label,
    Button,
    Edit,
    PasswordEdit,  // shows "*" for every character
    List,          // drop-down list, not editable; text holds the items separated by "|"
    EditableList,  // editable drop-down list; text holds the items separated by "|"
    CheckBox,
    RadioButton,
    GroupBox,      // a later row names it as its parent
    DateTimeEdit,  // "yyyy-MM-dd HH:mm:ss"
    TextEdit,      // plain text, several lines
    CheckList,     // a list with a check box per item, all unchecked; text holds the items separated by "|"
    DateEdit,      // "yyyy-MM-dd", with a calendar pop-up
    Table,         // a read-only list in report mode, one whole row selected at a time
    ToolButton,    // a small button, as beside a drop-down
    Custom,        // the slot's own widget class, made with its (QWidget* parent) constructor
    Tabs,          // a tab control; later rows name it as the parent of its pages
    Page,          // a page of the tab control named as its parent; text is the tab's title, rect unused.
                   // Rows on a page give their rect relative to the tab control, wherever the style puts
                   // the page below its tab bar.
};

// The window's typed pointer that receives a built control. The kind of a row must make a widget of the
// pointer's class; a mismatch is a programming error found on the first build of the window.
class Slot {
public:
    Slot() = default;
    template <typename T>
    Slot(T** slot) : target_(slot), assign_(&assign<T>), make_(&make<T>)  // NOLINT: rows read as tables
    {
        static_assert(std::is_base_of_v<QWidget, T>, "a slot holds a widget");
    }

    const void* target() const { return target_; }
    // Stores w in the slot; false when w is not of the slot's class.
    bool fill(QWidget* w) const { return !target_ || assign_(target_, w); }
    // A widget of the slot's own class, for Kind::Custom; null when that class has no (QWidget*) constructor.
    QWidget* makeOwn(QWidget* parent) const { return make_ ? make_(parent) : nullptr; }

private:
    template <typename T>
    static bool assign(void* target, QWidget* w)
    {
        T* typed = qobject_cast<T*>(w);
        *static_cast<T**>(target) = typed;
        return typed != nullptr;
    }
    template <typename T>
    static QWidget* make(QWidget* parent)
    {
        if constexpr (std::is_constructible_v<T, QWidget*>)
            return new T(parent);
        else
            return nullptr;
    }

    void* target_ = nullptr;
    bool (*assign_)(void*, QWidget*) = nullptr;
    QWidget* (*make_)(QWidget*) = nullptr;
};

// One control of a window's table, filled into the window's typed pointer.
struct Row {
    Slot slot;
    const char* name;  // objectName, UTF-8
    Kind kind;
    QRect rect;                        // within the parent
    const char* text = "";             // UTF-8
    const char* accessible = nullptr;  // accessible name of a control the user types into or picks from
    const void* parent = nullptr;      // the slot of a group box or page built earlier; null: the form itself
};

// Creates the controls on form in table order (which is also the tab order) and fills each row's slot.
void place(QWidget* form, std::initializer_list<Row> rows);

// The title-bar buttons of a window with a fixed border: the close button, and a minimise button where named.
enum class Buttons { CloseOnly, Minimize };

// Gives a window a fixed border: the fixed client size, and exactly the title-bar buttons named. It keeps its
// type (window or dialog).
void fixSize(QWidget* window, int width, int height, Buttons buttons = Buttons::CloseOnly);

// Draws a drop-down narrower than the style would: a slimmer arrow and a smaller inner margin, so that a box of a
// small fixed width still shows its item whole beside a whole arrow.
void compactDropDown(QComboBox* box);

// Where the top-left corner of a frame goes to centre it in the available area; a frame larger than the area
// keeps its top-left corner, and so its title bar, inside.
QPoint centredFramePosition(QSize frame, const QRect& available);

// Places a window that has not been shown yet so that it opens centred on its owner's screen (the primary one
// without an owner), instead of where the window manager or the owner would put it. Its frame is not known
// before it is shown: the owner's frame margins stand in for its own until it is first painted.
void centreOnScreen(QWidget* window);

}  // namespace Form
