#include "info/tickhistorydialog.h"

#include "info/daterangebar.h"
#include "info/historygrid.h"
#include "info/historyquery.h"
#include "info/infocontext.h"
#include "info/querytimeout.h"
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
    m_productCombo = new QComboBox(this);
    m_productCombo->setObjectName(QStringLiteral("productCombo"));
    m_productCombo->setMinimumWidth(140);
    form->addWidget(m_productCombo, 0, 1, 1, 4);
    form->addWidget(new QLabel(QStringLiteral("日期"), this), 1, 0);
    m_dateEdit = new MaskedDateEdit(this);
    m_dateEdit->setObjectName(QStringLiteral("dateEdit"));
    form->addWidget(m_dateEdit, 1, 1, 1, 4);
    auto *digits = new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d{0,2}")), this);
    m_hourEdit = new QLineEdit(this);
    m_hourEdit->setObjectName(QStringLiteral("hourEdit"));
    m_hourEdit->setMaxLength(2);
    m_hourEdit->setValidator(digits);
    m_hourEdit->setFixedWidth(36);
    m_minuteEdit = new QLineEdit(this);
    m_minuteEdit->setObjectName(QStringLiteral("minuteEdit"));
    m_minuteEdit->setMaxLength(2);
    m_minuteEdit->setValidator(digits);
    m_minuteEdit->setFixedWidth(36);
    form->addWidget(m_hourEdit, 2, 1);
    form->addWidget(new QLabel(QStringLiteral("時"), this), 2, 2);
    form->addWidget(m_minuteEdit, 2, 3);
    form->addWidget(new QLabel(QStringLiteral("分"), this), 2, 4);
    form->setColumnStretch(5, 1);
    outer->addLayout(form);

    auto *buttons = new QHBoxLayout;
    m_queryButton = new QPushButton(QStringLiteral("查詢"), this);
    m_queryButton->setObjectName(QStringLiteral("queryButton"));
    m_queryButton->setEnabled(false);
    m_queryButton->setAutoDefault(false);
    m_closeButton = new QPushButton(QStringLiteral("關閉"), this);
    m_closeButton->setObjectName(QStringLiteral("closeButton"));
    m_closeButton->setAutoDefault(false);
    buttons->addWidget(m_queryButton);
    buttons->addWidget(m_closeButton);
    buttons->addStretch(1);
    outer->addLayout(buttons);

    m_tickGrid = new HistoryGrid(this);
    m_tickGrid->setObjectName(QStringLiteral("tickGrid"));
    outer->addWidget(m_tickGrid, 1);
    clearTickGrid(*m_tickGrid->cells());
    m_tickGrid->setColumnWidths({120, 110, 66});
    resize(360, 560);

    connect(m_queryButton, &QPushButton::clicked, this, &TickHistoryDialog::query);
    m_timeout = new QueryTimeout(ctx->queryTimeoutMs, this);
    connect(m_timeout, &QueryTimeout::timedOut, this, &TickHistoryDialog::showTimedOut);
    connect(m_closeButton, &QPushButton::clicked, this, &QDialog::close);
    connect(m_productCombo, &QComboBox::activated, this, &TickHistoryDialog::productChosen);
    connect(m_hourEdit, &QLineEdit::editingFinished, this, [this] {
        if (m_hourEdit->text().trimmed().isEmpty())
            m_hourEdit->setText(twoDigits(m_ctx->serverTime().hour()));
    });
    connect(m_minuteEdit, &QLineEdit::editingFinished, this, [this] {
        if (m_minuteEdit->text().trimmed().isEmpty())
            m_minuteEdit->setText(twoDigits(m_ctx->serverTime().minute()));
    });
}

void TickHistoryDialog::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    m_queryButton->setEnabled(m_ctx->quoteConnected());
    m_tickGrid->setSelectedRow(-1);
    fillProducts();
    const QTime now = m_ctx->serverTime();
    m_hourEdit->setText(twoDigits(now.hour()));
    m_minuteEdit->setText(twoDigits(now.minute()));
}

void TickHistoryDialog::fillProducts()
{
    m_productCombo->clear();
    m_products.clear();
    if (m_ctx->stores)
        m_products = tickProductEntries(m_ctx->stores->productMaster, m_ctx->stores->quotes);
    for (const TickProductEntry &p : m_products)
        m_productCombo->addItem(p.label);
    if (!m_products.isEmpty()) {
        m_productCombo->setCurrentIndex(0);
        productChosen(0);
    }
}

void TickHistoryDialog::productChosen(int index)
{
    if (index < 0 || index >= m_products.size())
        return;
    const QDateTime dt = fromDayCount(m_products[index].tradingDate);
    if (dt.isValid() && m_products[index].tradingDate > 0)
        m_dateEdit->setDate(dt.date());
}

bool TickHistoryDialog::query()
{
    const int index = m_productCombo->currentIndex();
    const bool selected = index >= 0 && index < m_products.size();
    const TickQueryCheck r = checkTickQuery(m_ctx->quoteConnected(), selected, m_dateEdit->text(), m_hourEdit->text(),
                                            m_minuteEdit->text(), m_ctx->marketDate());
    if (!r.ok()) {
        m_ctx->showBox(r.error);
        if (r.resetDate)
            m_dateEdit->setDate(m_ctx->marketDate());
        if (r.focus == TickQueryCheck::Focus::Product)
            m_productCombo->setFocus();
        else if (r.focus == TickQueryCheck::Focus::Date)
            m_dateEdit->focusField();
        return false;
    }
    m_hourEdit->setText(twoDigits(r.hour));
    m_minuteEdit->setText(twoDigits(r.minute));
    m_tickGrid->setSelectedRow(-1);
    m_reference = 0;
    m_store = nullptr;
    clearTickGrid(*m_tickGrid->cells(), QueryingText);
    m_queryButton->setEnabled(false);
    m_ctx->toQuote(buildHistoryTickQuery(m_products[index].productId, dayCountOfDate(r.date),
                                         timeOfDayFraction(r.hour, r.minute)));
    m_timeout->start();
    m_tickGrid->setFocus();
    return true;
}

void TickHistoryDialog::showTicks(const Store<HistoryTickRecord> *store, qint32 referencePrice)
{
    if (!m_timeout->accept())
        return;
    m_store = store;
    m_reference = referencePrice;
    QMetaObject::invokeMethod(this, &TickHistoryDialog::rebuild, Qt::QueuedConnection);
}

void TickHistoryDialog::rebuild()
{
    try {
        if (m_store)
            fillTicks(*m_tickGrid->cells(), *m_store, m_reference);
        else
            clearTickGrid(*m_tickGrid->cells(), NoDataText);
    } catch (const std::exception &) {
        // The button below comes back in every case.
    }
    m_tickGrid->contentReplaced();
    m_queryButton->setEnabled(true);
}

void TickHistoryDialog::showTimedOut()
{
    m_store = nullptr;
    m_reference = 0;
    clearTickGrid(*m_tickGrid->cells(), TimedOutText);
    m_tickGrid->setSelectedRow(-1);
    m_queryButton->setEnabled(m_ctx->quoteConnected());
}
