#pragma once

#include <QWidget>

class CellGrid;
class QLabel;
class QRadioButton;
class TradingContext;

// "今日統計": the day's figures and one row per product of the master.
class TodayStatisticsView : public QWidget
{
    Q_OBJECT
public:
    enum Column { ColName = 0, ColOpen, ColClosed, ColTotal, ColFee, ColProfit, ColHold, ColumnCount };

    explicit TodayStatisticsView(TradingContext *ctx, QWidget *parent = nullptr);

    void fillDayStatistics();
    void refreshProductProfit();
    void showYesterdayBalance();
    // Labels "0" and the grid emptied.
    void clearAll();
    void applyScheme();
    void setFontPoints(int points);

    QLabel *lyquota, *lTodayProfit, *lTxbalance_quota, *lholdquota;
    CellGrid *TxProfitGrid;
    QRadioButton *AllProductRB, *HeldProductRB;
    // The speed bar's profit label; set by the host.
    QLabel *speedProfitLabel = nullptr;

private:
    TradingContext *m_ctx;
};

// Sets a label's text and its colour: down when negative, up otherwise.
void showSignedFigure(QLabel *label, qint64 value, const QColor &up, const QColor &down);
