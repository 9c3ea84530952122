/*
 * Builds the fixed list of statement layouts the program knows. Each layout pairs the header
 * titles that identify a statement with the column titles that hold its time, amount, direction,
 * counterparty and other fields. app() fills the parts shared by app-style layouts, and bank()
 * fills those shared by bank layouts. build() then adds each source's own columns and rules, and
 * all() keeps the result in one static vector that byId() searches.
 */
#include "formats/StatementLayouts.h"

namespace StatementLayouts {

namespace {

// Commas separate titles, and SkipEmptyParts drops empty pieces, so "a,,b" gives two titles. An
// empty string and a null pointer both give an empty list, which is how a layout leaves a field
// unset.
QStringList split(const char16_t* titles)
{
    return titles ? QString::fromUtf16(titles).split(u',', Qt::SkipEmptyParts) : QStringList();
}

// The parts every layout of a kind shares.
Layout app(const char16_t* id, const char16_t* name, const char16_t* numberWord, const char16_t* header)
{
    Layout l;
    l.id = QString::fromUtf16(id);
    l.name = QString::fromUtf16(name);
    l.numberWord = QString::fromUtf16(numberWord);
    l.header = split(header);
    // App layouts default to the Words rule, with one income word and one expense word read from
    // the direction column. A caller may override the rule afterwards, as the own-export layout
    // does.
    l.rule = Direction::Words;
    l.incomeWords = split(u"收入");
    l.expenseWords = split(u"支出");
    return l;
}

// The id doubles as the display name. Bank layouts get no income or expense words, so a bank that
// uses the Words rule must set its own.
Layout bank(const char16_t* name, const char16_t* header, Direction rule)
{
    Layout l;
    l.id = QString::fromUtf16(name);
    l.name = l.id;
    l.numberWord = OtherNumberWord;
    l.header = split(header);
    l.rule = rule;
    return l;
}

// Push order is the order all() returns and byId() scans, so a repeated id would be hidden behind
// its first occurrence. Every id built here is distinct.
std::vector<Layout> build()
{
    std::vector<Layout> out;

    // This is the only layout marked ownExport. Its rule is switched to TwoColumns because income
    // and expense sit in separate columns. Its numberWord is empty.
    Layout own = app(u"松果记账本", u"松果记账本导出的表格", u"", u"序号,时间,类别,收入,支出,收支账户,经手人,备注");
    own.ownExport = true;
    own.rule = Direction::TwoColumns;
    own.time = split(u"时间");
    own.type = split(u"类别");
    own.income = split(u"收入");
    own.expense = split(u"支出");
    own.method = split(u"收支账户");
    own.handler = split(u"经手人");
    own.goods = split(u"备注");
    out.push_back(own);

    // Where a field lists two titles, such as the amount here, they are alternative column titles
    // for the same field.
    Layout weChat = app(u"微信支付", u"微信支付账单", u"微信", u"交易时间,交易类型,交易对方,收/支,金额(元),当前状态");
    weChat.claimName = QStringLiteral("微信支付");
    weChat.claims = split(u"微信支付账单");
    weChat.time = split(u"交易时间");
    weChat.type = split(u"交易类型");
    weChat.counterparty = split(u"交易对方");
    weChat.goods = split(u"商品");
    weChat.direction = split(u"收/支");
    weChat.amount = split(u"金额(元),金额");
    weChat.method = split(u"支付方式");
    weChat.status = split(u"当前状态");
    weChat.number = split(u"交易单号");
    out.push_back(weChat);

    Layout alipay = app(u"支付宝", u"支付宝账单", u"支付宝", u"交易时间,交易分类,交易对方,收/支,金额,交易状态");
    alipay.claimName = QStringLiteral("支付宝");
    alipay.claims = split(u"支付宝交易记录,支付宝（中国）,支付宝账单");
    alipay.time = split(u"交易时间");
    alipay.type = split(u"交易分类");
    alipay.counterparty = split(u"交易对方");
    alipay.goods = split(u"商品说明");
    alipay.direction = split(u"收/支");
    alipay.amount = split(u"金额,金额(元)");
    alipay.method = split(u"收/付款方式");
    alipay.status = split(u"交易状态");
    alipay.number = split(u"交易订单号");
    out.push_back(alipay);

    // claimName and claims are copied from the newer layout after it is filled, so both layouts
    // accept the same claims and differ by header. The payment-time column feeds time, and the
    // creation-time column feeds laterTime.
    Layout alipayOld = app(u"支付宝（旧版）", u"支付宝账单（旧版）", u"支付宝",
                           u"交易号,交易创建时间,付款时间,交易对方,金额(元),收/支,交易状态");
    alipayOld.claimName = alipay.claimName;
    alipayOld.claims = alipay.claims;
    alipayOld.time = split(u"付款时间");
    alipayOld.laterTime = split(u"交易创建时间");
    alipayOld.type = split(u"类型");
    alipayOld.counterparty = split(u"交易对方");
    alipayOld.goods = split(u"商品名称");
    alipayOld.direction = split(u"收/支");
    alipayOld.amount = split(u"金额(元)");
    alipayOld.status = split(u"交易状态");
    alipayOld.number = split(u"交易号");
    alipayOld.refund = split(u"成功退款(元)");
    alipayOld.fundStatus = split(u"资金状态");
    out.push_back(alipayOld);

    // This layout sets no claimName or claims. It is the only one with refundNotes set.
    Layout jd =
        app(u"京东", u"京东账单", u"京东", u"交易时间,商户名称,交易说明,金额,收/付款方式,交易状态,收/支,交易订单号");
    jd.time = split(u"交易时间");
    jd.counterparty = split(u"商户名称");
    jd.goods = split(u"交易说明");
    jd.amount = split(u"金额");
    jd.method = split(u"收/付款方式");
    jd.status = split(u"交易状态");
    jd.direction = split(u"收/支");
    jd.type = split(u"交易分类");
    jd.number = split(u"交易订单号");
    jd.refundNotes = true;
    out.push_back(jd);

    Layout meituan =
        app(u"美团", u"美团账单", u"美团", u"交易创建时间,交易成功时间,交易类型,订单标题,收/支,实付金额,交易单号");
    meituan.time = split(u"交易成功时间");
    meituan.laterTime = split(u"交易创建时间");
    meituan.type = split(u"交易类型");
    meituan.goods = split(u"订单标题");
    meituan.direction = split(u"收/支");
    meituan.method = split(u"支付方式");
    meituan.amount = split(u"实付金额");
    meituan.number = split(u"交易单号");
    out.push_back(meituan);

    // Both goods and counterparty take two titles each, so either column can supply the field.
    Layout icbc =
        bank(u"工商银行借记卡账单", u"交易日期,摘要,交易详情,交易场所,钞/汇,记账金额(收入),记账金额(支出),对方户名",
             Direction::TwoColumns);
    icbc.time = split(u"交易日期");
    icbc.income = split(u"记账金额(收入)");
    icbc.expense = split(u"记账金额(支出)");
    icbc.goods = split(u"摘要,交易详情");
    icbc.counterparty = split(u"对方户名,交易场所");
    out.push_back(icbc);

    Layout icbcCredit =
        bank(u"工商银行信用卡账单", u"交易日期,记账日期,摘要,交易场所,记账金额(收入),记账金额(支出),对方户名",
             Direction::TwoColumns);
    icbcCredit.time = split(u"交易日期");
    icbcCredit.laterTime = split(u"记账日期");
    icbcCredit.income = split(u"记账金额(收入)");
    icbcCredit.expense = split(u"记账金额(支出)");
    icbcCredit.goods = split(u"摘要");
    icbcCredit.counterparty = split(u"对方户名,交易场所");
    out.push_back(icbcCredit);

    Layout cmb = bank(u"招商银行借记卡账单", u"记账日期,货币,交易金额,联机余额,交易摘要,对手信息", Direction::Signed);
    cmb.time = split(u"记账日期");
    cmb.amount = split(u"交易金额");
    cmb.goods = split(u"交易摘要,客户摘要");
    cmb.counterparty = split(u"对手信息");
    out.push_back(cmb);

    // CardSigned is used here and by one other credit-card layout. yearFromTitle is set only on
    // this layout.
    Layout cmbCredit =
        bank(u"招商银行信用卡账单", u"交易日,记账日,交易摘要,人民币金额,卡号末四位", Direction::CardSigned);
    cmbCredit.time = split(u"交易日");
    cmbCredit.laterTime = split(u"记账日");
    cmbCredit.amount = split(u"人民币金额");
    cmbCredit.goods = split(u"交易摘要");
    cmbCredit.method = split(u"卡号末四位");
    cmbCredit.yearFromTitle = true;
    out.push_back(cmbCredit);

    // The date and the clock come from separate columns (time and clock). The booking date goes to
    // laterTime.
    Layout ccb = bank(u"建设银行借记卡账单", u"记账日,交易日期,交易时间,支出,收入,账户余额,摘要,对方户名",
                      Direction::TwoColumns);
    ccb.time = split(u"交易日期");
    ccb.clock = split(u"交易时间");
    ccb.laterTime = split(u"记账日");
    ccb.income = split(u"收入");
    ccb.expense = split(u"支出");
    ccb.goods = split(u"摘要");
    ccb.counterparty = split(u"对方户名,交易地点");
    out.push_back(ccb);

    Layout abc =
        bank(u"农业银行借记卡账单", u"交易日期,交易时间,交易摘要,交易金额,本次余额,对手信息,日志号", Direction::Signed);
    abc.time = split(u"交易日期");
    abc.clock = split(u"交易时间");
    abc.amount = split(u"交易金额");
    abc.goods = split(u"交易摘要,交易附言");
    abc.counterparty = split(u"对手信息");
    abc.number = split(u"日志号");
    out.push_back(abc);

    // This is the only layout that sets titleWords.
    Layout boc =
        bank(u"中国银行借记卡账单", u"记账日期,记账时间,币别,金额,余额,交易名称,附言,对方账户名", Direction::Signed);
    boc.titleWords = split(u"中国银行");
    boc.time = split(u"记账日期");
    boc.clock = split(u"记账时间");
    boc.amount = split(u"金额");
    boc.goods = split(u"交易名称,附言");
    boc.counterparty = split(u"对方账户名");
    out.push_back(boc);

    // This is the only bank on the Words rule. It therefore supplies its own income and expense
    // words for the 借贷 column, which bank() leaves empty.
    Layout bocom =
        bank(u"交通银行借记卡账单", u"序号,交易日期,交易时间,交易类型,借贷,交易金额,余额,对方户名", Direction::Words);
    bocom.time = split(u"交易日期");
    bocom.clock = split(u"交易时间");
    bocom.direction = split(u"借贷");
    bocom.incomeWords = split(u"贷");
    bocom.expenseWords = split(u"借");
    bocom.amount = split(u"交易金额");
    bocom.type = split(u"交易类型");
    bocom.goods = split(u"摘要");
    bocom.counterparty = split(u"对方户名,交易地点");
    out.push_back(bocom);

    Layout citic =
        bank(u"中信银行信用卡账单", u"交易日期,入账日期,交易描述,卡末四位,结算币种,结算金额", Direction::CardSigned);
    citic.time = split(u"交易日期");
    citic.laterTime = split(u"入账日期");
    citic.amount = split(u"结算金额");
    citic.goods = split(u"交易描述");
    citic.method = split(u"卡末四位");
    out.push_back(citic);

    // The transaction-type column is both the type field and the first goods title.
    Layout spdb = bank(u"浦发银行借记卡账单", u"顺序号,交易日期,交易类型,存入金额,取出金额,余额,交易对手名称",
                       Direction::TwoColumns);
    spdb.time = split(u"交易日期");
    spdb.income = split(u"存入金额");
    spdb.expense = split(u"取出金额");
    spdb.type = split(u"交易类型");
    spdb.goods = split(u"交易类型,附言");
    spdb.counterparty = split(u"交易对手名称");
    out.push_back(spdb);

    return out;
}

}  // namespace

// The function-local static is built once, on the first call, and C++11 makes that initialisation
// thread-safe. References and pointers into it stay valid until the program ends.
const std::vector<Layout>& all()
{
    static const std::vector<Layout> layouts = build();
    return layouts;
}

// A linear scan over all(). It returns nullptr when no id matches; otherwise the pointer refers
// into the static vector.
const Layout* byId(const QString& id)
{
    for (const Layout& l : all()) {
        if (l.id == id)
            return &l;
    }
    return nullptr;
}

}  // namespace StatementLayouts
