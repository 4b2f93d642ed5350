#pragma once

// "歷史報價明細": the trades of one product on one day from a time of day, asked of the quote
// server. Stays open beside the main window.

#include "info/historyfill.h"
#include "protocol/recordstore.h"

#include <QDialog>

class HistoryGrid;
class InfoContext;
class QComboBox;
class QLineEdit;
class QPushButton;
class MaskedDateEdit;
class QueryTimeout;

class TickHistoryDialog : public QDialog
{
    Q_OBJECT
public:
    explicit TickHistoryDialog(const InfoContext *ctx, QWidget *parent = nullptr);

    // Queued: the grid is rebuilt when the event loop next runs.
    void showTicks(const Store<HistoryTickRecord> *store, qint32 referencePrice);
    // Runs "查詢"; true when the request was sent.
    bool query();
    // Fills the product list from the product master and the quotes.
    void fillProducts();
    qint32 referencePrice() const { return m_reference; }
    const QVector<TickProductEntry> &products() const { return m_products; }

protected:
    void showEvent(QShowEvent *e) override;

private:
    QComboBox *m_productCombo = nullptr;
    MaskedDateEdit *m_dateEdit = nullptr;
    QLineEdit *m_hourEdit = nullptr;
    QLineEdit *m_minuteEdit = nullptr;
    QPushButton *m_queryButton = nullptr;
    QPushButton *m_closeButton = nullptr;
    HistoryGrid *m_tickGrid = nullptr;
    void rebuild();
    void productChosen(int index);
    void showTimedOut();

    const InfoContext *m_ctx;
    const Store<HistoryTickRecord> *m_store = nullptr;
    qint32 m_reference = 0;
    QVector<TickProductEntry> m_products;
    QueryTimeout *m_timeout;
};
