/*
 * Edits one option list as plain text. The constructor lays out a caption, the text box and a save
 * button, then starts load. load reads the file on a background worker and lays it into a
 * QTextDocument there. showLoaded then installs that document in the box on the window thread.
 * Until that happens the box is read-only and save is disabled. save writes the whole text back,
 * logs the edit, reports the outcome and emits saved. editOptionList opens the dialog window-modal
 * and lets it delete itself when it closes.
 */
#include "common/ui/ListEditorDialog.h"

#include "app/AppContext.h"
#include "common/Prompter.h"
#include "common/ui/Background.h"
#include "common/ui/Form.h"
#include "common/ui/Icons.h"

#include <QLabel>
#include <QPlainTextDocumentLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextDocument>
#include <QThread>

#include <memory>

namespace {

// A document built on a worker, handed to the window that asked for it. When the window is gone first, the
// document is deleted on the window's thread, where it lives by then.
struct DeleteLater {
    void operator()(QTextDocument* document) const { document->deleteLater(); }
};
using LoadedText = std::shared_ptr<std::unique_ptr<QTextDocument, DeleteLater>>;

LoadedText loadText(const QString& dataDir, OptionLists::List list, QThread* windowThread)
{
    // The document is made without a parent, because Qt can only move a parentless object to
    // another thread.
    auto loaded = std::make_shared<std::unique_ptr<QTextDocument, DeleteLater>>(new QTextDocument);
    QTextDocument& document = **loaded;
    // Every line becomes a block of the document: for a long list this, not reading, is the slow part.
    document.setUndoRedoEnabled(false);
    document.setPlainText(OptionLists::readText(dataDir, list));
    document.setUndoRedoEnabled(true);
    document.setModified(false);
    // moveToThread is called on the worker that created the document, which is the thread it lives
    // in. Moving it to the window's thread lets showLoaded give it a parent there.
    document.moveToThread(windowThread);
    return loaded;
}

}  // namespace

ListEditorDialog::ListEditorDialog(AppContext& ctx, OptionLists::List list, QWidget* parent)
    : QDialog(parent), ctx_(ctx), list_(list)
{
    setObjectName(QStringLiteral("列表编辑窗口"));
    setWindowTitle(QStringLiteral("管理") + OptionLists::name(list));
    setWindowIcon(Icons::app());
    Form::fixSize(this, 300, 452);

    placeControls();
    connect(ui_.save, &QPushButton::clicked, this, &ListEditorDialog::save);
    load();
}

void ListEditorDialog::placeControls()
{
    Form::place(this, {
                          {&ui_.caption, "透明标签1", Form::Kind::Label, {8, 8, 264, 16}, "一行一个："},
                          {&ui_.edit, "编辑框1", Form::Kind::TextEdit, {2, 31, 290, 336}, "", "一行一个"},
                          {&ui_.save, "按钮1", Form::Kind::Button, {99, 376, 96, 40}, "保存"},
                      });
    ui_.caption->setBuddy(ui_.edit);
    ui_.edit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    ui_.edit->setLineWrapMode(QPlainTextEdit::NoWrap);
    ui_.edit->setReadOnly(true);
    ui_.edit->setPlaceholderText(QStringLiteral("正在读取，请稍等……"));
    ui_.save->setAutoDefault(false);
    ui_.save->setEnabled(false);
}

void ListEditorDialog::load()
{
    const QString dataDir = ctx_.dataDir;
    const OptionLists::List list = list_;
    QThread* windowThread = thread();
    // The worker lambda copies the directory, the list and the thread, so it reads no member of
    // the dialog. release takes the document out of the shared holder, so its deleter no longer
    // runs for it once the box owns it.
    runInBackground(
        ctx_.background, this, [dataDir, list, windowThread] { return loadText(dataDir, list, windowThread); },
        [this](const LoadedText& text) { showLoaded(text->release()); }, AtExit::Drop);
}

void ListEditorDialog::showLoaded(QTextDocument* document)
{
    // Parenting the document to the box makes the box delete it.
    document->setParent(ui_.edit);
    // QPlainTextEdit can only show a document that has a QPlainTextDocumentLayout, so one is set
    // before setDocument.
    document->setDocumentLayout(new QPlainTextDocumentLayout(document));
    ui_.edit->setDocument(document);
    ui_.edit->setPlaceholderText(QString());
    ui_.edit->setReadOnly(false);
    ui_.save->setEnabled(true);
    // From here on save may write: loaded_ is what save tests.
    loaded_ = true;
    emit loaded();
}

bool ListEditorDialog::save()
{
    // Half a list must never replace the whole file.
    if (!loaded_)
        return false;
    const QString name = OptionLists::name(list_);
    // The whole text in the box replaces the file.
    if (!OptionLists::writeText(ctx_.dataDir, list_, ui_.edit->toPlainText())) {
        ctx_.prompter.warn(Titles::Warning,
                           QStringLiteral("保存") + name + QStringLiteral("失败！请检查文件是否可以写入。"));
        return false;
    }
    ctx_.writeLog(QStringLiteral("编辑") + name);
    ctx_.prompter.inform(Titles::Success, QStringLiteral("保存") + name + QStringLiteral("成功！"));
    emit saved();
    return true;
}

ListEditorDialog* editOptionList(AppContext& ctx, QWidget* parent, OptionLists::List list)
{
    auto* dialog = new ListEditorDialog(ctx, list, parent);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    // open returns at once. Window modality blocks only the parent's window while the dialog is
    // up.
    dialog->open();
    return dialog;
}
