#pragma once

// "儲值記錄查詢": the account's top-ups in a date range.

#include "protocol/recordstore.h"

#include <QDialog>

class HistoryGrid;
class InfoContext;
class QLabel;
class QPushButton;
class DateRangeBar;
class QueryTimeout;

class TopUpHistoryDialog : public QDialog
{
    Q_OBJECT
public:
    explicit TopUpHistoryDialog(const InfoContext *ctx, QWidget *parent = nullptr);

    DateRangeBar *queryBar() const { return m_bar; }

    // Queued: the grid is rebuilt when the event loop next runs.
    void showTopUps(const Store<TopUpRecord> *store);

protected:
    void showEvent(QShowEvent *e) override;

private:
    HistoryGrid *m_topUpGrid = nullptr;
    QLabel *m_totalCountLabel = nullptr;
    QPushButton *m_closeButton = nullptr;
    void sendQuery(QDate start, QDate end);
    void rebuild();
    void showTimedOut();

    const InfoContext *m_ctx;
    const Store<TopUpRecord> *m_store = nullptr;
    DateRangeBar *m_bar;
    QueryTimeout *m_timeout;
};
