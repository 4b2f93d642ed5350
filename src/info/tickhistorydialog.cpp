#include "info/tickhistorydialog.h"

#include "info/daterangebar.h"
#include "info/historygrid.h"
#include "info/historyquery.h"
#include "info/infocontext.h"
#include "protocol/messages.h"
#include "protocol/packet.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

namespace {
QString twoDigits(int v)
{
    return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0'));
}
} // namespace

TickHistoryDialog::TickHistoryDialog(const InfoContext *ctx, QWidget *parent) : QDialog(parent), m_ctx(ctx)
{
    setWindowTitle(QStringLiteral("歷史報價明細"));
    setWindowFlag(Qt::WindowStaysOnTopHint);
    auto *outer = new QVBoxLayout(this);
    auto *note = new QLabel(QStringLiteral("* 3分鐘"), this);
    note->setStyleSheet(QStringLiteral("color: rgb(255,0,0);"));
    outer->addWidget(note);

    auto *form = new QGridLayout;
    form->addWidget(new QLabel(QStringLiteral("商品"), this), 0, 0);
    ProductListCob = new QComboBox(this);
    ProductListCob->setMinimumWidth(140);
    form->addWidget(ProductListCob, 0, 1, 1, 4);
    form->addWidget(new QLabel(QStringLiteral("日期"), this), 1, 0);
    DateEdt = new MaskedDateEdit(this);
    form->addWidget(DateEdt, 1, 1, 1, 4);
    auto *digits = new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d{0,2}")), this);
    HHEdt = new QLineEdit(this);
    HHEdt->setMaxLength(2);
    HHEdt->setValidator(digits);
    HHEdt->setFixedWidth(36);
    MMEdt = new QLineEdit(this);
    MMEdt->setMaxLength(2);
    MMEdt->setValidator(digits);
    MMEdt->setFixedWidth(36);
    form->addWidget(HHEdt, 2, 1);
    form->addWidget(new QLabel(QStringLiteral("時"), this), 2, 2);
    form->addWidget(MMEdt, 2, 3);
    form->addWidget(new QLabel(QStringLiteral("分"), this), 2, 4);
    form->setColumnStretch(5, 1);
    outer->addLayout(form);

    auto *buttons = new QHBoxLayout;
    ViewBtn = new QPushButton(QStringLiteral("查詢"), this);
    ViewBtn->setEnabled(false);
    ViewBtn->setAutoDefault(false);
    CloseBtn = new QPushButton(QStringLiteral("關閉"), this);
    CloseBtn->setAutoDefault(false);
    buttons->addWidget(ViewBtn);
    buttons->addWidget(CloseBtn);
    buttons->addStretch(1);
    outer->addLayout(buttons);

    StkProdTickGrid = new HistoryGrid(this);
    StkProdTickGrid->setObjectName(QStringLiteral("StkProdTickGrid"));
    outer->addWidget(StkProdTickGrid, 1);
    clearTickGrid(*StkProdTickGrid->cells());
    StkProdTickGrid->setColumnWidths({120, 110, 66});
    resize(360, 560);

    connect(ViewBtn, &QPushButton::clicked, this, &TickHistoryDialog::query);
    connect(CloseBtn, &QPushButton::clicked, this, &QDialog::close);
    connect(ProductListCob, &QComboBox::activated, this, &TickHistoryDialog::productChosen);
    connect(HHEdt, &QLineEdit::editingFinished, this, [this] {
        if (HHEdt->text().trimmed().isEmpty())
            HHEdt->setText(twoDigits(m_ctx->localNow().time().hour()));
    });
    connect(MMEdt, &QLineEdit::editingFinished, this, [this] {
        if (MMEdt->text().trimmed().isEmpty())
            MMEdt->setText(twoDigits(m_ctx->localNow().time().minute()));
    });
}

void TickHistoryDialog::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    ViewBtn->setEnabled(m_ctx->quoteConnected());
    StkProdTickGrid->setSelectedRow(-1);
    fillProducts();
    const QTime now = m_ctx->localNow().time();
    HHEdt->setText(twoDigits(now.hour()));
    MMEdt->setText(twoDigits(now.minute()));
}

void TickHistoryDialog::fillProducts()
{
    ProductListCob->clear();
    m_products.clear();
    if (m_ctx->stores)
        m_products = tickProductEntries(m_ctx->stores->productMaster, m_ctx->stores->quotes);
    for (const TickProductEntry &p : m_products)
        ProductListCob->addItem(p.shortName);
    if (!m_products.isEmpty()) {
        ProductListCob->setCurrentIndex(0);
        productChosen(0);
    }
}

void TickHistoryDialog::productChosen(int index)
{
    if (index < 0 || index >= m_products.size())
        return;
    const QDateTime dt = fromDayCount(m_products[index].tradingDate);
    if (dt.isValid() && m_products[index].tradingDate > 0)
        DateEdt->setDate(dt.date());
}

bool TickHistoryDialog::query()
{
    const int index = ProductListCob->currentIndex();
    const bool selected = index >= 0 && index < m_products.size();
    const TickQueryCheck r = checkTickQuery(m_ctx->quoteConnected(), selected, DateEdt->text(), HHEdt->text(),
                                            MMEdt->text(), m_ctx->serverDate());
    if (!r.ok()) {
        m_ctx->showBox(r.error);
        if (r.resetDate)
            DateEdt->setDate(m_ctx->serverDate());
        if (r.focus == TickQueryCheck::Focus::Product)
            ProductListCob->setFocus();
        else if (r.focus == TickQueryCheck::Focus::Date)
            DateEdt->focusField();
        return false;
    }
    HHEdt->setText(twoDigits(r.hour));
    MMEdt->setText(twoDigits(r.minute));
    StkProdTickGrid->setSelectedRow(-1);
    m_reference = 0;
    m_store = nullptr;
    clearTickGrid(*StkProdTickGrid->cells(), QueryingText);
    ViewBtn->setEnabled(false);
    m_ctx->toQuote(buildHistoryTickQuery(m_products[index].productId, dayCountOfDate(r.date),
                                         timeOfDayFraction(r.hour, r.minute)));
    StkProdTickGrid->setFocus();
    return true;
}

void TickHistoryDialog::showTicks(const Store<HistoryTickRecord> *store, qint32 referencePrice)
{
    m_store = store;
    m_reference = referencePrice;
    QMetaObject::invokeMethod(this, &TickHistoryDialog::rebuild, Qt::QueuedConnection);
}

void TickHistoryDialog::rebuild()
{
    try {
        if (m_store)
            fillTicks(*StkProdTickGrid->cells(), *m_store, m_reference);
        else
            clearTickGrid(*StkProdTickGrid->cells(), NoDataText);
    } catch (const std::exception &) {
        // The button below comes back in every case.
    }
    ViewBtn->setEnabled(true);
}
