#pragma once

// "操作日誌": what the account did and from where, in a date range, 30 entries per page.

#include "protocol/recordstore.h"

#include <QDialog>

class HistoryGrid;
class InfoContext;
class QLabel;
class QPushButton;
class DateRangeBar;

class OperationLogDialog : public QDialog
{
    Q_OBJECT
public:
    explicit OperationLogDialog(const InfoContext *ctx, QWidget *parent = nullptr);

    DateRangeBar *queryBar() const { return m_bar; }

    // Record count at once; page 1 when the event loop next runs.
    void showOperationLog(const Store<OperationLogRecord> *store);
    void showLogPage(int page);
    int currentPage() const { return m_page; }
    int totalPages() const;

protected:
    void showEvent(QShowEvent *e) override;

private:
    HistoryGrid *m_logGrid = nullptr;
    QLabel *m_totalCountLabel = nullptr;
    QLabel *m_pageCountLabel = nullptr;
    QPushButton *m_firstPageButton = nullptr;
    QPushButton *m_previousPageButton = nullptr;
    QPushButton *m_nextPageButton = nullptr;
    QPushButton *m_lastPageButton = nullptr;
    QPushButton *m_closeButton = nullptr;
    void sendQuery(QDate start, QDate end);
    void resetPaging();
    void setPageButtons(bool enabled);

    const InfoContext *m_ctx;
    const Store<OperationLogRecord> *m_store = nullptr;
    DateRangeBar *m_bar;
    int m_page = 1;
};
