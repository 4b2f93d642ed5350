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
    UserLogGrid = new HistoryGrid(this);
    UserLogGrid->setObjectName(QStringLiteral("UserLogGrid"));
    UserLogGrid->setWordWrap(true);
    outer->addWidget(UserLogGrid, 1);

    auto *bottom = new QHBoxLayout;
    bottom->addWidget(new QLabel(QStringLiteral("總筆數："), this));
    lTotalCount = new QLabel(QStringLiteral("0"), this);
    lTotalCount->setStyleSheet(QStringLiteral("color: rgb(255,0,0);"));
    bottom->addWidget(lTotalCount);
    bottom->addSpacing(16);
    bottom->addWidget(new QLabel(QStringLiteral("頁次："), this));
    lPageCount = new QLabel(QStringLiteral("0 / 0"), this);
    bottom->addWidget(lPageCount);
    bottom->addStretch(1);
    FirstBtn = new QPushButton(QStringLiteral("第一頁"), this);
    PreviBtn = new QPushButton(QStringLiteral("上一頁"), this);
    NextBtn = new QPushButton(QStringLiteral("下一頁"), this);
    LastBtn = new QPushButton(QStringLiteral("最末頁"), this);
    CloseBtn = new QPushButton(QStringLiteral("關閉"), this);
    for (QPushButton *b : {FirstBtn, PreviBtn, NextBtn, LastBtn, CloseBtn}) {
        b->setAutoDefault(false);
        bottom->addWidget(b);
    }
    outer->addLayout(bottom);

    clearLogGrid(*UserLogGrid->cells());
    // The time column is wider than the others' proportion so that a whole date-time fits.
    UserLogGrid->setColumnWidths({60, 435, 150, 125});
    UserLogGrid->setUniformRowHeight(55);
    UserLogGrid->verticalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    UserLogGrid->horizontalHeader()->setFixedHeight(25);
    resize(830, 560);
    resetPaging();

    connect(CloseBtn, &QPushButton::clicked, this, &QDialog::close);
    connect(m_bar, &DateRangeBar::queryAccepted, this, &OperationLogDialog::sendQuery);
    connect(FirstBtn, &QPushButton::clicked, this, [this] { showLogPage(1); });
    connect(LastBtn, &QPushButton::clicked, this, [this] { showLogPage(totalPages()); });
    connect(PreviBtn, &QPushButton::clicked, this, [this] {
        if (m_page > 1)
            showLogPage(m_page - 1);
    });
    connect(NextBtn, &QPushButton::clicked, this, [this] {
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
    for (QPushButton *b : {FirstBtn, PreviBtn, NextBtn, LastBtn})
        b->setEnabled(enabled);
}

void OperationLogDialog::resetPaging()
{
    m_page = 1;
    setPageButtons(false);
    lPageCount->setText(QStringLiteral("0 / 0"));
}

void OperationLogDialog::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    UserLogGrid->setSelectedRow(-1);
    resetPaging();
    const QDate d = m_ctx->serverDate();
    m_bar->setDates(d, d);
}

void OperationLogDialog::sendQuery(QDate start, QDate end)
{
    m_store = nullptr;
    clearLogGrid(*UserLogGrid->cells(), QueryingText);
    UserLogGrid->setSelectedRow(-1);
    lTotalCount->setText(QStringLiteral("0"));
    resetPaging();
    m_ctx->toTrading(buildOperationLogQuery(dayCountOfDate(start), dayCountOfDate(end)));
    UserLogGrid->setFocus();
}

void OperationLogDialog::showUserLog(const Store<OperationLogRecord> *store)
{
    m_store = store;
    lTotalCount->setText(QString::number(store ? store->count() : 0));
    QMetaObject::invokeMethod(this, [this] { showLogPage(1); }, Qt::QueuedConnection);
}

void OperationLogDialog::showLogPage(int page)
{
    try {
        if (!m_store || m_store->isEmpty()) {
            clearLogGrid(*UserLogGrid->cells(), NoDataText);
            return;
        }
        page = qBound(1, page, totalPages());
        fillLogPage(*UserLogGrid->cells(), *m_store, page);
        setPageButtons(true);
        m_page = page;
        lPageCount->setText(QStringLiteral("%1 / %2").arg(page).arg(totalPages()));
        UserLogGrid->setSelectedRow(1);
    } catch (const std::exception &) {
    }
}
