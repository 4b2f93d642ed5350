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

    // The remaining balance and the day's profit, coloured by sign.
    void showAccountFigures(qint64 balance, qint64 today);

signals:
    // The selected product's profit of the day changed (the speed page shows it).
    void speedProfitChanged(const QString &text);

private:
    TradingContext *m_ctx;
    QLabel *m_yesterdayBalanceLabel, *m_todayProfitLabel, *m_remainingBalanceLabel, *m_holdQuotaLabel;
    CellGrid *m_productGrid;
    QRadioButton *m_allProductsButton, *m_heldProductsButton;
};

// Sets a label's text and its colour: down when negative, up otherwise.
void showSignedFigure(QLabel *label, qint64 value, const QColor &up, const QColor &down);
