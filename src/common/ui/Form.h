#pragma once

#include <QHash>
#include <QRect>
#include <QString>
#include <QWidget>

#include <initializer_list>

// Fixed-layout windows built from their control tables: one row per control with its object name, kind,
// position and text, so a window's code reads like its table.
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
};

struct Control {
    const char* name;  // objectName, UTF-8
    Kind kind;
    QRect rect;                        // within the parent
    const char* text = "";             // UTF-8
    const char* accessible = nullptr;  // accessible name of a control the user types into or picks from
    const char* parent = nullptr;      // object name of a group box built earlier; null: the form itself
};

// The widgets of one form by object name.
class Controls {
public:
    template <typename T = QWidget>
    T* get(const QString& name) const
    {
        return qobject_cast<T*>(widgets_.value(name));
    }
    QWidget* operator[](const QString& name) const { return widgets_.value(name); }
    int size() const { return int(widgets_.size()); }

private:
    friend Controls build(QWidget*, std::initializer_list<Control>);
    QHash<QString, QWidget*> widgets_;
};

// Creates the controls on form in table order (which is also the tab order). A parent named but not yet
// built is a programming error and aborts.
Controls build(QWidget* form, std::initializer_list<Control> rows);

// The title-bar buttons of a window with a fixed border: the close button, and a minimise button where named.
enum class Buttons { CloseOnly, Minimize };

// Gives a window a fixed border: the fixed client size, and exactly the title-bar buttons named. It keeps its
// type (window or dialog).
void fixSize(QWidget* window, int width, int height, Buttons buttons = Buttons::CloseOnly);

// Where the top-left corner of a frame goes to centre it in the available area; a frame larger than the area
// keeps its top-left corner, and so its title bar, inside.
QPoint centredFramePosition(QSize frame, const QRect& available);

// Places a window that has not been shown yet so that it opens centred on its owner's screen (the primary one
// without an owner), instead of where the window manager or the owner would put it. Its frame is not known
// before it is shown: the owner's frame margins stand in for its own until it is first painted.
void centreOnScreen(QWidget* window);

}  // namespace Form
