#include "info/operationlogdialog.h"

#include "info/daterangebar.h"
#include "info/historyfill.h"
#include "info/historygrid.h"
#include "info/historyquery.h"
#include "info/infocontext.h"
#include "protocol/messages.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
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
    return logPageCount(m_store ? m_store->count() : 0);
}

void OperationLogDialog::setPageButtons(bool enabled)
{
    for (QPushButton *b : {m_firstPageButton, m_previousPageButton, m_nextPageButton, m_lastPageButton})
        b->setEnabled(enabled);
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
    const QDate d = m_ctx->serverDate();
    m_bar->setDates(d, d);
}

void OperationLogDialog::sendQuery(QDate start, QDate end)
{
    m_store = nullptr;
    clearLogGrid(*m_logGrid->cells(), QueryingText);
    m_logGrid->setSelectedRow(-1);
    m_totalCountLabel->setText(QStringLiteral("0"));
    resetPaging();
    m_ctx->toTrading(buildOperationLogQuery(dayCountOfDate(start), dayCountOfDate(end)));
    m_logGrid->setFocus();
}

void OperationLogDialog::showOperationLog(const Store<OperationLogRecord> *store)
{
    m_store = store;
    m_totalCountLabel->setText(QString::number(store ? store->count() : 0));
    QMetaObject::invokeMethod(this, [this] { showLogPage(1); }, Qt::QueuedConnection);
}

void OperationLogDialog::showLogPage(int page)
{
    try {
        if (!m_store || m_store->isEmpty()) {
            clearLogGrid(*m_logGrid->cells(), NoDataText);
            return;
        }
        page = qBound(1, page, totalPages());
        fillLogPage(*m_logGrid->cells(), *m_store, page);
        setPageButtons(true);
        m_page = page;
        m_pageCountLabel->setText(QStringLiteral("%1 / %2").arg(page).arg(totalPages()));
        m_logGrid->setSelectedRow(1);
    } catch (const std::exception &) {
    }
}
