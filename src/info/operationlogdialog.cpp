#include "info/operationlogdialog.h"

#include "info/daterangebar.h"
#include "info/gridrows.h"
#include "info/historyfill.h"
#include "info/historygrid.h"
#include "info/historyquery.h"
#include "info/infocontext.h"
#include "info/querytimeout.h"
#include "protocol/messages.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

OperationLogDialog::OperationLogDialog(const InfoContext *ctx, QWidget *parent) : QDialog(parent), m_ctx(ctx)
{
    setWindowTitle(QStringLiteral("操作日誌"));
    setWindowFlag(Qt::WindowStaysOnTopHint);
    auto *outer = new QVBoxLayout(this);
    m_bar = new DateRangeBar(ctx, true, this);
    outer->addWidget(m_bar);
    m_logGrid = new HistoryGrid(this);
    m_logGrid->setObjectName(QStringLiteral("logGrid"));
    m_logGrid->setWordWrap(true);
    outer->addWidget(m_logGrid, 1);

    auto *bottom = new QHBoxLayout;
    bottom->addWidget(new QLabel(QStringLiteral("總筆數："), this));
    m_totalCountLabel = new QLabel(QStringLiteral("0"), this);
    m_totalCountLabel->setObjectName(QStringLiteral("totalCountLabel"));
    m_totalCountLabel->setStyleSheet(QStringLiteral("color: rgb(255,0,0);"));
    bottom->addWidget(m_totalCountLabel);
    bottom->addSpacing(16);
    bottom->addWidget(new QLabel(QStringLiteral("頁次："), this));
    m_pageCountLabel = new QLabel(QStringLiteral("0 / 0"), this);
    m_pageCountLabel->setObjectName(QStringLiteral("pageCountLabel"));
    bottom->addWidget(m_pageCountLabel);
    bottom->addSpacing(12);
    bottom->addWidget(new QLabel(QStringLiteral("每頁"), this));
    m_pageSizeCombo = new QComboBox(this);
    m_pageSizeCombo->setObjectName(QStringLiteral("pageSizeCombo"));
    for (int size : LogPageSizes)
        m_pageSizeCombo->addItem(QString::number(size), size);
    bottom->addWidget(m_pageSizeCombo);
    bottom->addWidget(new QLabel(QStringLiteral("筆"), this));
    bottom->addSpacing(12);
    m_pageJumpBox = new QSpinBox(this);
    m_pageJumpBox->setObjectName(QStringLiteral("pageJumpBox"));
    m_pageJumpBox->setRange(1, 1);
    bottom->addWidget(m_pageJumpBox);
    m_jumpButton = new QPushButton(QStringLiteral("跳至"), this);
    m_jumpButton->setObjectName(QStringLiteral("jumpButton"));
    m_jumpButton->setAutoDefault(false);
    bottom->addWidget(m_jumpButton);
    bottom->addStretch(1);
    m_firstPageButton = new QPushButton(QStringLiteral("第一頁"), this);
    m_firstPageButton->setObjectName(QStringLiteral("firstPageButton"));
    m_previousPageButton = new QPushButton(QStringLiteral("上一頁"), this);
    m_previousPageButton->setObjectName(QStringLiteral("previousPageButton"));
    m_nextPageButton = new QPushButton(QStringLiteral("下一頁"), this);
    m_nextPageButton->setObjectName(QStringLiteral("nextPageButton"));
    m_lastPageButton = new QPushButton(QStringLiteral("最末頁"), this);
    m_lastPageButton->setObjectName(QStringLiteral("lastPageButton"));
    m_closeButton = new QPushButton(QStringLiteral("關閉"), this);
    m_closeButton->setObjectName(QStringLiteral("closeButton"));
    for (QPushButton *b : {m_firstPageButton, m_previousPageButton, m_nextPageButton, m_lastPageButton, m_closeButton}) {
        b->setAutoDefault(false);
        bottom->addWidget(b);
    }
    outer->addLayout(bottom);

    clearLogGrid(*m_logGrid->cells());
    // The time column is wider than the others' proportion so that a whole date-time fits.
    m_logGrid->setColumnWidths({60, 435, 150, 125});
    m_logGrid->setUniformRowHeight(55);
    m_logGrid->verticalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    m_logGrid->horizontalHeader()->setFixedHeight(25);
    resize(830, 560);
    resetPaging();

    connect(m_closeButton, &QPushButton::clicked, this, &QDialog::close);
    connect(m_bar, &DateRangeBar::queryAccepted, this, &OperationLogDialog::sendQuery);
    m_timeout = new QueryTimeout(ctx->queryTimeoutMs, this);
    connect(m_timeout, &QueryTimeout::timedOut, this, &OperationLogDialog::showTimedOut);
    connect(m_jumpButton, &QPushButton::clicked, this, &OperationLogDialog::jumpToTypedPage);
    connect(m_pageJumpBox, &QSpinBox::editingFinished, this, &OperationLogDialog::jumpToTypedPage);
    connect(m_pageSizeCombo, &QComboBox::activated, this,
            [this](int index) { setPageSize(m_pageSizeCombo->itemData(index).toInt()); });
    m_logGrid->setSortHandler([this](int column, bool ascending) { sortRecords(column, ascending); });
    m_logGrid->setExportSource([this] { return allRows(); });
    connect(m_firstPageButton, &QPushButton::clicked, this, [this] { showLogPage(1); });
    connect(m_lastPageButton, &QPushButton::clicked, this, [this] { showLogPage(totalPages()); });
    connect(m_previousPageButton, &QPushButton::clicked, this, [this] {
        if (m_page > 1)
            showLogPage(m_page - 1);
    });
    connect(m_nextPageButton, &QPushButton::clicked, this, [this] {
        if (m_page < totalPages())
            showLogPage(m_page + 1);
    });
}

int OperationLogDialog::totalPages() const
{
    return logPageCount(m_store ? m_store->count() : 0, m_pageSize);
}

void OperationLogDialog::setPageButtons(bool enabled)
{
    for (QPushButton *b : {m_firstPageButton, m_previousPageButton, m_nextPageButton, m_lastPageButton, m_jumpButton})
        b->setEnabled(enabled);
    m_pageJumpBox->setEnabled(enabled);
}

void OperationLogDialog::resetPaging()
{
    m_page = 1;
    setPageButtons(false);
    m_pageCountLabel->setText(QStringLiteral("0 / 0"));
}

void OperationLogDialog::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    m_logGrid->setSelectedRow(-1);
    resetPaging();
    m_bar->setMarketToday();
}

void OperationLogDialog::sendQuery(QDate start, QDate end)
{
    m_store = nullptr;
    m_order.clear();
    clearLogGrid(*m_logGrid->cells(), QueryingText, m_pageSize);
    m_logGrid->setSelectedRow(-1);
    m_totalCountLabel->setText(QStringLiteral("0"));
    resetPaging();
    m_ctx->toTrading(buildOperationLogQuery(dayCountOfDate(start), dayCountOfDate(end)));
    m_timeout->start();
    m_logGrid->setFocus();
}

void OperationLogDialog::showOperationLog(const Store<OperationLogRecord> *store)
{
    if (!m_timeout->accept())
        return;
    m_store = store;
    m_order.clear();
    // A new reply keeps the chosen sort column.
    if (m_logGrid->sortColumn() >= 0)
        sortRecords(m_logGrid->sortColumn(), m_logGrid->sortAscending());
    m_totalCountLabel->setText(QString::number(store ? store->count() : 0));
    QMetaObject::invokeMethod(this, [this] { showLogPage(1); }, Qt::QueuedConnection);
}

void OperationLogDialog::showLogPage(int page)
{
    try {
        if (!m_store || m_store->isEmpty()) {
            clearLogGrid(*m_logGrid->cells(), NoDataText, m_pageSize);
            return;
        }
        page = qBound(1, page, totalPages());
        fillLogPage(*m_logGrid->cells(), *m_store, page, m_pageSize, m_order);
        m_pageJumpBox->setRange(1, totalPages());
        m_pageJumpBox->setValue(page);
        setPageButtons(true);
        m_page = page;
        m_pageCountLabel->setText(QStringLiteral("%1 / %2").arg(page).arg(totalPages()));
        m_logGrid->setSelectedRow(1);
    } catch (const std::exception &) {
    }
}

void OperationLogDialog::showTimedOut()
{
    m_store = nullptr;
    m_order.clear();
    clearLogGrid(*m_logGrid->cells(), TimedOutText, m_pageSize);
    m_logGrid->setSelectedRow(-1);
    m_totalCountLabel->setText(QStringLiteral("0"));
    resetPaging();
}

void OperationLogDialog::jumpToTypedPage()
{
    if (!m_store || m_store->isEmpty() || !m_jumpButton->isEnabled())
        return;
    const int page = m_pageJumpBox->value();
    if (page != m_page)
        showLogPage(page);
}

void OperationLogDialog::setPageSize(int rows)
{
    if (rows < 1 || rows == m_pageSize)
        return;
    const int firstRecord = (m_page - 1) * m_pageSize;
    m_pageSize = rows;
    const int index = m_pageSizeCombo->findData(rows);
    if (index >= 0)
        m_pageSizeCombo->setCurrentIndex(index);
    if (m_store && !m_store->isEmpty())
        showLogPage(pageOfRecord(firstRecord, rows));
    else
        clearLogGrid(*m_logGrid->cells(), m_store ? NoDataText : QString(), rows);
}

void OperationLogDialog::sortRecords(int column, bool ascending)
{
    m_order.clear();
    if (!m_store || m_store->isEmpty() || column < 0 || column >= LogColumns)
        return;
    QStringList keys;
    keys.reserve(m_store->count());
    for (int i = 0; i < m_store->count(); ++i) {
        const OperationLogRecord r = m_store->at(i);
        // The time column sorts by the date-time itself; its text would do as well, this is cheaper.
        keys << (column == 2 ? QString::number(r.time(), 'f', 8) : logRecordTexts(r).at(column));
    }
    m_order = sortOrder(keys, ascending);
    showLogPage(1);
}

QList<QStringList> OperationLogDialog::allRows() const
{
    QList<QStringList> rows{logHeaders()};
    if (!m_store)
        return rows;
    for (int n = 0; n < m_store->count(); ++n) {
        const int i = m_order.size() == m_store->count() ? m_order[n] : n;
        rows << logRecordTexts(m_store->at(i));
    }
    return rows;
}
