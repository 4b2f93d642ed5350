#pragma once

// "操作日誌": what the account did and from where, in a date range, 30 entries per page unless
// the user chooses more; a page can be typed in; a column click sorts every record of the reply.

#include "info/historyquery.h"
#include "protocol/recordstore.h"

#include <QDialog>

class HistoryGrid;
class InfoContext;
class QLabel;
class QComboBox;
class QPushButton;
class QSpinBox;
class DateRangeBar;
class QueryTimeout;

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
    int pageSize() const { return m_pageSize; }
    // Another page size keeps the first record of the shown page on screen.
    void setPageSize(int rows);
    // Sorts all records of the reply by a grid column and shows page 1.
    void sortRecords(int column, bool ascending);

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
    void showTimedOut();
    void setPageButtons(bool enabled);
    void jumpToTypedPage();
    QList<QStringList> allRows() const;

    const InfoContext *m_ctx;
    const Store<OperationLogRecord> *m_store = nullptr;
    DateRangeBar *m_bar;
    QueryTimeout *m_timeout;
    int m_page = 1;
    int m_pageSize = LogPageSize;
    QVector<int> m_order; // store indices in the chosen sort order; empty = store order
    QComboBox *m_pageSizeCombo = nullptr;
    QSpinBox *m_pageJumpBox = nullptr;
    QPushButton *m_jumpButton = nullptr;
};
