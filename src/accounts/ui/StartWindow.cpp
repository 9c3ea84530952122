#include "accounts/ui/StartWindow.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QStackedWidget>
#include <QTabWidget>

#include "accounts/AccountBooks.h"
#include "accounts/ui/PasswordBox.h"
#include "app/AppContext.h"
#include "common/Desktop.h"
#include "common/Prompter.h"
#include "common/WebAddresses.h"
#include "common/ui/Form.h"
#include "common/ui/Icons.h"
#include "storage/RememberedLogin.h"

namespace {

const char* const TabRect = "tabRect";

// Stands for the remembered token in the password box; a user never types it.
const QChar TokenChar(0xE000);
const QString TokenPlaceholder(8, TokenChar);

const QString LoginFailed = QStringLiteral("登录账本失败，请检查密码是否正确！？");
const QString AddSucceeded = QStringLiteral("添加账户成功！");
const QString RetrieveNoMatch = QStringLiteral("您输入的账户名不存在或者密保问答不正确！请想好后重新输入。");
const QString RetrieveFailed = QStringLiteral("修改密码失败！请检查是否被杀毒软件误拦截了？");

// The window's frame is drawn by the system; this client size gives the 479x314 outer size with a
// thin frame and one title bar, leaving the tab control 4 px from the left and right and 8 px from
// the top and bottom.
constexpr QSize ClientSize(472, 288);

}  // namespace

StartWindow::StartWindow(AppContext& ctx, QWidget* parent) : QWidget(parent, Qt::Window), ctx_(ctx)
{
    setWindowTitle(QStringLiteral("松果记账本"));
    setWindowIcon(Icons::app());
    // The program's only window before a login: it can be put away like any program's.
    Form::fixSize(this, ClientSize.width(), ClientSize.height(), Form::Buttons::Minimize);

    tabs_ = new QTabWidget(this);
    tabs_->setObjectName(QStringLiteral("tabs"));
    tabs_->setGeometry(4, 8, 464, 272);
    buildLoginPage();
    buildAddPage();
    buildRetrievePage();
    tabs_->setCurrentIndex(0);
    showHeaderLabels(0);
    connect(tabs_, &QTabWidget::currentChanged, this, &StartWindow::showHeaderLabels);

    // Positions are given relative to the tab control; the pages start below the tab bar, wherever
    // the style puts it.
    if (auto* stack = tabs_->findChild<QStackedWidget*>())
        stack->installEventFilter(this);
    layOutPages();
}

QWidget* StartWindow::place(QWidget* page, QWidget* control, const QRect& onTabs)
{
    control->setParent(page);
    control->setProperty(TabRect, onTabs);
    return control;
}

void StartWindow::headerLabel(const QString& objectName, const QString& text, const QRect& onTabs, int pageIndex)
{
    // Sits in the tab bar's row, right of the tabs, so it belongs to the tab control, not the page.
    auto* label = new QLabel(text, tabs_);
    label->setObjectName(objectName);
    label->setGeometry(onTabs);
    label->setProperty("page", pageIndex);
    headerLabels_ << label;
}

void StartWindow::showHeaderLabels(int pageIndex)
{
    for (QLabel* label : std::as_const(headerLabels_)) {
        label->setVisible(label->property("page").toInt() == pageIndex);
        label->raise();
    }
}

void StartWindow::layOutPages()
{
    for (int i = 0; i < tabs_->count(); ++i) {
        QWidget* page = tabs_->widget(i);
        const QPoint offset = page->mapTo(tabs_, QPoint(0, 0));
        for (QWidget* child : page->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            const QVariant rect = child->property(TabRect);
            if (rect.isValid())
                child->setGeometry(rect.toRect().translated(-offset));
        }
    }
}

bool StartWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Move || event->type() == QEvent::Resize)
        layOutPages();
    return QWidget::eventFilter(watched, event);
}

namespace {

QLabel* makeLabel(const QString& objectName, const QString& text)
{
    auto* label = new QLabel(text);
    label->setObjectName(objectName);
    return label;
}

// The accessible name is the label's text without the colon and inner blanks.
void nameAfter(QWidget* control, QLabel* label)
{
    QString name = label->text();
    name.remove(QChar(u'：')).remove(QLatin1Char(' '));
    control->setAccessibleName(name);
    label->setBuddy(control);
}

QLineEdit* makeEdit(const QString& objectName)
{
    auto* edit = new QLineEdit;
    edit->setObjectName(objectName);
    return edit;
}

QPushButton* makeButton(const QString& objectName, const QString& text)
{
    auto* button = new QPushButton(text);
    button->setObjectName(objectName);
    return button;
}

}  // namespace

void StartWindow::buildLoginPage()
{
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("loginPage"));
    tabs_->addTab(page, QStringLiteral("登录账本"));
    headerLabel(QStringLiteral("loginSlogan"), QStringLiteral("最简易的流水账记录软件"), {324, 0, 136, 24}, 0);

    auto* nameLabel = makeLabel(QStringLiteral("loginNameLabel"), QStringLiteral("账户名："));
    place(page, nameLabel, {88, 87, 48, 24});
    nameCombo_ = new QComboBox;
    nameCombo_->setObjectName(QStringLiteral("nameCombo"));
    place(page, nameCombo_, {144, 87, 232, 20});
    nameAfter(nameCombo_, nameLabel);

    auto* passwordLabel = makeLabel(QStringLiteral("loginPasswordLabel"), QStringLiteral("密  码："));
    place(page, passwordLabel, {88, 129, 48, 24});
    passwordEdit_ = makeEdit(QStringLiteral("passwordEdit"));
    makePasswordBox(passwordEdit_);
    place(page, passwordEdit_, {144, 127, 232, 28});
    nameAfter(passwordEdit_, passwordLabel);

    rememberCheck_ = new QCheckBox(QStringLiteral("记住密码"));
    rememberCheck_->setObjectName(QStringLiteral("rememberCheck"));
    rememberCheck_->setAccessibleName(QStringLiteral("记住密码"));
    place(page, rememberCheck_, {168, 167, 80, 24});

    loginButton_ = makeButton(QStringLiteral("loginButton"), QStringLiteral("登录账本"));
    place(page, loginButton_, {284, 163, 79, 32});

    connect(nameCombo_, &QComboBox::currentIndexChanged, this, [this] {
        if (!loading_)
            dropToken();
    });
    connect(passwordEdit_, &QLineEdit::textEdited, this, &StartWindow::onPasswordEdited);
    connect(passwordEdit_, &QLineEdit::returnPressed, this, &StartWindow::logIn);
    connect(loginButton_, &QPushButton::clicked, this, &StartWindow::logIn);
}

void StartWindow::buildAddPage()
{
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("addPage"));
    tabs_->addTab(page, QStringLiteral("添加账户"));
    headerLabel(QStringLiteral("addSlogan"), QStringLiteral("可以添加无限个账户（账本）"), {300, 0, 160, 24}, 1);

    auto addLabel = [&](const char* objectName, const QString& text, int top) {
        auto* label = makeLabel(QLatin1String(objectName), text);
        place(page, label, {60, top, 56, 24});
        return label;
    };
    auto addHint = [&](const char* objectName, const QString& text, int top) {
        place(page, makeLabel(QLatin1String(objectName), text), {324, top, 88, 24});
    };

    QLabel* label = addLabel("addNameLabel", QStringLiteral("账 户 名："), 47);
    addNameEdit_ = makeEdit(QStringLiteral("addNameEdit"));
    place(page, addNameEdit_, {124, 47, 192, 25});
    nameAfter(addNameEdit_, label);
    addHint("addNameHint", QStringLiteral("20个字符以内"), 47);

    label = addLabel("addPasswordLabel", QStringLiteral("登录密码："), 81);
    addPasswordEdit_ = makeEdit(QStringLiteral("addPasswordEdit"));
    makePasswordBox(addPasswordEdit_);
    place(page, addPasswordEdit_, {124, 81, 192, 25});
    nameAfter(addPasswordEdit_, label);
    addHint("addPasswordHint", QStringLiteral("不超过16个字符"), 81);

    label = addLabel("addConfirmLabel", QStringLiteral("确认密码："), 115);
    addConfirmEdit_ = makeEdit(QStringLiteral("addConfirmEdit"));
    makePasswordBox(addConfirmEdit_);
    place(page, addConfirmEdit_, {124, 115, 192, 25});
    nameAfter(addConfirmEdit_, label);

    label = addLabel("addQuestionLabel", QStringLiteral("密保问题："), 149);
    addQuestionCombo_ = new QComboBox;
    addQuestionCombo_->setObjectName(QStringLiteral("addQuestionCombo"));
    addQuestionCombo_->setEditable(true);
    addQuestionCombo_->setInsertPolicy(QComboBox::NoInsert);
    addQuestionCombo_->addItems(AccountBooks::presetQuestions());
    addQuestionCombo_->setCurrentIndex(-1);
    place(page, addQuestionCombo_, {124, 152, 192, 25});
    nameAfter(addQuestionCombo_, label);
    addHint("addQuestionHint", QStringLiteral("不超过30个字符"), 152);

    label = addLabel("addAnswerLabel", QStringLiteral("密保答案："), 183);
    addAnswerEdit_ = makeEdit(QStringLiteral("addAnswerEdit"));
    place(page, addAnswerEdit_, {124, 183, 192, 25});
    nameAfter(addAnswerEdit_, label);
    addHint("addAnswerHint", QStringLiteral("不超过30个字符"), 183);

    addButton_ = makeButton(QStringLiteral("addButton"), QStringLiteral("确定添加"));
    place(page, addButton_, {284, 217, 80, 33});
    connect(addButton_, &QPushButton::clicked, this, &StartWindow::addBook);
}

void StartWindow::buildRetrievePage()
{
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("retrievePage"));
    tabs_->addTab(page, QStringLiteral("取回密码"));

    // The address is too long for the tab bar's row (252, 0, 208, 24), so the line sits at the foot
    // of the page, ending where that label would end.
    QString address = WebAddresses::Home;
    address.remove(QRegularExpression(QStringLiteral("^https?://")));
    auto* web = makeLabel(QStringLiteral("webLabel"),
                          QStringLiteral("松果官网：<a href=\"%1\">%2</a> （%3）")
                              .arg(WebAddresses::Home, address.toHtmlEscaped(), WebAddresses::Maker));
    web->setTextFormat(Qt::RichText);
    web->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    web->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    place(page, web, {4, 240, 456, 24});
    connect(web, &QLabel::linkActivated, this, [this](const QString& url) { ctx_.desktop.openUrl(url); });

    auto addRow = [&](const char* labelName, const QString& text, const char* editName, int labelTop, int editTop) {
        auto* label = makeLabel(QLatin1String(labelName), text);
        place(page, label, {88, labelTop, 64, 32});
        auto* edit = makeEdit(QLatin1String(editName));
        place(page, edit, {160, editTop, 200, 25});
        nameAfter(edit, label);
        return edit;
    };
    retrieveNameEdit_ = addRow("retrieveNameLabel", QStringLiteral("账 户 名："), "retrieveNameEdit", 64, 67);
    retrieveQuestionEdit_ =
        addRow("retrieveQuestionLabel", QStringLiteral("密保问题："), "retrieveQuestionEdit", 108, 111);
    retrieveAnswerEdit_ = addRow("retrieveAnswerLabel", QStringLiteral("密保答案："), "retrieveAnswerEdit", 152, 155);

    retrieveButton_ = makeButton(QStringLiteral("retrieveButton"), QStringLiteral("确定取回"));
    place(page, retrieveButton_, {284, 192, 80, 33});
    connect(retrieveButton_, &QPushButton::clicked, this, &StartWindow::retrievePassword);
}

void StartWindow::fill()
{
    loadNames({});
    passwordEdit_->clear();
    token_.clear();
    rememberCheck_->setChecked(false);

    const RememberedLogin remembered = RememberedLogin::read(ctx_.dataDir);
    const int index = nameCombo_->findText(remembered.name, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (remembered.name.isEmpty() || index < 0)
        return;
    loading_ = true;
    nameCombo_->setCurrentIndex(index);
    loading_ = false;
    // A token of an earlier release (the stored password form), junk, or one the book no longer has is not
    // offered: login.ini may lag behind a change of the book when the program was ended in between.
    if (LoginToken::isWellFormed(remembered.token) &&
        AccountBooks(ctx_.accountDb).loginWithToken(remembered.name, remembered.token).status != CheckStatus::Wrong) {
        token_ = remembered.token;
        passwordEdit_->setText(TokenPlaceholder);
        rememberCheck_->setChecked(true);
    }
}

void StartWindow::loadNames(const QString& select)
{
    const QString before = nameCombo_->currentText();
    loading_ = true;
    nameCombo_->clear();
    nameCombo_->addItems(AccountBooks(ctx_.accountDb).names());
    if (!select.isEmpty())
        nameCombo_->setCurrentIndex(nameCombo_->findText(select, Qt::MatchExactly | Qt::MatchCaseSensitive));
    loading_ = false;
    if (nameCombo_->currentText() != before)
        dropToken();
}

void StartWindow::dropToken()
{
    if (token_.isEmpty())
        return;
    token_.clear();
    passwordEdit_->clear();
}

void StartWindow::onPasswordEdited(const QString& text)
{
    if (token_.isEmpty())
        return;
    // The first keystroke replaces the placeholder: only what the user typed stays.
    token_.clear();
    QString typed = text;
    typed.remove(TokenChar);
    passwordEdit_->setText(typed);
}

void StartWindow::logIn()
{
    AccountBooks books(ctx_.accountDb);
    const QString name = nameCombo_->currentText();
    const AccountBooks::LoginResult result =
        token_.isEmpty() ? books.login(name, passwordEdit_->text()) : books.loginWithToken(name, token_);
    if (result.status != CheckStatus::Ok) {
        ctx_.prompter.warn(Titles::Warning,
                           result.status == CheckStatus::Failed ? AccountMessages::ReadFailed : LoginFailed);
        return;
    }
    const BookRef& book = result.book;
    ctx_.setCurrentBook(book.id, book.name);
    // Each login with 记住密码 issues a new token; without it the book's token stops working. The login stands
    // even when this cannot be stored or login.ini cannot be written: remembering is a convenience.
    RememberedLogin remembered{book.name, {}};
    if (rememberCheck_->isChecked())
        remembered.token = LoginToken::issue(ctx_.accountDb, book.id);
    else if (!LoginToken::forget(ctx_.accountDb, book.id))
        qWarning("login token not dropped");
    QString error;
    if (!RememberedLogin::write(ctx_.dataDir, remembered, &error))
        qWarning("login.ini not written: %s", qPrintable(error));
    emit loggedIn();
}

void StartWindow::addBook()
{
    const NewBook book{addNameEdit_->text(), addPasswordEdit_->text(), addConfirmEdit_->text(),
                       addQuestionCombo_->currentText(), addAnswerEdit_->text()};
    const AccountBooks::CreateResult result = AccountBooks(ctx_.accountDb).create(book);
    if (!result.ok()) {
        ctx_.prompter.warn(Titles::Warning, result.error);
        return;
    }
    ctx_.prompter.inform(Titles::Success, AddSucceeded);
    loadNames(book.name.trimmed());
    for (QLineEdit* edit : {addNameEdit_, addPasswordEdit_, addConfirmEdit_, addAnswerEdit_})
        edit->clear();
    addQuestionCombo_->setCurrentIndex(-1);
    addQuestionCombo_->clearEditText();
    tabs_->setCurrentIndex(0);
    passwordEdit_->setFocus();
}

void StartWindow::retrievePassword()
{
    const QString name = retrieveNameEdit_->text().trimmed();
    const AccountBooks::RetrieveResult result =
        AccountBooks(ctx_.accountDb).retrieve(name, retrieveQuestionEdit_->text(), retrieveAnswerEdit_->text());
    using Status = AccountBooks::RetrieveResult::Status;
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
    const int index = nameCombo_->findText(name, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (index >= 0)
        nameCombo_->setCurrentIndex(index);
    if (nameCombo_->currentText() == name)
        dropToken();
    for (QLineEdit* edit : {retrieveNameEdit_, retrieveQuestionEdit_, retrieveAnswerEdit_})
        edit->clear();
    tabs_->setCurrentIndex(0);
    passwordEdit_->setFocus();
}

void StartWindow::closeEvent(QCloseEvent* event)
{
    if (!ctx_.book.isOpen())
        emit closed();
    QWidget::closeEvent(event);
}
