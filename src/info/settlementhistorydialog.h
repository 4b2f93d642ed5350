#pragma once

// "歷史損益查詢": settlement days of a date range, one row each with a "明細" button. One
// instance is a modal dialog from the menu; another lends its content panel to the main
// window's settlement tab.

#include "protocol/recordstore.h"

#include <QDialog>

class HistoryGrid;
class InfoContext;
class QLabel;
class QPushButton;
class DateRangeBar;
class QueryTimeout;

class SettlementHistoryDialog : public QDialog
{
    Q_OBJECT
public:
    explicit SettlementHistoryDialog(const InfoContext *ctx, QWidget *parent = nullptr);

    DateRangeBar *queryBar() const { return m_bar; }
    // The grid and the count also when the content panel lives in another parent.
    HistoryGrid *settlementGrid() const { return m_settlementGrid; }
    QString totalCountText() const;

    void showSettlements(const Store<SettlementRecord> *store);
    void clearSettlements();
    // Hands the content panel (query bar and grid) to another parent; the bottom bar is hidden.
    QWidget *takeContentPanel();
    // The record of the row whose "明細" button was pressed (null when none).
    SettlementRecord recordOfRow(int row) const;

signals:
    // "明細" of a settlement row: the record's bytes (a copy; the store may be refilled).
    void detailsRequested(const QByteArray &settlementRecord);

protected:
    void showEvent(QShowEvent *e) override;

private:
    HistoryGrid *m_settlementGrid = nullptr;
    QLabel *m_totalCountLabel = nullptr;
    QPushButton *m_closeButton = nullptr;
    void sendQuery(QDate start, QDate end);
    void showTimedOut();

    const InfoContext *m_ctx;
    const Store<SettlementRecord> *m_store = nullptr;
    QWidget *m_content;
    QWidget *m_bottomBar;
    DateRangeBar *m_bar;
    QueryTimeout *m_timeout;
};
