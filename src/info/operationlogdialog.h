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
    HistoryGrid *UserLogGrid;
    QLabel *lTotalCount;
    QLabel *lPageCount;
    QPushButton *FirstBtn;
    QPushButton *PreviBtn;
    QPushButton *NextBtn;
    QPushButton *LastBtn;
    QPushButton *CloseBtn;

    // Record count at once; page 1 when the event loop next runs.
    void showUserLog(const Store<OperationLogRecord> *store);
    void showLogPage(int page);
    int currentPage() const { return m_page; }
    int totalPages() const;

protected:
    void showEvent(QShowEvent *e) override;

private:
    void sendQuery(QDate start, QDate end);
    void resetPaging();
    void setPageButtons(bool enabled);

    const InfoContext *m_ctx;
    const Store<OperationLogRecord> *m_store = nullptr;
    DateRangeBar *m_bar;
    int m_page = 1;
};
