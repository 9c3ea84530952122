/*
 * Runs the window shown before any book is open, with three tabs: logging in, adding a book and
 * retrieving a password by the security question. Each button copies its fields, hands the work to
 * runInBackground and finishes in a callback. setChecking and checking_ allow only one such check
 * at a time. A remembered token lives only in token_, while the password box shows a placeholder
 * for it. fill sets both from offeredLogin; dropToken, onPasswordEdited and loadNames clear them
 * once the name or the typed text no longer goes with that token.
 */
#include "accounts/ui/StartWindow.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabWidget>

#include "accounts/AccountBooks.h"
#include "app/AppContext.h"
#include "common/Desktop.h"
#include "common/Prompter.h"
#include "common/WebAddresses.h"
#include "common/ui/Background.h"
#include "common/ui/Form.h"
#include "common/ui/Icons.h"

namespace {

// Stands for the remembered token in the password box; a user never types it.
const QChar TokenChar(0xE000);
// Eight copies of TokenChar fill the box while token_ holds a token, so the box looks filled. Its
// text is never sent: logIn uses token_ instead.
const QString TokenPlaceholder(8, TokenChar);

const QString AddSucceeded = QStringLiteral("添加账户成功！");
const QString RetrieveNoMatch = QStringLiteral("您输入的账户名不存在或者密保问答不正确！请想好后重新输入。");
const QString RetrieveFailed = QStringLiteral("修改密码失败！请检查是否被杀毒软件误拦截了？");

// The window's frame is drawn by the system; this client size gives the 479x314 outer size with a
// thin frame and one title bar, leaving the tab control 4 px from the left and right and 8 px from
// the top and bottom.
constexpr QSize ClientSize(472, 288);

}  // namespace

// session_ holds no state of its own, so each background job takes its own copy.
StartWindow::StartWindow(AppContext& ctx, QWidget* parent)
    : QWidget(parent, Qt::Window), ctx_(ctx), session_(ctx.accountDb, ctx.dataDir)
{
    setWindowTitle(QStringLiteral("松果记账本"));
    setWindowIcon(Icons::app());
    // The program's only window before a login: it can be put away like any program's.
    Form::fixSize(this, ClientSize.width(), ClientSize.height(), Form::Buttons::Minimize);

    // Controls on a page give their position relative to the tab control; the slogans sit in the tab bar's
    // row, right of the tabs, so they belong to the tab control, not to a page. The 取回密码 page's web
    // address is too long for that row (252, 0, 208, 24): it sits at the foot of the page, ending where
    // that label would end.
    using K = Form::Kind;
    Ui& u = ui_;
    // Pages and slogans name their parent by the address of the Ui field that Form::place fills
    // for it, the same address given as that parent's first member.
    const void* const tabs = &u.tabs;
    const void* const login = &u.loginPage;
    const void* const add = &u.addPage;
    const void* const retrieve = &u.retrievePage;
    Form::place(
        this,
        {
            {&u.tabs, "tabs", K::Tabs, {4, 8, 464, 272}},
            {&u.loginPage, "loginPage", K::Page, {}, "登录账本", nullptr, tabs},
            {&u.loginSlogan, "loginSlogan", K::Label, {324, 0, 136, 24}, "最简易的流水账记录软件", nullptr, tabs},
            {&u.nameLabel, "loginNameLabel", K::Label, {88, 87, 48, 24}, "账户名：", nullptr, login},
            {&u.name, "nameCombo", K::List, {144, 87, 232, 20}, "", "账户名", login},
            {&u.passwordLabel, "loginPasswordLabel", K::Label, {88, 129, 48, 24}, "密  码：", nullptr, login},
            {&u.password, "passwordEdit", K::PasswordEdit, {144, 127, 232, 28}, "", "密码", login},
            {&u.remember, "rememberCheck", K::CheckBox, {168, 167, 80, 24}, "记住密码", "记住密码", login},
            {&u.login, "loginButton", K::Button, {284, 163, 79, 32}, "登录账本", nullptr, login},
            {&u.checking, "loginChecking", K::Label, {144, 203, 232, 24}, "正在验证密码……", nullptr, login},
            {&u.addPage, "addPage", K::Page, {}, "添加账户", nullptr, tabs},
            {&u.addSlogan, "addSlogan", K::Label, {300, 0, 160, 24}, "可以添加无限个账户（账本）", nullptr, tabs},
            {&u.addNameLabel, "addNameLabel", K::Label, {60, 47, 56, 24}, "账 户 名：", nullptr, add},
            {&u.addName, "addNameEdit", K::Edit, {124, 47, 192, 25}, "", "账户名", add},
            {&u.addNameHint, "addNameHint", K::Label, {324, 47, 88, 24}, "20个字符以内", nullptr, add},
            {&u.addPasswordLabel, "addPasswordLabel", K::Label, {60, 81, 56, 24}, "登录密码：", nullptr, add},
            {&u.addPassword, "addPasswordEdit", K::PasswordEdit, {124, 81, 192, 25}, "", "登录密码", add},
            {&u.addPasswordHint, "addPasswordHint", K::Label, {324, 81, 88, 24}, "不超过16个字符", nullptr, add},
            {&u.addConfirmLabel, "addConfirmLabel", K::Label, {60, 115, 56, 24}, "确认密码：", nullptr, add},
            {&u.addConfirm, "addConfirmEdit", K::PasswordEdit, {124, 115, 192, 25}, "", "确认密码", add},
            {&u.addQuestionLabel, "addQuestionLabel", K::Label, {60, 149, 56, 24}, "密保问题：", nullptr, add},
            {&u.addQuestion, "addQuestionCombo", K::EditableList, {124, 152, 192, 25}, "", "密保问题", add},
            {&u.addQuestionHint, "addQuestionHint", K::Label, {324, 152, 88, 24}, "不超过30个字符", nullptr, add},
            {&u.addAnswerLabel, "addAnswerLabel", K::Label, {60, 183, 56, 24}, "密保答案：", nullptr, add},
            {&u.addAnswer, "addAnswerEdit", K::Edit, {124, 183, 192, 25}, "", "密保答案", add},
            {&u.addAnswerHint, "addAnswerHint", K::Label, {324, 183, 88, 24}, "不超过30个字符", nullptr, add},
            {&u.add, "addButton", K::Button, {284, 217, 80, 33}, "确定添加", nullptr, add},
            {&u.addChecking, "addChecking", K::Label, {60, 217, 216, 33}, "正在保存账户……", nullptr, add},
            {&u.retrievePage, "retrievePage", K::Page, {}, "取回密码", nullptr, tabs},
            {&u.web, "webLabel", K::Label, {4, 240, 456, 24}, "", nullptr, retrieve},
            {&u.retrieveNameLabel, "retrieveNameLabel", K::Label, {88, 64, 64, 32}, "账 户 名：", nullptr, retrieve},
            {&u.retrieveName, "retrieveNameEdit", K::Edit, {160, 67, 200, 25}, "", "账户名", retrieve},
            {&u.questionLabel, "retrieveQuestionLabel", K::Label, {88, 108, 64, 32}, "密保问题：", nullptr, retrieve},
            {&u.retrieveQuestion, "retrieveQuestionEdit", K::Edit, {160, 111, 200, 25}, "", "密保问题", retrieve},
            {&u.answerLabel, "retrieveAnswerLabel", K::Label, {88, 152, 64, 32}, "密保答案：", nullptr, retrieve},
            {&u.retrieveAnswer, "retrieveAnswerEdit", K::Edit, {160, 155, 200, 25}, "", "密保答案", retrieve},
            {&u.retrieve, "retrieveButton", K::Button, {284, 192, 80, 33}, "确定取回", nullptr, retrieve},
            {&u.retrieveChecking,
             "retrieveChecking",
             K::Label,
             {88, 192, 188, 33},
             "正在验证密保……",
             nullptr,
             retrieve},
        });

    const std::pair<QLabel*, QWidget*> buddies[] = {
        {u.nameLabel, u.name},
        {u.passwordLabel, u.password},
        {u.addNameLabel, u.addName},
        {u.addPasswordLabel, u.addPassword},
        {u.addConfirmLabel, u.addConfirm},
        {u.addQuestionLabel, u.addQuestion},
        {u.addAnswerLabel, u.addAnswer},
        {u.retrieveNameLabel, u.retrieveName},
        {u.questionLabel, u.retrieveQuestion},
        {u.answerLabel, u.retrieveAnswer},
    };
    for (const auto& [label, control] : buddies)
        label->setBuddy(control);

    u.checking->setAlignment(Qt::AlignCenter);
    for (QLabel* note : {u.checking, u.addChecking, u.retrieveChecking})
        note->hide();
    // Typed questions are not added to the list, and index -1 leaves the box empty, so no preset
    // is chosen for the user.
    u.addQuestion->setInsertPolicy(QComboBox::NoInsert);
    u.addQuestion->addItems(AccountBooks::presetQuestions());
    u.addQuestion->setCurrentIndex(-1);

    QString address = WebAddresses::Home;
    address.remove(QRegularExpression(QStringLiteral("^https?://")));
    u.web->setText(QStringLiteral("松果官网：<a href=\"%1\">%2</a> （%3）")
                       .arg(WebAddresses::Home, address.toHtmlEscaped(), WebAddresses::Maker));
    u.web->setTextFormat(Qt::RichText);
    u.web->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    u.web->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    // openExternalLinks stays off, so a click reaches only this handler, which opens the address
    // through ctx_.desktop.
    connect(u.web, &QLabel::linkActivated, this, [this](const QString& url) { ctx_.desktop.openUrl(url); });

    u.tabs->setCurrentIndex(0);
    // This is called directly because the connection below is made later, and setting the index
    // the tabs already have emits nothing.
    showHeaderLabels(0);
    connect(u.tabs, &QTabWidget::currentChanged, this, &StartWindow::showHeaderLabels);

    // Picking another name by hand drops a remembered token, since the token belongs to the name
    // login.ini named. loading_ lets fill and loadNames change the selection without this.
    connect(u.name, &QComboBox::currentIndexChanged, this, [this] {
        if (!loading_)
            dropToken();
    });
    // textEdited fires only on user edits, so the setText calls in fill and onPasswordEdited do
    // not come back here.
    connect(u.password, &QLineEdit::textEdited, this, &StartWindow::onPasswordEdited);
    connect(u.password, &QLineEdit::returnPressed, this, &StartWindow::logIn);
    connect(u.login, &QPushButton::clicked, this, &StartWindow::logIn);
    connect(u.add, &QPushButton::clicked, this, &StartWindow::addBook);
    connect(u.retrieve, &QPushButton::clicked, this, &StartWindow::retrievePassword);
}

// Only pages 0 and 1 have a slogan; any other index, such as 2, hides both. raise keeps the shown
// slogan above the tab bar, whose row it shares.
void StartWindow::showHeaderLabels(int pageIndex)
{
    const std::pair<QLabel*, int> slogans[] = {{ui_.loginSlogan, 0}, {ui_.addSlogan, 1}};
    for (const auto& [label, page] : slogans) {
        label->setVisible(page == pageIndex);
        label->raise();
    }
}

// Resets the login page, then applies offeredLogin. A name that is empty or not in the list,
// matched exactly and with case, leaves the list's first name selected and the box empty.
void StartWindow::fill()
{
    loadNames({});
    ui_.password->clear();
    token_.clear();
    ui_.remember->setChecked(false);

    const RememberedLogin remembered = session_.offeredLogin();
    const int index = ui_.name->findText(remembered.name, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (remembered.name.isEmpty() || index < 0)
        return;
    loading_ = true;
    // The name is selected before token_ is set, so this selection cannot clear the token that
    // belongs to it.
    ui_.name->setCurrentIndex(index);
    loading_ = false;
    // An empty token, whether none was remembered or offeredLogin held it back, leaves the box
    // empty and 记住密码 unchecked.
    if (!remembered.token.isEmpty()) {
        token_ = remembered.token;
        ui_.password->setText(TokenPlaceholder);
        ui_.remember->setChecked(true);
    }
}

// Selects select by exact match; a missing name leaves no selection at all. For example, with A
// shown under a token, loadNames("B") shows B, so the token and the placeholder go. loading_ mutes
// the handler that clear and addItems set off.
void StartWindow::loadNames(const QString& select)
{
    const QString before = ui_.name->currentText();
    loading_ = true;
    ui_.name->clear();
    ui_.name->addItems(AccountBooks(ctx_.accountDb).names());
    if (!select.isEmpty())
        ui_.name->setCurrentIndex(ui_.name->findText(select, Qt::MatchExactly | Qt::MatchCaseSensitive));
    loading_ = false;
    if (ui_.name->currentText() != before)
        dropToken();
}

// Does nothing without a token, so a password the user typed survives a change of name.
void StartWindow::dropToken()
{
    if (token_.isEmpty())
        return;
    token_.clear();
    ui_.password->clear();
}

// For example, the user types x after the eight placeholder characters: text holds those eight
// plus x, and the box is left with x. Deleting one character instead leaves an empty box. setText
// does not emit textEdited, so this runs once.
void StartWindow::onPasswordEdited(const QString& text)
{
    if (token_.isEmpty())
        return;
    // The first keystroke replaces the placeholder: only what the user typed stays.
    token_.clear();
    QString typed = text;
    typed.remove(TokenChar);
    ui_.password->setText(typed);
}

// With a note, on shows it and off hides it. With no note, off hides all three notes.
void StartWindow::setChecking(bool on, QLabel* note)
{
    checking_ = on;
    // One check at a time: each of them writes the book list or the remembered login.
    for (QPushButton* button : {ui_.login, ui_.add, ui_.retrieve})
        button->setEnabled(!on);
    if (note)
        note->setVisible(on);
    else if (!on)
        for (QLabel* label : {ui_.checking, ui_.addChecking, ui_.retrieveChecking})
            label->hide();
}

void StartWindow::logIn()
{
    // The button is off while a check runs; Enter in the password box must not start a second one.
    if (checking_)
        return;
    setChecking(true, ui_.checking);
    // The fields are copied at the click, so edits made during the check do not change it. With
    // token_ set, the box holds only the placeholder, and the token goes in place of a password.
    runInBackground(
        ctx_.background, this,
        [session = session_, name = ui_.name->currentText(), password = ui_.password->text(), token = token_,
         remember = ui_.remember->isChecked()] {
            return token.isEmpty() ? session.logIn(name, password, remember)
                                   : session.logInWithToken(name, token, remember);
        },
        [this](const AccountSession::LoginResult& result) {
            setChecking(false);
            // A refused login leaves the name, the box and 记住密码 as they were.
            if (result.status != CheckStatus::Ok) {
                ctx_.prompter.warn(Titles::Warning, result.message());
                return;
            }
            // The book is set before loggedIn is emitted, so its handler finds the book open.
            ctx_.setCurrentBook(result.book.id, result.book.name);
            emit loggedIn();
        });
}

void StartWindow::addBook()
{
    if (checking_)
        return;
    const NewBook book{ui_.addName->text(), ui_.addPassword->text(), ui_.addConfirm->text(),
                       ui_.addQuestion->currentText(), ui_.addAnswer->text()};
    // create's error text is the only result carried back, and empty means the book was stored.
    // The name is trimmed before it is looked up in the reloaded list.
    setChecking(true, ui_.addChecking);
    // Deriving the password's hash takes a noticeable moment.
    runInBackground(
        ctx_.background, this, [db = &ctx_.accountDb, book] { return AccountBooks(*db).create(book).error; },
        [this, name = book.name.trimmed()](const QString& error) { addBookDone(name, error); });
}

void StartWindow::addBookDone(const QString& name, const QString& error)
{
    setChecking(false);
    // On refusal every field stays as typed, for correction.
    if (!error.isEmpty()) {
        ctx_.prompter.warn(Titles::Warning, error);
        return;
    }
    ctx_.prompter.inform(Titles::Success, AddSucceeded);
    // The new book is selected on the login page. Through loadNames, a token remembered for the
    // name shown before is dropped.
    loadNames(name);
    for (QLineEdit* edit : {ui_.addName, ui_.addPassword, ui_.addConfirm, ui_.addAnswer})
        edit->clear();
    ui_.addQuestion->setCurrentIndex(-1);
    // An editable list keeps typed text when its index is -1, so the edit text is cleared as well.
    ui_.addQuestion->clearEditText();
    ui_.tabs->setCurrentIndex(0);
    ui_.password->setFocus();
}

void StartWindow::retrievePassword()
{
    if (checking_)
        return;
    // The name is trimmed both for the lookup and for selecting the book afterwards. The question
    // and answer go as typed.
    const QString name = ui_.retrieveName->text().trimmed();
    setChecking(true, ui_.retrieveChecking);
    runInBackground(
        ctx_.background, this,
        [db = &ctx_.accountDb, name, question = ui_.retrieveQuestion->text(), answer = ui_.retrieveAnswer->text()] {
            return AccountBooks(*db).retrieve(name, question, answer);
        },
        [this, name](const AccountBooks::RetrieveResult& result) { retrieveDone(name, result); });
}

void StartWindow::retrieveDone(const QString& name, const AccountBooks::RetrieveResult& result)
{
    setChecking(false);
    using Status = AccountBooks::RetrieveResult::Status;
    // Each failure has its own warning, and the fields stay as typed.
    if (result.status == Status::NoMatch) {
        ctx_.prompter.warn(Titles::Warning, RetrieveNoMatch);
        return;
    }
    if (result.status == Status::ReadFailed) {
        ctx_.prompter.warn(Titles::Warning, AccountMessages::ReadFailed);
        return;
    }
    if (result.status == Status::UpdateFailed) {
        ctx_.prompter.warn(Titles::Warning, RetrieveFailed);
        return;
    }
    ctx_.prompter.inform(Titles::Success, QStringLiteral("输入正确！给您随机密码：") + result.password +
                                              QStringLiteral("\r\n\r\n请登录账本后及时修改个易记的新密码！"));
    // A remembered token of this book died with the old password.
    const int index = ui_.name->findText(name, Qt::MatchExactly | Qt::MatchCaseSensitive);
    // When the book is already selected, setting its index emits nothing, so the handler would not
    // drop the token; the check below drops it here. A name not in the list leaves the selection
    // alone.
    if (index >= 0)
        ui_.name->setCurrentIndex(index);
    if (ui_.name->currentText() == name)
        dropToken();
    for (QLineEdit* edit : {ui_.retrieveName, ui_.retrieveQuestion, ui_.retrieveAnswer})
        edit->clear();
    ui_.tabs->setCurrentIndex(0);
    ui_.password->setFocus();
}

void StartWindow::closeEvent(QCloseEvent* event)
{
    // closed is emitted only while no book is open, so closing after a login does not signal it.
    // The close itself goes ahead either way.
    if (!ctx_.book.isOpen())
        emit closed();
    QWidget::closeEvent(event);
}
